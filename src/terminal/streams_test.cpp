/*
 * Checks the console flag, the colour decision and the writer replacement against real
 * descriptors. Each InitTerminal call overwrites process-wide state, so the helper puts standard
 * output back and the last test restores the standard writers.
 */
#include "terminal/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vaultry::terminal {
namespace {

// Runs InitTerminal with standard output on `fd`, then puts standard output back.
bool StdoutIsTerminalWith(int fd) {
  // Text still buffered would otherwise be flushed to `fd` after the switch.
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  InitTerminal([](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  const bool terminal = isTerminal();
  // isTerminal still gives the recorded answer after this, since the flag is not worked out again.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return terminal;
}

TEST(StreamsTest, TerminalDecisionFollowsWhatStandardOutputIs) {
  // The slave side can be opened only after grantpt and unlockpt; O_NOCTTY keeps it from becoming
  // the test's controlling terminal.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  int console = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(console, 0);
  int pipeEnds[2];
  ASSERT_EQ(0, pipe(pipeEnds));

  EXPECT_TRUE(StdoutIsTerminalWith(console));
  EXPECT_FALSE(StdoutIsTerminalWith(pipeEnds[1]));
  EXPECT_TRUE(IsConsole(console));
  EXPECT_FALSE(IsConsole(pipeEnds[0]));
  EXPECT_FALSE(IsConsole(-1));

  for (int fd : {console, master, pipeEnds[0], pipeEnds[1]}) close(fd);
}

TEST(StreamsTest, InitTerminalTakesTheColourDecisionAndCreatesTheStreams) {
  InitTerminal([](const std::string& name) -> std::optional<std::string> {
    if (name == "TARVEX_COLOR") return "true";
    return std::nullopt;
  });
  EXPECT_TRUE(ColorsEnabled());
  EXPECT_EQ(&StandardOutput(), &Output());
  EXPECT_EQ(&StandardError(), &ErrOutput());

  InitTerminal([](const std::string& name) -> std::optional<std::string> {
    if (name == "CORVELLE_COLOR") return "false";
    return std::nullopt;
  });
  EXPECT_FALSE(ColorsEnabled());

  StringWriter out, err;
  SetOutputStreams(&out, &err);
  Output() << "o";
  ErrOutput() << "e";
  EXPECT_EQ("o", out.str());
  EXPECT_EQ("e", err.str());
  // The replacements are locals, so the pointers must be reset before they go out of scope.
  SetOutputStreams(nullptr, nullptr);
  EXPECT_EQ(&StandardOutput(), &Output());
}

}  // namespace
}  // namespace vaultry::terminal
