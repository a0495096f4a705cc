/*
 * Starts a child process with its standard error going to a log file and its standard output to a
 * pipe, then takes the address it serves from the first line it prints. The constructor does not
 * throw for the failures it detects: it fills error_ and leaves url_ empty, which is what ok()
 * tests. A child that started but failed later still has its pid_ and pipe recorded, so Stop, run
 * by the destructor, ends it. Requests reads the same log file afresh on each call.
 */
#include "emulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace vaultry::e2e {
namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;
constexpr char kListeningPrefix[] = "listening on ";

// A file that cannot be opened yields an empty string, so Requests then returns an empty list.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

EmulatorProcess::EmulatorProcess(const std::string& program, const std::vector<std::string>& flags)
    : log_path_(dir_.path() + "/access.log") {
  // Close-on-exec keeps these descriptors out of the new program; the copies dup2 makes on 0, 1
  // and 2 lack the flag and survive.
  const int log_fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int out[2] = {-1, -1};
  if (log_fd < 0 || null_fd < 0 || pipe2(out, O_CLOEXEC) != 0) {
    error_ = std::string("cannot prepare the emulator's streams: ") + std::strerror(errno);
    for (int fd : {log_fd, null_fd, out[0], out[1]}) {
      if (fd >= 0) close(fd);
    }
    return;
  }

  // Everything the child needs is built before fork: after it, only system calls.
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), flags.begin(), flags.end());
  std::vector<char*> argv;
  // These pointers refer into argv_text, which must not change from here on.
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* envp[] = {nullptr};
  const pid_t parent = getpid();

  pid_ = fork();
  if (pid_ == 0) {
    // Die with the test process, even when it is killed before it can clean up.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come; a changed parent
    // pid reveals that.
    if (getppid() != parent) _exit(127);
    dup2(null_fd, 0);
    dup2(out[1], 1);
    dup2(log_fd, 2);
    execve(program.c_str(), argv.data(), envp);
    // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied from
    // the test process.
    _exit(127);
  }
  // Saved at once, since the close calls below may overwrite errno.
  const int fork_errno = errno;
  // While the parent held this write end, read could never report end of file after the child's
  // death.
  close(out[1]);
  close(log_fd);
  close(null_fd);
  stdout_fd_ = out[0];
  if (pid_ < 0) {
    error_ = std::string("fork: ") + std::strerror(fork_errno);
    return;
  }

  std::string line;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd fd{stdout_fd_, POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) == 0) {
      error_ = "the emulator did not say where it listens within 10 s";
      break;
    }
    char buf[256];
    const ssize_t n = read(stdout_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = "the emulator ended before it listened: " + ReadWholeFile(log_path_);
      break;
    }
    line.append(buf, static_cast<size_t>(n));
  }
  if (!error_.empty()) return;

  line.erase(line.find('\n'));
  if (line.rfind(kListeningPrefix, 0) != 0) {
    error_ = "unexpected first line of the emulator: " + line;
    return;
  }
  url_ = line.substr(std::strlen(kListeningPrefix));
  const size_t scheme_end = url_.find("://");
  const size_t colon = url_.rfind(':');
  if (scheme_end == std::string::npos || colon <= scheme_end) {
    error_ = "unexpected address of the emulator: " + url_;
    url_.clear();
    return;
  }
  host_ = url_.substr(scheme_end + 3, colon - scheme_end - 3);
  port_ = std::stoi(url_.substr(colon + 1));
}

EmulatorProcess::~EmulatorProcess() { Stop(); }

void EmulatorProcess::Stop() {
  if (pid_ > 0) {
    // SIGTERM lets the emulator end cleanly; one that does not within the time-out is
    // killed. Either way the child is reaped here.
    kill(pid_, SIGTERM);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopTimeoutMs);
    int status = 0;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid_, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (reaped == 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    // Makes a second Stop harmless: the reaped pid may by then belong to another process.
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
}

std::vector<std::string> EmulatorProcess::Requests() const {
  // A log line: time, method, path, status, duration.
  std::vector<std::string> requests;
  std::istringstream log(ReadWholeFile(log_path_));
  std::string time, method, path, status, duration;
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    // Lines with fewer than five fields are skipped.
    if (fields >> time >> method >> path >> status >> duration) {
      requests.push_back(method + " " + path + " " + status);
    }
  }
  return requests;
}

std::string ThrowAwayKey(const std::string& prefix) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device random;
  std::string key = prefix;
  for (int i = 0; i < 32; ++i) key += kDigits[random() % 16];
  return key;
}

}  // namespace vaultry::e2e
