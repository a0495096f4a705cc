// Echo control for hidden input on a console.
#pragma once

#include <termios.h>

#include <thread>

namespace vaultry::terminal {

// While alive, the console behind `fd` does not echo what is typed. An interrupt (SIGINT)
// or termination (SIGTERM) signal in that time restores the echo and ends the process with
// status 2 through vaultry::Exit, from a watcher thread. The destructor restores the echo
// and the previous signal handlers. Only one may be alive at a time.
class EchoOff {
 public:
  explicit EchoOff(int fd);
  ~EchoOff();
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // False when the console's settings could not be read or changed; the input is then
  // read with echo.
  bool active() const { return active_; }

 private:
  int fd_;
  bool active_ = false;
  termios saved_{};              // the console's settings before echo was switched off
  int stop_pipe_[2] = {-1, -1};  // wakes the watcher when reading is done
  std::thread watcher_;
};

}  // namespace vaultry::terminal
