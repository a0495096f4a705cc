/*
 * Turns calls on the UI into flushed lines on the output or error stream, or into prompts that
 * read the user's answer. Print and Error do the writing; the markers, Info, Verbose and Warn go
 * through them and are silenced by the quiet flag. Questions are built by ChoicesPrompt, which
 * ties them to the UI's reader, output writer and descriptor. Ask, Confirm and SelectOne resolve
 * such a prompt at once and hand its error back to the caller.
 */
#include "terminal/ui.h"

#include <unistd.h>

#include <utility>

#include "i18n/i18n.h"
#include "terminal/color.h"
#include "terminal/streams.h"

namespace vaultry::terminal {
namespace {

// The text never passes through Sprintf, so a percent sign in it stays literal.
void WriteLine(Writer& out, std::string_view text) {
  out << text << '\n';
  out.Flush();
}

std::string FormatLine(std::string_view format, const FormatArgs& args) {
  // The view cannot be extended, so the format is copied; the line feed then travels with the
  // formatted text in a single write.
  std::string WithNewline(format);
  WithNewline += '\n';
  return Sprintf(WithNewline, args);
}

void WriteFormatted(Writer& out, std::string_view format, const FormatArgs& args) {
  out << FormatLine(format, args);
  out.Flush();
}

// With NoLoop a bad answer ends the question with an error instead of asking again.
PromptOptions AskOptions() {
  PromptOptions options;
  options.HideDefault = true;
  options.NoLoop = true;
  return options;
}

}  // namespace

terminalUI::terminalUI(Reader* in, vaultry::Writer& out, vaultry::Writer& errOut, int inFd)
    : In_(in), Out_(&out), ErrOut_(&errOut), in_fd_(inFd) {}

// Decided at each call, so a UI built with a null reader asks for standard input only when a
// prompt is made.
Reader& terminalUI::In() { return In_ != nullptr ? *In_ : StandardInput(); }

Result<std::string> terminalUI::Ask(std::string_view format, const FormatArgs& args) {
  std::string answer;
  // Inside the class, Prompt and Error name member functions; hence the error type is spelled with
  // its namespace.
  vaultry::Error error = Prompt(Sprintf(format, args), AskOptions()).Resolve(&answer);
  if (!error.ok()) return error;
  return answer;
}

Result<std::string> terminalUI::AskForPassword(std::string_view format, const FormatArgs& args) {
  PromptOptions options = AskOptions();
  options.HideInput = true;
  std::string answer;
  vaultry::Error error = Prompt(Sprintf(format, args), options).Resolve(&answer);
  if (!error.ok()) return error;
  return answer;
}

::vaultry::terminal::Prompt terminalUI::ChoicesPrompt(std::string message,
                                                      std::vector<std::string> choices,
                                                      const std::optional<PromptOptions>& options) {
  return ::vaultry::terminal::Prompt(std::move(message), std::move(choices),
                                     options.value_or(PromptOptions{}), In(), *Out_, in_fd_);
}

Result<bool> terminalUI::Confirm(std::string_view format, const FormatArgs& args) {
  return ConfirmWithDefault(false, format, args);
}

Result<bool> terminalUI::ConfirmWithDefault(bool defaultValue, std::string_view format,
                                            const FormatArgs& args) {
  // Resolve keeps this value on an empty answer, so the default has to be in place first: with
  // true, a blank line gives true.
  bool answer = defaultValue;
  vaultry::Error error = Prompt(Sprintf(format, args), AskOptions()).Resolve(&answer);
  if (!error.ok()) return error;
  return answer;
}

// Quiet drops the marker and the closing empty line but never the message itself.
void terminalUI::Failed(std::string_view text) {
  if (!quiet_) Error(FailureColor(i18n::SdkT("FAILED")));
  Error(text);
  if (!quiet_) Error("");
}

void terminalUI::Failed(std::string_view format, const FormatArgs& args) {
  if (!quiet_) Error(FailureColor(i18n::SdkT("FAILED")));
  Error(format, args);
  if (!quiet_) Error("");
}

void terminalUI::Info(std::string_view text) {
  if (!quiet_) Error(text);
}

void terminalUI::Info(std::string_view format, const FormatArgs& args) {
  if (!quiet_) Error(format, args);
}

void terminalUI::Ok() {
  if (!quiet_) Print(SuccessColor(i18n::SdkT("OK")));
}

void terminalUI::Print(std::string_view text) { WriteLine(*Out_, text); }

void terminalUI::Print(std::string_view format, const FormatArgs& args) {
  WriteFormatted(*Out_, format, args);
}

::vaultry::terminal::Prompt terminalUI::Prompt(std::string message,
                                               const std::optional<PromptOptions>& options) {
  // An empty list of choices makes it a plain question.
  return ChoicesPrompt(std::move(message), {}, options);
}

bool terminalUI::Quiet() const { return quiet_; }

void terminalUI::Say(std::string_view text) { Print(text); }
void terminalUI::Say(std::string_view format, const FormatArgs& args) { Print(format, args); }

// NoLoop stays off here, unlike in Ask. For red and green, the input 9 is refused and asked again,
// and 2 gives "green", index 1.
Result<int> terminalUI::SelectOne(const std::vector<std::string>& choices, std::string_view format,
                                  const FormatArgs& args) {
  PromptOptions options;
  options.HideDefault = true;
  std::string answer;
  vaultry::Error error = ChoicesPrompt(Sprintf(format, args), choices, options).Resolve(&answer);
  if (!error.ok()) return error;
  // The prompt yields the chosen text, not its position, so the index is found by comparing.
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == answer) return static_cast<int>(i);
  }
  return -1;
}

void terminalUI::SetQuiet(bool quiet) { quiet_ = quiet; }

std::unique_ptr<::vaultry::terminal::Table> terminalUI::Table(std::vector<std::string> headers) {
  // Quiet is not consulted, so tables are written even then.
  return NewTable(*Out_, std::move(headers));
}

void terminalUI::Verbose(std::string_view text) {
  if (!quiet_) Print(text);
}

void terminalUI::Verbose(std::string_view format, const FormatArgs& args) {
  if (!quiet_) Print(format, args);
}

void terminalUI::Warn(std::string_view format, const FormatArgs& args) {
  if (quiet_) return;
  // The formatted text goes to the literal overload of Error, so a percent sign brought in by an
  // argument is not read as a directive.
  Error(WarningColor(Sprintf(format, args)));
}

vaultry::Writer& terminalUI::Writer() { return *Out_; }

vaultry::Writer& terminalUI::ErrWriter() { return *ErrOut_; }

void terminalUI::Error(std::string_view text) { WriteLine(*ErrOut_, text); }

void terminalUI::Error(std::string_view format, const FormatArgs& args) {
  WriteFormatted(*ErrOut_, format, args);
}

std::unique_ptr<UI> NewUI(Reader& in, vaultry::Writer& out, vaultry::Writer& errOut, int inFd) {
  return std::make_unique<terminalUI>(&in, out, errOut, inFd);
}

std::unique_ptr<UI> NewStdUI() {
  // The null reader makes In() fall back to standard input.
  return std::make_unique<terminalUI>(nullptr, Output(), ErrOutput(), STDIN_FILENO);
}

}  // namespace vaultry::terminal
