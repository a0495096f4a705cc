#include "base/exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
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
  std::cout.flush();
  std::cerr.flush();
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
