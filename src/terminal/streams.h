// The two process-wide output streams and the terminal start-up.
//
// `Output` writes to standard output and `ErrOutput` to standard error. On the consoles of
// the platforms this program runs on, ANSI colour sequences are interpreted by the console
// itself, so the writers pass text through unchanged.
//
// InitTerminal must run once, early in the start-up sequence and on the main thread,
// before anything prints; afterwards the streams and flags are only read.
#pragma once

#include <ostream>

#include "terminal/color.h"

namespace vaultry::terminal {

// Creates the output streams, records whether standard output is a console and takes the
// colour decision from `env` (see DecideColors).
void InitTerminal(const EnvLookup& env);

// The process-wide writers. Before InitTerminal they are std::cout and std::cerr.
std::ostream& Output();
std::ostream& ErrOutput();

// For tests: replaces the writers (both must outlive their use); nullptr restores the
// standard streams.
void SetOutputStreams(std::ostream* out, std::ostream* err);

// Whether standard output is a console, as recorded by InitTerminal.
bool isTerminal();

// Whether the descriptor is an interactive console.
bool IsConsole(int fd);

}  // namespace vaultry::terminal
