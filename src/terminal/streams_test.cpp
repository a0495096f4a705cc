#include "terminal/streams.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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

TEST(StreamsTest, StandardInputReadsNoFurtherThanItIsAsked) {
  // Lines read through the stream leave the rest in stdin for whoever reads it next.
  FILE* saved = stdin;
  FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  std::fputs("first\nsecond\n", file);
  std::rewind(file);
  stdin = file;
  std::string line;
  std::getline(StandardInput(), line);
  EXPECT_EQ("first", line);
  char rest[16] = {};
  EXPECT_NE(nullptr, std::fgets(rest, sizeof rest, stdin));
  EXPECT_EQ(std::string("second\n"), rest);
  EXPECT_FALSE(std::getline(StandardInput(), line));
  stdin = saved;
  std::fclose(file);
}

}  // namespace
}  // namespace vaultry::terminal
