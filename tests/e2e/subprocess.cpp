/*
 * Runs a child through posix_spawn with its three standard streams on pipes, serves those pipes
 * from one poll loop until both outputs end or the deadline passes, and then reaps the child. One
 * loop handles all three because parent and child could otherwise each block on a full pipe,
 * waiting for the other. The argument and environment texts are held by CStrings objects that must
 * live across the spawn call. Failures to start return early and leave the status at -1.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vaultry::e2e {
namespace {

// Seconds on the monotonic clock, so setting the system time does not move a deadline.
double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

// Pointers are taken once the texts are in place. Changing texts_ later could leave them dangling,
// as short strings keep their characters inside the string object.
CStrings::CStrings(std::vector<std::string> texts) : texts_(std::move(texts)) {
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

std::vector<std::string> ArgumentList(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> list{program};
  list.insert(list.end(), args.begin(), args.end());
  return list;
}

std::vector<std::string> EnvironmentList(const std::map<std::string, std::string>& env) {
  std::vector<std::string> list;
  for (const auto& [name, value] : env) list.push_back(name + "=" + value);
  return list;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, const std::string& input,
                         int timeout_seconds) {
  ProcessResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  // Close-on-exec leaves the child only the copies made on 0, 1 and 2. If it inherited the write
  // end of its own input, it would never see end of file.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
      pipe2(err_pipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  CStrings argv(ArgumentList(program, args));
  CStrings envp(EnvironmentList(env));

  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends, or reading the outputs would never reach end of file.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = std::string("spawn: ") + std::strerror(rc);
    return result;
  }

  // A child that never reads its input must not make us block on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  } else {
    // A blocking write of a large input could stall here while the child waits for its output to
    // be read.
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
  }

  const double deadline = Now() + timeout_seconds;
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  char buf[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    const int wait_ms = static_cast<int>((deadline - Now()) * 1000);
    // When poll times out, no descriptor has events, and the next round arrives here to kill the
    // child.
    if (wait_ms <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, n, wait_ms) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      // A reference, so that setting fd to -1 below also takes the stream out of the next round.
      int& fd = fds[i].fd == out_fd ? out_fd : fds[i].fd == err_fd ? err_fd : in_fd;
      if (&fd == &in_fd) {
        ssize_t w = write(in_fd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if (w < 0 || written == input.size()) {
          close(in_fd);
          in_fd = -1;
        }
        continue;
      }
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) {
        (&fd == &out_fd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        close(fd);
        fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A child killed at the deadline by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace vaultry::e2e
