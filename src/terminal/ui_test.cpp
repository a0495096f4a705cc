/*
 * Runs the UI on in-memory streams: scripted answers go in through a string reader, and the exact
 * text that reaches each writer is compared. Colour and translation are settings outside the UI
 * object, so the fixture resets them around the tests. The input is consumed line by line, which
 * makes the order of questions within a test matter.
 */
#include "terminal/ui.h"

#include <gtest/gtest.h>

#include <sstream>

#include "i18n/i18n.h"
#include "terminal/color.h"

namespace vaultry::terminal {
namespace {

class UITest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsEnabled(false); }
  void TearDown() override {
    SetColorsEnabled(false);
    // A translation left in place would change the markers that later tests expect.
    i18n::SetSdkT(nullptr);
  }
  // The streams come before ui_, so they are built first and destroyed last, as the UI's
  // constructor demands.
  StringReader in_;
  StringWriter out_;
  StringWriter err_;
  terminalUI ui_{&in_, out_, err_};
};

TEST_F(UITest, FailedWritesMarkerMessageAndEmptyLine) {
  SetColorsEnabled(true);
  // The percent sign survives because this overload does not format.
  ui_.Failed("Could not list: 50% done");
  EXPECT_EQ("\x1b[31;1mFAILED\x1b[0m\nCould not list: 50% done\n\n", err_.str());
  EXPECT_EQ("", out_.str());
}

TEST_F(UITest, FailedWithEmptyMessageWritesTwoEmptyLines) {
  ui_.Failed("");
  // One line feed each for the marker, the empty message and the closing line.
  EXPECT_EQ("FAILED\n\n\n", err_.str());
}

TEST_F(UITest, QuietHoldsBackMarkersVerboseAndInfo) {
  ui_.SetQuiet(true);
  EXPECT_TRUE(ui_.Quiet());
  ui_.Failed("broken: %d", {3});
  ui_.Ok();
  ui_.Verbose("...");
  ui_.Info("note");
  ui_.Warn("careful");
  ui_.Print("result");
  EXPECT_EQ("broken: 3\n", err_.str());
  EXPECT_EQ("result\n", out_.str());
}

TEST_F(UITest, LinesGoToTheirStreams) {
  ui_.Ok();
  ui_.Verbose("...");
  ui_.Say("said %s", {"it"});
  ui_.Info("info %d", {1});
  ui_.Error("plain");
  EXPECT_EQ("OK\n...\nsaid it\n", out_.str());
  EXPECT_EQ("info 1\nplain\n", err_.str());
  EXPECT_EQ(&out_, &ui_.Writer());
}

TEST_F(UITest, PrintIsLiteralWithoutArgumentsButWarnAlwaysFormats) {
  ui_.Print("100%d sure");
  // Without a list "%d" is kept; with an empty list the next call turns "%%" into "%".
  ui_.Print("100%% sure", {});
  ui_.Print("%s=%d", {"n", 5});
  EXPECT_EQ("100%d sure\n100% sure\nn=5\n", out_.str());
  SetColorsEnabled(true);
  ui_.Warn("100%% sure");
  ui_.Warn("%s left", {"two"});
  EXPECT_EQ("\x1b[35;1m100% sure\x1b[0m\n\x1b[35;1mtwo left\x1b[0m\n", err_.str());
}

TEST_F(UITest, MarkersAreTranslated) {
  i18n::SetSdkT([](std::string_view id, const i18n::Values&) {
    if (id == "FAILED") return std::string("ECHEC");
    if (id == "OK") return std::string("D'ACCORD");
    return std::string(id);
  });
  ui_.Failed("x");
  ui_.Ok();
  EXPECT_EQ("ECHEC\nx\n\n", err_.str());
  EXPECT_EQ("D'ACCORD\n", out_.str());
}

TEST_F(UITest, AskAndConfirmStopAtTheFirstBadAnswer) {
  // One line per question: "alice" for the name, "maybe" to be refused, a blank to keep the
  // default, and "yes". The last question finds the input used up.
  in_.str("alice\nmaybe\n\nyes\n");
  auto name = ui_.Ask("Name of %s?", {"user"});
  ASSERT_TRUE(name.ok());
  EXPECT_EQ("alice", *name);
  EXPECT_EQ("input must be 'y', 'n', 'yes' or 'no'", ui_.Confirm("Sure?").error().message());
  auto kept = ui_.ConfirmWithDefault(true, "Sure?");
  ASSERT_TRUE(kept.ok());
  EXPECT_TRUE(*kept);
  auto yes = ui_.Confirm("Sure?");
  ASSERT_TRUE(yes.ok());
  EXPECT_TRUE(*yes);
  EXPECT_EQ("Name of user?> alice\nSure?> maybe\nSure?> \nSure?> yes\n", out_.str());
  EXPECT_EQ("Could not read from input: EOF", ui_.Ask("More?").error().message());
}

TEST_F(UITest, AskForPasswordDoesNotWriteTheAnswerBack) {
  in_.str("pw\n");
  auto pw = ui_.AskForPassword("Password for %s", {"bob"});
  ASSERT_TRUE(pw.ok());
  EXPECT_EQ("pw", *pw);
  // The prompt's line still ends, but "pw" is missing from it, whereas Ask shows the answer.
  EXPECT_EQ("Password for bob> \n", out_.str());
}

TEST_F(UITest, SelectOneAsksAgainAndReturnsTheIndex) {
  // 9 is out of range for two choices and is asked again; 2 counts from one and gives index 1.
  in_.str("9\n2\n");
  auto index = ui_.SelectOne({"red", "green"}, "Colour?");
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(1, *index);
  EXPECT_EQ(std::string::npos, out_.str().find("(1)"));  // no default shown
  // Asking again stops at the end of the input with an error.
  EXPECT_EQ("Could not read from input: EOF", ui_.SelectOne({"a"}, "Again?").error().message());
}

TEST_F(UITest, PromptCopiesItsOptionsAndUsesTheUIStreams) {
  // The blank line breaks Required and, as NoLoop is off, the question is repeated before 7 is
  // read.
  in_.str("\n7\n");
  PromptOptions options;
  options.Required = true;
  int count = 0;
  ASSERT_TRUE(ui_.Prompt("Count", options).Resolve(&count).ok());
  EXPECT_EQ(7, count);
  EXPECT_EQ("Count> \nPlease enter value.\nCount> 7\n", out_.str());
}

TEST_F(UITest, TableWritesToTheOutputStream) {
  auto table = ui_.Table({"A"});
  table->Add({"x"});
  table->Print();
  EXPECT_EQ("A   \nx   \n", out_.str());
}

}  // namespace
}  // namespace vaultry::terminal
