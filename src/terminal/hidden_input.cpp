/*
 * Switches console echo off for an object's lifetime and puts it back on either way out. The
 * signal handler and the destructor each write to their own pipe, and the watcher thread waits on
 * both: a signal makes it restore the console and exit, a stop byte makes it return. The signal
 * pipe and previous handlers are globals because a handler receives no object.
 */
#include "terminal/hidden_input.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "base/exit.h"

namespace vaultry::terminal {
namespace {

// The signal handler can only do async-signal-safe work, so it hands the signal to the
// watcher thread through this pipe.
int signalPipe[2] = {-1, -1};
struct sigaction previousInt;
struct sigaction previousTerm;

void OnSignal(int sig) {
  // write may change errno, which the interrupted code may still need.
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void ClosePipe(int (&p)[2]) {
  for (int& fd : p) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

EchoOff::EchoOff(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  if (pipe(signalPipe) != 0) return;
  if (pipe(stop_pipe_) != 0) {
    ClosePipe(signalPipe);
    return;
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;
  // The read in progress goes on; the watcher ends the process.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, &previousInt);
  sigaction(SIGTERM, &action, &previousTerm);

  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(fd_, TCSAFLUSH, &quiet);
  active_ = true;

  // Copies, so the thread never touches the object.
  const termios saved = saved_;
  const int consoleFd = fd_;
  const int signalFd = signalPipe[0];
  const int stopFd = stop_pipe_[0];
  watcher_ = std::thread([saved, consoleFd, signalFd, stopFd] {
    pollfd fds[2] = {{signalFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    while (true) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Checked first, so a finished read wins over a signal arriving together with it.
      if (fds[1].revents != 0) return;
      if (fds[0].revents != 0) {
        tcsetattr(consoleFd, TCSANOW, &saved);
        Exit(2);
      }
    }
  });
}

EchoOff::~EchoOff() {
  if (!active_) return;
  unsigned char byte = 0;
  [[maybe_unused]] ssize_t n = write(stop_pipe_[1], &byte, 1);
  // The watcher must be gone before its pipes are closed.
  watcher_.join();
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  tcsetattr(fd_, TCSANOW, &saved_);
  ClosePipe(stop_pipe_);
  ClosePipe(signalPipe);
}

}  // namespace vaultry::terminal
