// The command tree and the parser that runs it.
//
// A Command has a usage line (its first word is the name), descriptions, aliases, an
// optional action, options of its own and options it hands down to its sub-commands
// ("persistent" options), and sub-commands kept in name order. The root runs a command
// line with Execute:
//
//   1. the first words that are not options select a sub-command by name or alias, level
//      by level; an unknown first word under the root is the error
//      "unknown command "w" for "root"" with suggestions, and nothing is printed;
//   2. for the selected command: the help option is added unless one is defined, the
//      version option when the command has a version text; the options are parsed;
//      a set help option calls the help function with the whole argument list; a set
//      version option prints the version line; a command without action calls the help
//      function; otherwise the nearest pre-run hook runs, the required options are
//      checked and the action runs;
//   3. when parsing, the required check or the action fails, the command's usage page
//      and one more line break are written to the error stream and the error is
//      returned. The parser never writes an error text of its own: the caller reports it.
//
// Not thread-safe; build and run a tree on one thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/writer.h"
#include "cli/option.h"

namespace vaultry::cli {

class Command;

// The action of a command and the pre-run hook: the command that runs and the words of
// the command line that are not options.
using Action = std::function<Error(Command& command, const std::vector<std::string>& args)>;

// Shows help for `command`. `args` is the whole argument list of the run when the help
// option or a command without action asked for help, and empty when the help command
// shows a page.
using HelpFunction = std::function<void(Command& command, const std::vector<std::string>& args)>;

// The texts of help, usage and version pages that the embedding program supplies.
struct PageTexts {
  // A section header from its message ID ("name-header-help-menu"); the ID itself when
  // empty.
  std::function<std::string(std::string_view id)> header;
  // The closing line of a page that lists sub-commands; empty text when empty.
  std::function<std::string(std::string_view command_path)> final_usage_line;
  // The program that runs the tree, written with a blank before the use line and the
  // version line ("tarvex"); nothing when empty.
  std::string host_program;
};

class Command {
 public:
  explicit Command(std::string usage_line);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // --- Properties ---
  const std::string& usage_line() const { return usage_line_; }
  void set_usage_line(std::string usage_line) { usage_line_ = std::move(usage_line); }
  const std::string& short_description() const { return short_; }
  void set_short_description(std::string text) { short_ = std::move(text); }
  const std::string& long_description() const { return long_; }
  void set_long_description(std::string text) { long_ = std::move(text); }
  const std::string& example() const { return example_; }
  void set_example(std::string text) { example_ = std::move(text); }
  const std::vector<std::string>& aliases() const { return aliases_; }
  void set_aliases(std::vector<std::string> aliases) { aliases_ = std::move(aliases); }
  bool hidden() const { return hidden_; }
  void set_hidden(bool hidden) { hidden_ = hidden; }
  // A non-empty version text gives this command a --version option (shorthand -v when
  // free), added when this command itself runs, and the version line.
  const std::string& version() const { return version_; }
  void set_version(std::string version) { version_ = std::move(version); }
  // Free-form notes for outside tools; the parser never reads them.
  std::map<std::string, std::string>& annotations() { return annotations_; }
  const std::map<std::string, std::string>& annotations() const { return annotations_; }

  // The action; a command without one is not runnable and shows its help instead.
  const Action& action() const { return action_; }
  void set_action(Action action) { action_ = std::move(action); }
  bool Runnable() const { return static_cast<bool>(action_); }
  // The hook run before the action of this command and of every descendant that has no
  // nearer hook of its own. Its error stops the run like an action's.
  void set_pre_run(Action hook) { pre_run_ = std::move(hook); }

  // The help function of this command, else of the nearest ancestor that has one, else
  // DefaultHelpFunction.
  HelpFunction help_function() const;
  void set_help_function(HelpFunction help) { help_function_ = std::move(help); }
  // Page texts of this command, else of the nearest ancestor that has them.
  const PageTexts& page_texts() const;
  void set_page_texts(PageTexts texts);
  // Writers for pages (out) and for usage after errors (err); inherited like the help
  // function; StandardOutput() and StandardError() when no command of the chain has them.
  // The writers must outlive the tree.
  void SetOutput(Writer& out, Writer& err);
  Writer& out() const;
  Writer& err() const;

  // --- Tree ---
  // The first word of the usage line.
  std::string Name() const;
  Command* parent() const { return parent_; }
  Command& Root();
  // Takes ownership and returns the added command. Sub-commands stay in name order.
  Command& AddCommand(std::unique_ptr<Command> child);
  std::vector<Command*> Commands() const;
  // Adds the built-in help command ("help [command]") unless already there; returns it.
  Command& AddHelpCommand();
  // The built-in help command of this command, or nullptr.
  Command* help_command() const { return help_command_; }

  // Names from the root down to this command joined by blanks ("vaultry secret").
  std::string CommandPath() const;
  // The parent's command path, a blank and the usage line; the root's usage line.
  std::string UseLine() const;
  // The name and the aliases joined by ", ".
  std::string NameAndAliases() const;
  // Not hidden, not its parent's help command, and runnable or with available
  // sub-commands.
  bool IsAvailableCommand() const;
  bool HasSubCommands() const { return !children_.empty(); }
  bool HasAvailableSubCommands() const;
  // Neither runnable nor hidden, and every sub-command is such a topic too.
  bool IsAdditionalHelpTopicCommand() const;
  bool HasHelpSubCommands() const;
  // Available sub-commands whose name is within edit distance 2 of `word` ignoring case,
  // or whose lower-cased name begins with the lower-cased word; in name order.
  std::vector<std::string> SuggestionsFor(std::string_view word) const;

  // --- Options ---
  // Options for this command alone.
  OptionSet& Options() { return OwnOptions(); }
  // Options of this command that its sub-commands inherit.
  OptionSet& PersistentOptions() { return InheritableOptions(); }
  // Adds a step that defines options of this command. The steps run in the order they
  // were added, once, the first time anything looks at this command's options (through
  // any member of this section, parsing or a page). A tree defines every command's
  // options, but one run looks at those of one command at most, and the host's metadata
  // request and the namespace's help page at those of the namespace command alone.
  void AddOptionDefiner(std::function<void(Command&)> define);
  // By name (or shorthand): this command's own options first, then the persistent
  // options of the ancestors, nearest first. nullptr when none.
  Option* FindOption(std::string_view name) const;
  Option* FindShorthand(char shorthand) const;
  // The options defined on this command (both kinds), in name order.
  std::vector<Option*> LocalOptions() const;
  // The ancestors' persistent options not shadowed by a nearer one of the same name, in
  // name order.
  std::vector<Option*> InheritedOptions() const;
  bool HasAvailableLocalOptions() const;
  bool HasAvailableInheritedOptions() const;
  // Marks an option of this command as required; the error "no such flag -<name>" when
  // this command defines none of that name.
  Error MarkRequired(std::string_view name);
  // Adds "-h, --help" ("help for <name>") to Options() unless an option named help is
  // found; the shorthand only when free.
  void AddHelpOption();
  // Adds "-v, --version" ("version for <name>") when version() is set and no option
  // named version is found; the shorthand only when free.
  void AddVersionOption();

  // --- Running ---
  // Runs a command line (the words after the program name) from this command, which
  // must be the root. See the top of this file.
  Error Execute(const std::vector<std::string>& args);
  // Shows this command's help through its help function with no arguments.
  void Help();

 private:
  struct Found;
  Found Find(const std::vector<std::string>& args);
  Command* FindChild(std::string_view word) const;
  std::vector<std::string> CommandWords(const std::vector<std::string>& args) const;
  std::vector<std::string> WithoutFirst(const std::vector<std::string>& args,
                                        std::string_view word) const;
  Error Run(const std::vector<std::string>& args, const std::vector<std::string>& all_args);
  Error ParseOptions(const std::vector<std::string>& args, std::vector<std::string>* words);
  Error CheckRequired() const;
  // The option sets, after running the pending definers.
  OptionSet& OwnOptions() const;
  OptionSet& InheritableOptions() const;
  void DefineOptions() const;

  std::string usage_line_;
  std::string short_;
  std::string long_;
  std::string example_;
  std::vector<std::string> aliases_;
  bool hidden_ = false;
  std::string version_;
  std::map<std::string, std::string> annotations_;
  Action action_;
  Action pre_run_;
  HelpFunction help_function_;
  std::unique_ptr<PageTexts> page_texts_;  // null: inherit
  Writer* out_ = nullptr;                  // null: inherit
  Writer* err_ = nullptr;                  // null: inherit
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;  // kept in name order
  Command* help_command_ = nullptr;
  // Looked at through OwnOptions and InheritableOptions only. Defining options on first
  // use changes them from const members, hence mutable.
  mutable OptionSet options_;
  mutable OptionSet persistent_options_;
  mutable std::vector<std::function<void(Command&)>> option_definers_;
  mutable bool defining_options_ = false;
};

// The parser's own help function: writes HelpPage(command) to command.out().
void DefaultHelpFunction(Command& command, const std::vector<std::string>& args);

}  // namespace vaultry::cli
