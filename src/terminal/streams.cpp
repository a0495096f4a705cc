#include "terminal/streams.h"

#include <unistd.h>

#include <cstdio>
#include <streambuf>

namespace vaultry::terminal {
namespace {

Writer* output = nullptr;
Writer* errOutput = nullptr;
bool stdoutIsTerminal = false;

// Reads standard input through C stdio a character at a time, as std::cin does when it
// is synchronised with stdio, so nothing is read ahead of what a prompt consumes.
class StdinBuffer final : public std::streambuf {
 protected:
  int_type underflow() override {
    int c = std::getc(stdin);
    if (c != EOF) std::ungetc(c, stdin);
    return c == EOF ? traits_type::eof() : traits_type::to_int_type(static_cast<char>(c));
  }
  int_type uflow() override {
    int c = std::getc(stdin);
    return c == EOF ? traits_type::eof() : traits_type::to_int_type(static_cast<char>(c));
  }
  int_type pbackfail(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    return std::ungetc(traits_type::to_char_type(c), stdin) == EOF ? traits_type::eof() : c;
  }
};

}  // namespace

void InitTerminal(const EnvLookup& env) {
  stdoutIsTerminal = IsConsole(STDOUT_FILENO);
  SetColorsEnabled(DecideColors(env, stdoutIsTerminal));
}

Writer& Output() { return output ? *output : StandardOutput(); }
Writer& ErrOutput() { return errOutput ? *errOutput : StandardError(); }

void SetOutputStreams(Writer* out, Writer* err) {
  output = out;
  errOutput = err;
}

std::istream& StandardInput() {
  static StdinBuffer buffer;
  static std::istream in(&buffer);
  return in;
}

bool isTerminal() { return stdoutIsTerminal; }

bool IsConsole(int fd) { return fd >= 0 && isatty(fd) == 1; }

}  // namespace vaultry::terminal
