/*
 * Holds the process-wide writers and the console flag; a null pointer stands for the standard
 * writer, looked up on each call.
 */
#include "terminal/streams.h"

#include <unistd.h>

namespace vaultry::terminal {
namespace {

Writer* output = nullptr;
Writer* errOutput = nullptr;
bool stdoutIsTerminal = false;

}  // namespace

void InitTerminal(const EnvLookup& env) {
  // Must come first, since the colour decision takes this flag as input.
  stdoutIsTerminal = IsConsole(STDOUT_FILENO);
  SetColorsEnabled(DecideColors(env, stdoutIsTerminal));
}

Writer& Output() { return output ? *output : StandardOutput(); }
Writer& ErrOutput() { return errOutput ? *errOutput : StandardError(); }

void SetOutputStreams(Writer* out, Writer* err) {
  output = out;
  errOutput = err;
}

bool isTerminal() { return stdoutIsTerminal; }

bool IsConsole(int fd) { return fd >= 0 && isatty(fd) == 1; }

}  // namespace vaultry::terminal
