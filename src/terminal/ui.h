// The terminal interface through which the program talks to the user.
//
// Texts passed without an argument list are written as they are; texts passed with one
// (even an empty one) are formatted first (vaultry::Sprintf). Every line written ends with
// a line feed. Write errors are ignored.
//
// Not thread-safe: the program talks to the user from the main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "base/reader.h"
#include "base/writer.h"
#include "terminal/prompt.h"
#include "terminal/table.h"

namespace vaultry::terminal {

using FormatArgs = std::vector<FormatArg>;

class UI {
 public:
  virtual ~UI() = default;

  // Asks the formatted question (HideDefault, NoLoop) and returns the answer text.
  virtual Result<std::string> Ask(std::string_view format, const FormatArgs& args = {}) = 0;
  // As Ask, typed without echo.
  virtual Result<std::string> AskForPassword(std::string_view format,
                                             const FormatArgs& args = {}) = 0;
  // A prompt over `choices` on the UI's streams with a copy of `options` (all off when
  // absent).
  virtual ::vaultry::terminal::Prompt ChoicesPrompt(
      std::string message, std::vector<std::string> choices,
      const std::optional<PromptOptions>& options) = 0;
  // A yes/no question (HideDefault, NoLoop); the answer starts false, or at the default.
  virtual Result<bool> Confirm(std::string_view format, const FormatArgs& args = {}) = 0;
  virtual Result<bool> ConfirmWithDefault(bool defaultValue, std::string_view format,
                                          const FormatArgs& args = {}) = 0;
  // On the error stream: the "FAILED" marker line unless quiet, the message line, then an
  // empty line unless quiet.
  virtual void Failed(std::string_view text) = 0;
  virtual void Failed(std::string_view format, const FormatArgs& args) = 0;
  // A line on the error stream, unless quiet.
  virtual void Info(std::string_view text) = 0;
  virtual void Info(std::string_view format, const FormatArgs& args) = 0;
  // The "OK" marker line on the output stream, unless quiet.
  virtual void Ok() = 0;
  // A line on the output stream.
  virtual void Print(std::string_view text) = 0;
  virtual void Print(std::string_view format, const FormatArgs& args) = 0;
  // A plain question on the UI's streams with a copy of `options` (all off when absent).
  virtual ::vaultry::terminal::Prompt Prompt(std::string message,
                                             const std::optional<PromptOptions>& options) = 0;
  virtual bool Quiet() const = 0;
  // The same as Print.
  virtual void Say(std::string_view text) = 0;
  virtual void Say(std::string_view format, const FormatArgs& args) = 0;
  // Asks the formatted question over `choices` (HideDefault; asks again after a bad
  // answer) and returns the index of the first choice equal to the answer, -1 when none.
  virtual Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view format,
                                const FormatArgs& args = {}) = 0;
  virtual void SetQuiet(bool quiet) = 0;
  // A new table on the output stream, one column per header.
  virtual std::unique_ptr<::vaultry::terminal::Table> Table(std::vector<std::string> headers) = 0;
  // A line on the output stream, unless quiet.
  virtual void Verbose(std::string_view text) = 0;
  virtual void Verbose(std::string_view format, const FormatArgs& args) = 0;
  // Unless quiet: the text, always formatted (a percent sign starts a directive even
  // without arguments), in the warning colour, as one line on the error stream.
  virtual void Warn(std::string_view format, const FormatArgs& args = {}) = 0;
  // The output writer.
  virtual vaultry::Writer& Writer() = 0;
  // The error writer: failures, warnings and what else belongs on the error stream.
  virtual vaultry::Writer& ErrWriter() = 0;
};

class terminalUI : public UI {
 public:
  // The reader and writers must outlive the UI; a null `in` reads standard input.
  // `inFd` is the descriptor behind `in`, -1 when none.
  terminalUI(Reader* in, vaultry::Writer& out, vaultry::Writer& errOut, int inFd = -1);

  Result<std::string> Ask(std::string_view format, const FormatArgs& args = {}) override;
  Result<std::string> AskForPassword(std::string_view format, const FormatArgs& args = {}) override;
  ::vaultry::terminal::Prompt ChoicesPrompt(std::string message, std::vector<std::string> choices,
                                            const std::optional<PromptOptions>& options) override;
  Result<bool> Confirm(std::string_view format, const FormatArgs& args = {}) override;
  Result<bool> ConfirmWithDefault(bool defaultValue, std::string_view format,
                                  const FormatArgs& args = {}) override;
  void Failed(std::string_view text) override;
  void Failed(std::string_view format, const FormatArgs& args) override;
  void Info(std::string_view text) override;
  void Info(std::string_view format, const FormatArgs& args) override;
  void Ok() override;
  void Print(std::string_view text) override;
  void Print(std::string_view format, const FormatArgs& args) override;
  ::vaultry::terminal::Prompt Prompt(std::string message,
                                     const std::optional<PromptOptions>& options) override;
  bool Quiet() const override;
  void Say(std::string_view text) override;
  void Say(std::string_view format, const FormatArgs& args) override;
  Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view format,
                        const FormatArgs& args = {}) override;
  void SetQuiet(bool quiet) override;
  std::unique_ptr<::vaultry::terminal::Table> Table(std::vector<std::string> headers) override;
  void Verbose(std::string_view text) override;
  void Verbose(std::string_view format, const FormatArgs& args) override;
  void Warn(std::string_view format, const FormatArgs& args = {}) override;
  vaultry::Writer& Writer() override;
  vaultry::Writer& ErrWriter() override;

  // The error-stream counterparts of Print.
  void Error(std::string_view text);
  void Error(std::string_view format, const FormatArgs& args);

 private:
  Reader& In();

  Reader* In_;
  vaultry::Writer* Out_;
  vaultry::Writer* ErrOut_;
  int in_fd_;  // descriptor behind In_, -1 when none
  bool quiet_ = false;
};

// A UI on the given streams.
std::unique_ptr<UI> NewUI(Reader& in, vaultry::Writer& out, vaultry::Writer& errOut, int inFd = -1);
// The standard UI: standard input, Output() and ErrOutput(). InitTerminal must have run.
std::unique_ptr<UI> NewStdUI();

}  // namespace vaultry::terminal
