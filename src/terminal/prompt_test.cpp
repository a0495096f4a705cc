/*
 * Feeds scripted answers to Prompt and compares the stored value, the returned error and the exact
 * transcript. Most cases go through the fixture's ask, which passes no descriptor, so the prompt
 * sees a source that is not a console. The two console cases build their own Prompt on a
 * pseudo-terminal and need a second thread to type or to send a signal while Resolve blocks.
 * Colour and translation are process-wide settings, so the fixture puts them back after each test.
 */
#include "terminal/prompt.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <any>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/exit.h"
#include "i18n/i18n.h"
#include "terminal/color.h"

namespace vaultry::terminal {
namespace {

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsEnabled(false); }
  void TearDown() override {
    SetColorsEnabled(false);
    // A translator set by one test would otherwise change the complaints that later tests compare
    // word for word.
    i18n::SetSdkT(nullptr);
  }

  // Resolves a prompt over `input` into `destination`; the transcript lands in out_.
  Error ask(const std::string& message, PromptOptions options, const std::string& input,
            PromptDestination destination, std::vector<std::string> choices = {}) {
    // The prompt keeps a pointer to the reader, so both live in this one call and input left over
    // is dropped with them. Clearing out_ first leaves just the latest call's transcript, which
    // lets one test check several prompts in turn.
    StringReader in(input);
    out_.clear();
    Prompt prompt(message, std::move(choices), std::move(options), in, out_);
    return prompt.Resolve(destination);
  }

  StringWriter out_;
};

PromptOptions required() {
  PromptOptions o;
  o.Required = true;
  return o;
}

PromptOptions NoLoop() {
  PromptOptions o;
  o.NoLoop = true;
  return o;
}

TEST_F(PromptTest, RequiredConfirmationAsksAgainUntilYesOrNo) {
  bool proceed = false;
  // Three lines are used up: the empty one is refused because of Required, "maybe" fails
  // conversion, and "YES" is accepted in capitals. The answers appear in the transcript because
  // the prompt writes them back when they do not come from a console.
  Error err = ask("Delete?", required(), "\nmaybe\nYES\n", &proceed);
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_TRUE(proceed);
  EXPECT_EQ(
      "Delete? [y/n]> \n"
      "Please enter value.\n"
      "Delete? [y/n]> maybe\n"
      "Please enter 'y', 'n', 'yes' or 'no'.\n"
      "Delete? [y/n]> YES\n",
      out_.str());
}

TEST_F(PromptTest, ColoursTheMarkerAndTheComplaints) {
  SetColorsEnabled(true);
  // Starts true so that the accepted "n" has to change it.
  bool proceed = true;
  ASSERT_TRUE(ask("Go?", required(), "x\nn\n", &proceed).ok());
  EXPECT_FALSE(proceed);
  EXPECT_EQ(
      "Go? [y/n]\x1b[36;1m>\x1b[0m x\n"
      "\x1b[31;1mPlease enter 'y', 'n', 'yes' or 'no'.\x1b[0m\n"
      "Go? [y/n]\x1b[36;1m>\x1b[0m n\n",
      out_.str());
}

TEST_F(PromptTest, EndOfInputIsAnErrorEvenWhenEmptyWouldDo) {
  bool proceed = true;
  // An input with no line at all differs from an empty line: the first is an error, the second
  // keeps the default.
  Error err = ask("Go?", {}, "", &proceed);
  EXPECT_EQ("Could not read from input: EOF", err.message());
  EXPECT_TRUE(proceed);
  // An unfinished last line is dropped, not taken as the answer.
  std::string name = "old";
  err = ask("Name", {}, "partial", &name);
  EXPECT_EQ("Could not read from input: EOF", err.message());
  EXPECT_EQ("old", name);
  // After bad answers the prompt stops at the end instead of asking forever.
  err = ask("Go?", required(), "maybe\n", &proceed);
  EXPECT_EQ("Could not read from input: EOF", err.message());
}

TEST_F(PromptTest, QuestionShowsTheDefault) {
  struct Case {
    PromptOptions options;
    PromptDestination destination;
    std::string want;
  };
  bool yes = true, no = false;
  int32_t count = 7;
  double ratio = 1.5;
  std::string empty;
  std::any held = std::string("abc");
  // Named options rather than `{}`: GCC 12 at -O3 takes the std::function of a
  // brace-initialised member for uninitialised.
  const PromptOptions plain;
  PromptOptions hide;
  hide.HideDefault = true;
  // For a bool the capital letter marks the default; other kinds show theirs in parentheses, which
  // stay even around an empty text. Required drops the default but leaves a bool its [y/n],
  // whereas HideDefault removes the whole bracket.
  Case cases[] = {
      {plain, &yes, "Q [Y/n]> "}, {plain, &no, "Q [y/N]> "},   {required(), &yes, "Q [y/n]> "},
      {hide, &yes, "Q> "},        {plain, &count, "Q (7)> "},  {plain, &ratio, "Q (1.5)> "},
      {plain, &empty, "Q ()> "},  {plain, &held, "Q (abc)> "}, {required(), &count, "Q> "},
  };
  for (auto& c : cases) {
    // Without an answer the question is shown and then the input ends.
    EXPECT_FALSE(ask("Q", c.options, "", c.destination).ok());
    EXPECT_EQ(c.want, out_.str());
  }
}

TEST_F(PromptTest, EmptyAnswerKeepsTheDefault) {
  bool value = true;
  ASSERT_TRUE(ask("Go?", {}, "\n", &value).ok());
  EXPECT_TRUE(value);
  std::string text = "keep";
  // Blanks, the tab and the carriage return are trimmed before the test for emptiness, so this
  // line counts as no answer.
  ASSERT_TRUE(ask("Name", {}, "  \t\r\n", &text).ok());
  EXPECT_EQ("keep", text);
}

TEST_F(PromptTest, ConvertsAnswersByDestination) {
  // Narrow integers wrap instead of failing: 300 is 256 + 44, so an int8_t gets 44, and below
  // 65537 is 65536 + 1, so a uint16_t gets 1.
  int8_t i8 = 0;
  ASSERT_TRUE(ask("Q", {}, "300\n", &i8).ok());  // keeps the low-order bits
  EXPECT_EQ(44, i8);
  long i64 = 0;
  // The lowest value has a magnitude one above the highest, so a conversion that read the digits
  // as a positive number first and then negated it would fail here.
  ASSERT_TRUE(ask("Q", {}, "-9223372036854775808\n", &i64).ok());
  EXPECT_EQ(std::numeric_limits<long>::min(), i64);
  ASSERT_TRUE(ask("Q", {}, "+12\n", &i64).ok());
  EXPECT_EQ(12, i64);
  unsigned long long u64 = 0;
  ASSERT_TRUE(ask("Q", {}, "18446744073709551615\n", &u64).ok());
  EXPECT_EQ(18446744073709551615ull, u64);
  uint16_t u16 = 0;
  ASSERT_TRUE(ask("Q", {}, "65537\n", &u16).ok());
  EXPECT_EQ(1, u16);
  double d = 0;
  ASSERT_TRUE(ask("Q", {}, "2.5e3\n", &d).ok());
  EXPECT_EQ(2500.0, d);
  float f = 0;
  ASSERT_TRUE(ask("Q", {}, "-0.25\n", &f).ok());
  EXPECT_EQ(-0.25f, f);
  std::string s;
  // Only the outer blanks are trimmed; the one between the words belongs to the answer.
  ASSERT_TRUE(ask("Q", {}, "  two words \n", &s).ok());
  EXPECT_EQ("two words", s);
  bool b = false;
  ASSERT_TRUE(ask("Q", {}, "Y\n", &b).ok());
  EXPECT_TRUE(b);
}

TEST_F(PromptTest, BadAnswersGiveTheirErrorsWithNoLoop) {
  struct Case {
    std::string answer;
    PromptDestination destination;
    std::string want;
  };
  // Starting at 5, a value no answer here would give, shows below that refused answers leave the
  // destination alone.
  int32_t i = 5;
  uint32_t u = 5;
  double d = 5;
  bool b = false;
  long long big = 0;
  // The integer limits are those of 64 bits, even for a 32-bit destination: 18446744073709551616
  // is one past the unsigned maximum and is refused, while a smaller number too big for the type
  // would wrap. Overflow is reported as "not a number", not as out of range. A leading plus is
  // accepted for signed destinations but refused for unsigned ones.
  Case cases[] = {
      {"abc", &i, "input is not a number"},
      {"1.5", &i, "input is not a number"},
      {"9223372036854775808", &big, "input is not a number"},
      {"-1", &u, "input is not a number"},
      {"+1", &u, "input is not a number"},
      {"18446744073709551616", &u, "input is not a number"},
      {"1,5", &d, "input is not a floating point number"},
      {"1e999", &d, "input is not a floating point number"},
      {"yep", &b, "input must be 'y', 'n', 'yes' or 'no'"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(c.want, ask("Q", NoLoop(), c.answer + "\n", c.destination).message()) << c.answer;
  }
  EXPECT_EQ(5, i);
  EXPECT_EQ(5u, u);
  // NoLoop wins over asking again, so the empty answer that Required refuses comes back as an
  // error at once.
  PromptOptions both = NoLoop();
  both.Required = true;
  EXPECT_EQ("input is empty", ask("Q", both, "\n", &i).message());
}

TEST_F(PromptTest, ComplaintsAreTranslated) {
  // The English text itself is the lookup id. Ids other than the one under test are returned
  // unchanged, so the rest of the transcript stays predictable.
  i18n::SetSdkT([](std::string_view id, const i18n::Values&) {
    if (id == "Please enter a valid number.") return std::string("Nombre invalide.");
    return std::string(id);
  });
  int32_t n = 0;
  // The second question still shows (0), so the bad answer "x" did not touch the default.
  ASSERT_TRUE(ask("N", {}, "x\n3\n", &n).ok());
  EXPECT_EQ(3, n);
  EXPECT_EQ("N (0)> x\nNombre invalide.\nN (0)> 3\n", out_.str());
}

TEST_F(PromptTest, FloatComplaintAndValidatorErrorAsTheirOwnText) {
  double d = 0;
  ASSERT_TRUE(ask("D", required(), "x\n4\n", &d).ok());
  EXPECT_EQ("D> x\nPlease enter a valid floating number.\nD> 4\n", out_.str());

  PromptOptions options = required();
  // A default-made Error means success. "ab" has two characters and fails, and the validator's own
  // text is printed as the complaint; "abc" has three and passes.
  options.ValidateFunc = [](const std::string& answer) {
    return answer.size() < 3 ? Error("too short") : Error();
  };
  std::string name;
  ASSERT_TRUE(ask("Name", options, "ab\nabc\n", &name).ok());
  EXPECT_EQ("abc", name);
  EXPECT_EQ("Name> ab\ntoo short\nName> abc\n", out_.str());
}

TEST_F(PromptTest, HeldValueIsReplacedByOneOfTheSameType) {
  std::any held = int32_t{1};
  ASSERT_TRUE(ask("Q", {}, "42\n", &held).ok());
  // any_cast throws when the held type differs, so this also checks that the answer was stored as
  // an int32_t and not as some wider integer.
  EXPECT_EQ(42, std::any_cast<int32_t>(held));
  // Assigning a bool changes the held type, so the same destination now asks a yes/no question.
  held = true;
  ASSERT_TRUE(ask("Q", {}, "no\n", &held).ok());
  EXPECT_FALSE(std::any_cast<bool>(held));
  EXPECT_EQ("Q [Y/n]> no\n", out_.str());
}

TEST_F(PromptTest, InvalidDestinationsReadNothing) {
  StringReader in("yes\n");
  Prompt prompt("Q", {}, {}, in, out_);
  // The cast picks the bool* alternative of the variant; a bare nullptr would not say which
  // pointer kind is meant.
  EXPECT_EQ("Q (invalid destination: nil)", prompt.Resolve(static_cast<bool*>(nullptr)).message());
  std::any held = std::vector<int>{};
  std::string err = prompt.Resolve(&held).message();
  // Position 0 means that the message starts with this text. The type name that follows is left
  // unchecked.
  EXPECT_EQ(0u, err.find("Q (invalid destination: pointer to an interface of an unknown type "))
      << err;
  EXPECT_EQ("", out_.str());
  EXPECT_EQ('y', in.Get());  // nothing was read

  Prompt choices("Pick", {"a"}, {}, in, out_);
  int32_t n = 0;
  EXPECT_EQ("Pick (unsupported destination type: *int32)", choices.Resolve(&n).message());
}

TEST_F(PromptTest, ChoicesAskForANumberInRange) {
  // The English catalogue's template filling, for the one placeholder this prompt uses.
  i18n::SetSdkT([](std::string_view id, const i18n::Values& values) {
    std::string text(id);
    auto at = text.find("{{.Count}}");
    if (at != std::string::npos) {
      // 10 is the length of the placeholder "{{.Count}}".
      text.replace(at, 10, FormatValue(values.at("Count")));
    }
    return text;
  });
  std::string pick = "b";
  // 4 and 0 lie just outside the range 1 to 3 and "two" is no number, yet all three get the same
  // complaint. The default "b" is shown as its number, 2, and the answer 3 stores the text "c".
  ASSERT_TRUE(ask("Pick one", {}, "4\n0\ntwo\n3\n", &pick, {"a", "b", "c"}).ok());
  EXPECT_EQ("c", pick);
  const std::string question = "Pick one\n1. a\n2. b\n3. c\nEnter a number (2)> ";
  const std::string complaint = "Please enter a number between 1 to 3.\n";
  EXPECT_EQ(question + "4\n" + complaint + question + "0\n" + complaint + question + "two\n" +
                complaint + question + "3\n",
            out_.str());
}

TEST_F(PromptTest, ChoicesDefaultsAndErrors) {
  std::string pick = "x";
  // With "x" listed twice, the question shows the number of the last match, 3.
  ASSERT_TRUE(ask("P", {}, "\n", &pick, {"a", "x", "x"}).ok());
  EXPECT_EQ("x", pick);  // empty answer keeps the value
  EXPECT_EQ("P\n1. a\n2. x\n3. x\nEnter a number (3)> \n", out_.str());

  // A current value that is not among the choices leaves the parentheses empty.
  pick = "none";
  EXPECT_FALSE(ask("P", {}, "", &pick, {"a"}).ok());  // the input ends
  EXPECT_EQ("P\n1. a\nEnter a number ()> ", out_.str());

  EXPECT_EQ("input is out of range", ask("P", NoLoop(), "2\n", &pick, {"a"}).message());
  EXPECT_EQ("input is not a number", ask("P", NoLoop(), "1.0\n", &pick, {"a"}).message());
  PromptOptions both = NoLoop();
  both.Required = true;
  EXPECT_EQ("input is empty", ask("P", both, "\n", &pick, {"a"}).message());
  EXPECT_EQ("Could not read from input: EOF", ask("P", {}, "", &pick, {"a"}).message());
}

TEST_F(PromptTest, HiddenInputFromAPipeIsNotWrittenBack) {
  PromptOptions options;
  options.HideInput = true;
  options.HideDefault = true;
  std::string secret;
  // The line feed is still written after the hidden answer, so later output starts on a fresh
  // line.
  ASSERT_TRUE(ask("Password", options, "s3cret\n", &secret).ok());
  EXPECT_EQ("s3cret", secret);
  EXPECT_EQ("Password> \n", out_.str());
}

// A pseudo-terminal whose slave side stands in for the user's console.
struct Pty {
  Pty() {
    // Setting both to -1 on failure gives the tests one value to check before skipping and keeps
    // the destructor from closing anything.
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  bool EchoOn() const {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ECHO) != 0;
  }
  int master = -1;
  int slave = -1;
};

TEST_F(PromptTest, HiddenInputOnAConsoleSwitchesEchoOffAndBack) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal";
  ASSERT_TRUE(pty.EchoOn());
  // The FILE gets its own duplicate because fclose closes the descriptor, while pty closes the
  // original.
  std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(dup(pty.slave), "r"), &fclose);
  FileReader in(file.get());
  StringWriter out;
  PromptOptions options;
  options.HideInput = true;
  options.HideDefault = true;
  Prompt prompt("Password", {}, options, in, out, pty.slave);

  bool echoWhileReading = true;
  // The wait is capped at 200 rounds of 5 ms, about a second. After that the thread types anyway,
  // so Resolve gets its line and the test fails on the echo check instead of hanging.
  std::thread typist([&] {
    // Wait until the prompt has switched echo off, then type.
    for (int i = 0; i < 200 && pty.EchoOn(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sampled before typing, because the prompt switches echo back on once it has the line.
    echoWhileReading = pty.EchoOn();
    ASSERT_EQ(7, write(pty.master, "hunter\n", 7));
  });
  std::string secret;
  Error err = prompt.Resolve(&secret);
  // Joining first makes it sound to read echoWhileReading, which the thread writes.
  typist.join();
  ASSERT_TRUE(err.ok()) << err.message();
  EXPECT_EQ("hunter", secret);
  EXPECT_FALSE(echoWhileReading);
  EXPECT_TRUE(pty.EchoOn());
  EXPECT_EQ("Password> \n", out.str());
}

TEST_F(PromptTest, InterruptDuringHiddenInputRestoresEchoAndExitsWithTwo) {
  Pty pty;
  if (pty.master < 0) GTEST_SKIP() << "no pseudo-terminal";
  // This style runs the child as a fresh start of the test program instead of a bare fork, which
  // suits a statement that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process that must end with status 2. Had Resolve returned,
  // _Exit(0) would give status 0 and fail the test. The empty pattern accepts whatever is on
  // standard error.
  EXPECT_EXIT(
      {
        FileReader in(fdopen(dup(pty.slave), "r"));
        StringWriter out;
        PromptOptions options;
        options.HideInput = true;
        Prompt prompt("Password", {}, options, in, out, pty.slave);
        std::thread interrupter([&] {
          while (pty.EchoOn()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
          // Sent only once echo is off, so that the signal arrives during the hidden read.
          kill(getpid(), SIGINT);
        });
        interrupter.detach();
        std::string secret;
        (void)prompt.Resolve(&secret);  // never returns: the interrupt ends the process
        std::_Exit(0);                  // not reached: the interrupt ends the process
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_TRUE(pty.EchoOn());
}

}  // namespace
}  // namespace vaultry::terminal
