// The process-wide output writers and the terminal start-up.
//
// `Output` writes to standard output and `ErrOutput` to standard error. On the consoles of
// the platforms this program runs on, ANSI colour sequences are interpreted by the console
// itself, so the writers pass text through unchanged.
//
// InitTerminal must run once, early in the start-up sequence and on the main thread,
// before anything prints; afterwards the streams and flags are only read.
#pragma once

#include "base/reader.h"
#include "base/writer.h"
#include "terminal/color.h"

namespace vaultry::terminal {

// Records whether standard output is a console and takes the colour decision from `env`
// (see DecideColors).
void InitTerminal(const EnvLookup& env);

// The process-wide writers: StandardOutput() and StandardError() unless replaced.
Writer& Output();
Writer& ErrOutput();

// For tests: replaces the writers (both must outlive their use); nullptr restores the
// standard ones.
void SetOutputStreams(Writer* out, Writer* err);

// Whether standard output is a console, as recorded by InitTerminal.
bool isTerminal();

// Whether the descriptor is an interactive console.
bool IsConsole(int fd);

}  // namespace vaultry::terminal
