// The one way this program ends itself: flush both standard streams, then exit.
// Tests install their own handler (which must not return normally, e.g. it throws) to
// observe the status instead of losing the process.
#pragma once

#include <functional>
#include <string>

namespace vaultry {

using ExitHandler = std::function<void(int status)>;

// Replaces the handler that Exit calls after flushing; an empty handler restores
// the process exit. Returns the previous handler.
ExitHandler SetExitHandler(ExitHandler handler);

// Ends the process with `status`. A run that would end with 0 although standard output
// did not get everything written to it (a full disk, an I/O error) ends with 1 instead,
// after the output failure reporter has said why. A reader that went away (EPIPE, when
// SIGPIPE is ignored) is no failure to report: the output was not wanted any more.
[[noreturn]] void Exit(int status);

// Reports, on standard error, that standard output could not be written; `cause` reads
// "write standard output: <strerror text>".
using OutputFailureReporter = std::function<void(const std::string& cause)>;

// Replaces the reporter Exit calls; an empty one restores the plain line of the cause.
// Returns the previous reporter.
OutputFailureReporter SetOutputFailureReporter(OutputFailureReporter reporter);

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
