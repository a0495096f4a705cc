// The one way this program ends itself: flush both standard streams, then exit.
// Tests install their own handler (which must not return normally, e.g. it throws) to
// observe the status instead of losing the process.
#pragma once

#include <functional>

namespace vaultry {

using ExitHandler = std::function<void(int status)>;

// Replaces the handler that Exit calls after flushing; an empty handler restores
// the process exit. Returns the previous handler.
ExitHandler SetExitHandler(ExitHandler handler);

[[noreturn]] void Exit(int status);

// Thrown by ExitRecorder's handler; carries the status the code asked to exit with.
struct ExitCalled {
  int status;
};

// For tests: while alive, Exit(status) throws ExitCalled{status} instead of ending.
class ExitRecorder {
 public:
  ExitRecorder();
  ~ExitRecorder();
  ExitRecorder(const ExitRecorder&) = delete;
  ExitRecorder& operator=(const ExitRecorder&) = delete;

 private:
  ExitHandler previous_;
};

}  // namespace vaultry
