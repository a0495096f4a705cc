#include "base/exit.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace vaultry {
namespace {

ExitHandler& CurrentHandler() {
  static ExitHandler handler;
  return handler;
}

}  // namespace

ExitHandler SetExitHandler(ExitHandler handler) {
  return std::exchange(CurrentHandler(), std::move(handler));
}

void Exit(int status) {
  // The standard writers, and std::cout and std::cerr where something made them, write
  // through stdio: flushing stdio flushes them all.
  std::fflush(stdout);
  std::fflush(stderr);
  if (auto& handler = CurrentHandler()) {
    handler(status);
  }
  std::exit(status);
}

ExitRecorder::ExitRecorder()
    : previous_(SetExitHandler([](int status) { throw ExitCalled{status}; })) {}

ExitRecorder::~ExitRecorder() { SetExitHandler(std::move(previous_)); }

}  // namespace vaultry
