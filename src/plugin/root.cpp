/*
 * Fits the command-line parser with translated help and turns its error texts into catalogue
 * messages. SetupHelp runs once on the finished command tree and installs the function from
 * MakeHelpFunction, which later either shows the default page or reports an unknown word with
 * suggestions. After a run, translateParserError picks a table row by the beginning of the error
 * text, and extract recovers the variable parts by cutting the row's literal pieces out of it.
 * Those parts then fill the message's placeholders by position.
 */
#include "plugin/root.h"

#include <utility>

#include "base/ascii.h"
#include "i18n/i18n.h"

namespace vaultry::plugin {
namespace {

// The host program, named on every usage and version page.
constexpr char kHostProgram[] = "tarvex";

// What the pattern of `extract` stands for, and what extract puts in its place before
// splitting.
constexpr std::string_view kPlaceholder = "{}";
constexpr std::string_view kCut = "***";

// One parser error text to translate: the beginning that recognises it, the pattern
// that locates its parts, the message ID and the placeholder of each part in order.
struct ParserErrorRow {
  std::string_view prefix;
  std::string_view pattern;
  std::string_view message_id;
  // The order must follow the "{}" marks in the pattern, since parts are matched to names by index
  // alone.
  std::vector<std::string_view> placeholders;
};

// Tried in this order; the first row whose prefix begins the text applies.
const std::vector<ParserErrorRow>& ParserErrorRows() {
  static const std::vector<ParserErrorRow> rows = {
      {"required flag(s)",
       "required flag(s) {} not set",
       "missing-required-flags-error",
       {"FLAGS"}},
      {"flag needs an argument:",
       "flag needs an argument: {}",
       "missing-flags-argument-error",
       {"FLAG"}},
      {"unknown shorthand flag:",
       "unknown shorthand flag: {} in {}",
       "unknown-shorthand-flag-error",
       {"UNKNOWN_SHORTHAND", "GIVEN_SHORTHANDS"}},
      {"unknown flag:", "unknown flag: {}", "unknown-flag-error", {"FLAG"}},
  };
  return rows;
}

// Empty pieces are kept, so n separators give n + 1 pieces. The separator must not be empty, or
// the search would never move forward.
std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos;
       start = at + separator.size()) {
    pieces.emplace_back(text.substr(start, at - start));
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string replaced;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string_view::npos;
       start = at + from.size()) {
    replaced.append(text.substr(start, at - start)).append(to);
  }
  replaced.append(text.substr(start));
  return replaced;
}

}  // namespace

// Header and final-line texts are translated whenever the parser asks for them, but the
// descriptions of the help option and command are translated here once, so the translator must be
// set beforehand.
void SetupHelp(cli::Command& root, HelpReporter reporter) {
  cli::PageTexts texts;
  texts.header = [](std::string_view id) { return i18n::T(id); };
  texts.final_usage_line = [](std::string_view command_path) {
    return i18n::T("final-usage-line-help-menu", {{"COMMAND_PATH", std::string(command_path)}});
  };
  texts.host_program = kHostProgram;
  root.set_page_texts(std::move(texts));

  root.PersistentOptions().AddBoolean("help", 'h', false, i18n::T("show-help"));
  root.AddHelpCommand();
  // The help command can be found here only because AddHelpCommand has just run.
  for (cli::Command* sub : root.Commands()) {
    if (sub->Name() != "help") continue;
    sub->set_hidden(true);
    sub->set_short_description(i18n::T("show-help"));
  }
  root.set_help_function(MakeHelpFunction(std::move(reporter)));
}

cli::HelpFunction MakeHelpFunction(HelpReporter reporter) {
  return [reporter = std::move(reporter)](cli::Command& command,
                                          const std::vector<std::string>& args) {
    if (args.empty()) {
      cli::DefaultHelpFunction(command, args);
      return;
    }
    const std::string& word = args.back();
    if (isNamespaceCommand(word, command) || word == "help" || word == "-h" || word == "--help") {
      cli::DefaultHelpFunction(command, args);
      return;
    }
    reporter.failed(i18n::T("unregistered-command",
                            {{"COMMAND", word}, {"NAMESPACE", getFullNamespace(command)}}));

    // Both sides are lowered, so "SEC" suggests a command named "secret"; rfind with position 0
    // matches at the beginning only.
    const std::string prefix = AsciiLower(word);
    std::string suggestions;
    for (const cli::Command* sub : command.Commands()) {
      if (!sub->IsAvailableCommand() || AsciiLower(sub->Name()).rfind(prefix, 0) != 0) continue;
      suggestions += (suggestions.empty() ? "" : ", ") + sub->Name();
    }
    if (!suggestions.empty()) {
      reporter.verbose(i18n::T("suggestions", {{"SUGGESTIONS", suggestions}}));
    }
  };
}

Error translateParserError(const Error& error) {
  if (error.ok()) return Error();
  const std::string& text = error.message();
  for (const ParserErrorRow& row : ParserErrorRows()) {
    if (text.rfind(row.prefix, 0) != 0) continue;
    const std::vector<std::string> parts = extract(row.pattern, text);
    i18n::Values values;
    for (std::size_t i = 0; i < row.placeholders.size(); ++i) {
      // A part that was not found becomes an empty text, so each placeholder still gets a value;
      // surplus parts are ignored.
      values.emplace(std::string(row.placeholders[i]), i < parts.size() ? parts[i] : "");
    }
    return Error(i18n::T(row.message_id, values));
  }
  return Error(text);
}

// With the pattern "unknown shorthand flag: {} in {}", the text "unknown shorthand flag: 'x' in
// -xyz" becomes "***'x'***-xyz" and yields "'x'" and "-xyz".
std::vector<std::string> extract(std::string_view pattern, std::string_view text) {
  std::string cut(text);
  // A pattern ending in "{}" splits into a last empty piece, which must be dropped because
  // ReplaceAll would loop forever on an empty search text.
  for (const std::string& piece : removeEmptyElements(Split(pattern, kPlaceholder))) {
    cut = ReplaceAll(cut, piece, kCut);
  }
  return removeEmptyElements(Split(cut, kCut));
}

std::vector<std::string> removeEmptyElements(const std::vector<std::string>& list) {
  std::vector<std::string> kept;
  for (const std::string& element : list) {
    if (!element.empty()) kept.push_back(element);
  }
  return kept;
}

bool isNamespaceCommand(std::string_view word, const cli::Command& command) {
  if (word == command.Name()) return true;
  for (const std::string& alias : command.aliases()) {
    if (word == alias) return true;
  }
  return false;
}

std::string getFullNamespace(const cli::Command& command) { return command.CommandPath(); }

}  // namespace vaultry::plugin
