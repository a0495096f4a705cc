/*
 * Ends the run in a fixed order: flush standard output, turn a lost write into status 1, flush
 * standard error, then call the handler or std::exit. Handler and reporter are process-wide, and
 * their setters return the previous one.
 */
#include "base/exit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/writer.h"

namespace vaultry {
namespace {

ExitHandler& CurrentHandler() {
  static ExitHandler handler;
  return handler;
}

OutputFailureReporter& CurrentReporter() {
  static OutputFailureReporter reporter;
  return reporter;
}

}  // namespace

OutputFailureReporter SetOutputFailureReporter(OutputFailureReporter reporter) {
  return std::exchange(CurrentReporter(), std::move(reporter));
}

ExitHandler SetExitHandler(ExitHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

void Exit(int status) {
  // The standard writers, and std::cout and std::cerr where something made them, write
  // through stdio: flushing stdio flushes them all.
  const int output_error = FlushStandardOutput();
  // A nonzero status is kept and the output error goes unreported: Exit(2) on a full disk still
  // ends with 2.
  if (status == 0 && output_error != 0 && output_error != EPIPE) {
    const std::string cause = std::string("write standard output: ") + std::strerror(output_error);
    if (const OutputFailureReporter& reporter = CurrentReporter()) {
      reporter(cause);
    } else {
      StandardError() << cause << '\n';
    }
    status = 1;
  }
  std::fflush(stderr);
  if (auto& handler = CurrentHandler()) {
    handler(status);
  }
  std::exit(status);
}

ExitRecorder::ExitRecorder()
    : previous_(SetExitHandler([](int status) { throw ExitCalled{status}; })) {}

// Nested recorders must end in reverse order, since each puts back the handler it found.
ExitRecorder::~ExitRecorder() { SetExitHandler(std::move(previous_)); }

}  // namespace vaultry
