// The plug-in's layer over the command-line parser: translated help and usage pages, the
// help option and hidden help command, the help function that rejects words that are
// not commands, and the translation of the parser's error texts into catalogue messages.
// Texts come from i18n::T at the moment each function runs.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/command.h"

namespace vaultry::plugin {

// Where the help function reports a word it does not accept. `failed` is the terminal
// UI's failure output (the text written literally), `verbose` the verbose output of the
// utilities' UI (held back in quiet mode).
struct HelpReporter {
  std::function<void(const std::string& message)> failed;
  std::function<void(const std::string& message)> verbose;
};

// The help set-up, run once on the namespace command after its sub-commands and global
// options exist: translated page texts, the persistent --help/-h option ("show-help"),
// the built-in help command marked hidden with the short description T("show-help"), and
// the help function below for the whole tree.
void SetupHelp(cli::Command& root, HelpReporter reporter);

// The plug-in's help function. With no arguments, or when the last argument names the
// command itself or is "help", "-h" or "--help", the parser's default help page is shown.
// Otherwise the last argument is reported as "unregistered-command" through
// reporter.failed, followed by "suggestions" through reporter.verbose when some
// available sub-command's name begins with it (ignoring case). Never fails.
cli::HelpFunction MakeHelpFunction(HelpReporter reporter);

// Turns the parser's error texts into catalogue messages ("missing-required-flags-error",
// "missing-flags-argument-error", "unknown-shorthand-flag-error", "unknown-flag-error");
// other texts pass unchanged. The result is a plain error; no error gives no error.
Error translateParserError(const Error& error);

// The parts of `text` that stand where `pattern` has "{}": every literal piece of the
// pattern is cut out of the text, and the non-empty rests are returned in order.
std::vector<std::string> extract(std::string_view pattern, std::string_view text);

// The non-empty texts of `list`, in order.
std::vector<std::string> removeEmptyElements(const std::vector<std::string>& list);

// True when `word` is the command's name or one of its aliases.
bool isNamespaceCommand(std::string_view word, const cli::Command& command);

// The command path ("vaultry secret").
std::string getFullNamespace(const cli::Command& command);

}  // namespace vaultry::plugin
