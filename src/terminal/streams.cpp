#include "terminal/streams.h"

#include <unistd.h>

#include <iostream>

namespace vaultry::terminal {
namespace {

std::ostream* output = nullptr;
std::ostream* errOutput = nullptr;
bool stdoutIsTerminal = false;

}  // namespace

void InitTerminal(const EnvLookup& env) {
  output = &std::cout;
  errOutput = &std::cerr;
  stdoutIsTerminal = IsConsole(STDOUT_FILENO);
  SetColorsEnabled(DecideColors(env, stdoutIsTerminal));
}

std::ostream& Output() { return output ? *output : std::cout; }
std::ostream& ErrOutput() { return errOutput ? *errOutput : std::cerr; }

void SetOutputStreams(std::ostream* out, std::ostream* err) {
  output = out;
  errOutput = err;
}

bool isTerminal() { return stdoutIsTerminal; }

bool IsConsole(int fd) { return fd >= 0 && isatty(fd) == 1; }

}  // namespace vaultry::terminal
