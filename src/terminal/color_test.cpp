/*
 * Checks the colour rule, the colour functions, the removal of colour sequences and the cell width
 * of text against fixed results. The rule gets an in-memory environment and a console flag, so its
 * outcome does not depend on where the tests run. The wrapping test drives the process-wide switch
 * itself and leaves it off. The width cases rest on Decolorize too, since DisplayWidth strips
 * colour before it counts.
 */
#include "terminal/color.h"

#include <gtest/gtest.h>

#include <map>

#include "terminal/display_width.h"

namespace vaultry::terminal {
namespace {

// The lookup keeps its own copy of the map, because the parameter is gone once this function
// returns. A missing name gives nullopt and one mapped to "" an empty string, so the cases can
// tell unset from empty.
EnvLookup EnvOf(std::map<std::string, std::string> vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ColorTest, DecisionFollowsVariablesThenConsole) {
  struct Case {
    std::map<std::string, std::string> env;
    bool console;
    bool want;
  } cases[] = {
      {{{"TARVEX_COLOR", "false"}}, true, false},
      {{{"TARVEX_COLOR", "true"}}, false, true},
      {{{"CORVELLE_COLOR", "true"}}, false, true},
      {{{"TARVEX_COLOR", ""}, {"CORVELLE_COLOR", "false"}}, true, false},
      {{{"TARVEX_COLOR", "true"}, {"CORVELLE_COLOR", "false"}}, false, true},
      {{}, false, false},
      {{}, true, true},
      // Only the exact lower-case words count.
      {{{"TARVEX_COLOR", "TRUE"}}, false, false},
      {{{"TARVEX_COLOR", "1"}}, false, false},
      {{{"TARVEX_COLOR", "no"}}, true, true},
      {{{"TARVEX_COLOR", "False"}}, true, true},
      // Where the choice is the terminal's, NO_COLOR (any value but empty) and TERM=dumb
      // switch colour off; an explicit TARVEX_COLOR/CORVELLE_COLOR still wins.
      {{{"NO_COLOR", "1"}}, true, false},
      {{{"NO_COLOR", "0"}}, true, false},
      {{{"NO_COLOR", ""}}, true, true},
      {{{"TERM", "dumb"}}, true, false},
      {{{"TERM", "xterm-256color"}}, true, true},
      {{{"TERM", "Dumb"}}, true, true},
      {{{"TARVEX_COLOR", "yes"}, {"NO_COLOR", "1"}}, true, false},
      {{{"CORVELLE_COLOR", "1"}, {"TERM", "dumb"}}, true, false},
      {{{"TARVEX_COLOR", "true"}, {"NO_COLOR", "1"}, {"TERM", "dumb"}}, false, true},
      {{{"CORVELLE_COLOR", "true"}, {"TERM", "dumb"}}, true, true},
      {{{"NO_COLOR", "1"}}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.want, DecideColors(EnvOf(c.env), c.console))
        << "console=" << c.console << " vars=" << c.env.size();
  }
}

TEST(ColorTest, FunctionsWrapOnlyWhenEnabled) {
  SetColorsEnabled(true);
  EXPECT_EQ("\x1b[31;1mFAILED\x1b[0m", FailureColor("FAILED"));
  EXPECT_EQ("\x1b[1mNAME\x1b[0m", HeaderColor("NAME"));
  EXPECT_EQ("\x1b[32;1mOK\x1b[0m", SuccessColor("OK"));
  EXPECT_EQ("\x1b[36;1m>\x1b[0m", PromptColor(">"));
  EXPECT_EQ("\x1b[36;1ma\x1b[0m", TableContentHeaderColor("a"));
  EXPECT_EQ("\x1b[35;1mcareful\x1b[0m", WarningColor("careful"));
  // A mismatch in EXPECT_EQ does not end the test, so this line is still reached and the shared
  // switch is off for later tests.
  SetColorsEnabled(false);
  EXPECT_EQ("FAILED", FailureColor("FAILED"));
  EXPECT_EQ("careful", WarningColor("careful"));
}

// A \x escape takes in every hex digit after it, so the literal without a bracket is split to keep
// "31" out of the escape. In the last case the first escape byte is not followed by "[" and stays,
// while the second starts a sequence that is removed.
TEST(ColorTest, DecolorizeRemovesExactlyThePattern) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"\x1b[31;1mred\x1b[0m", "red"},
      {"\x1b[mplain", "plain"},
      {"\x1b[Kx\x1b[2K", "x"},
      {"\x1b[1|y", "y"},
      {"\x1b[12;34mz", "z"},
      // Not colour sequences: three digits, three codes, missing bracket or terminator.
      {"\x1b[123m", "\x1b[123m"},
      {"\x1b[1;2;3m", "\x1b[1;2;3m"},
      {"\x1b"
       "31m",
       "\x1b"
       "31m"},
      {"\x1b[31", "\x1b[31"},
      {"a\x1b", "a\x1b"},
      {"\x1b\x1b[0m", "\x1b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, Decolorize(c.in)) << Decolorize(c.in);
}

TEST(DisplayWidthTest, CountsTerminalCells) {
  EXPECT_EQ(4u, DisplayWidth("bbbb"));
  EXPECT_EQ(4u, DisplayWidth("\xe6\x97\xa5\xe6\x9c\xac"));  // two CJK ideographs
  EXPECT_EQ(1u, DisplayWidth("e\xcc\x81"));                 // e + combining acute
  EXPECT_EQ(2u, DisplayWidth("a\xe2\x80\x8b"
                             "b"));                     // zero-width space
  EXPECT_EQ(3u, DisplayWidth("\x1b[36;1mabc\x1b[0m"));  // colour counts nothing
  // Decoding fails on the stray byte, so DisplayWidth adds one cell, skips that byte alone and
  // still counts the letter: 1 + 1 = 2.
  EXPECT_EQ(2u, DisplayWidth("\xff"
                             "a"));         // a stray byte is one cell
  EXPECT_EQ(2u, DisplayWidth("a\tb\x7f"));  // controls take no cell
}

}  // namespace
}  // namespace vaultry::terminal
