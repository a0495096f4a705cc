#include "terminal/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace vaultry::terminal {
namespace {

TEST(StreamsTest, InitTerminalTakesTheColourDecisionAndCreatesTheStreams) {
  InitTerminal([](const std::string& name) -> std::optional<std::string> {
    if (name == "TARVEX_COLOR") return "true";
    return std::nullopt;
  });
  EXPECT_TRUE(ColorsEnabled());
  EXPECT_EQ(&StandardOutput(), &Output());
  EXPECT_EQ(&StandardError(), &ErrOutput());
  EXPECT_EQ(isatty(STDOUT_FILENO) == 1, isTerminal());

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
  SetOutputStreams(nullptr, nullptr);
  EXPECT_EQ(&StandardOutput(), &Output());
}

}  // namespace
}  // namespace vaultry::terminal
