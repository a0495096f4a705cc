/*
 * Turns a command line into one run of one command in a tree. Execute makes sure a help command
 * exists where there are sub-commands, Find walks down the tree word by word, and Run parses what
 * remains, then shows help or a version, or checks the required options and calls the action.
 * Selection and parsing read the arguments separately, so WordPositions has to skip the option
 * values that ParseOptions will consume. The writers, the help function and the page texts come
 * from the nearest command upwards that has them. Options are defined lazily: looking them up
 * first runs the steps still waiting on that command.
 */
#include "cli/command.h"

#include <algorithm>
#include <optional>

#include "base/ascii.h"
#include "base/format.h"
#include "base/utf8.h"
#include "cli/edit_distance.h"
#include "cli/pages.h"

namespace vaultry::cli {
namespace {

// The parser's error texts. Callers recognise them by their beginnings, so they are
// fixed to the byte.
constexpr std::string_view kUnknownCommand = "unknown command %q for %q%s";
constexpr std::string_view kSuggestionsIntro = "\n\nDid you mean this?\n";
constexpr std::string_view kSuggestionLine = "\t%v\n";
constexpr std::string_view kUnknownFlag = "unknown flag: --%s";
constexpr std::string_view kUnknownShorthand = "unknown shorthand flag: %s in -%s";
constexpr std::string_view kNeedsArgument = "flag needs an argument: %s";
constexpr std::string_view kShorthandNeedsArgument = "flag needs an argument: %s in -%s";
constexpr std::string_view kBadSyntax = "bad flag syntax: %s";
constexpr std::string_view kRequiredMissing = "required flag(s) \"%s\" not set";
constexpr std::string_view kNoSuchFlag = "no such flag -%v";

// Commands within this edit distance of a mistyped word are suggested.
constexpr std::size_t kSuggestionDistance = 2;

std::string Join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += separator;
    joined += parts[i];
  }
  return joined;
}

// The high four bits give the first digit and the low four the second: 0x1f becomes "1f".
std::string Hex2(unsigned char byte) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

// A shorthand letter in single quotes, as error texts show it ('x', '\t', '\x01'). A
// byte above ASCII stands for the code point of the same value.
std::string QuoteLetter(char letter) {
  // Plain char may be signed, and a byte such as 0xE9 would then be negative and pass the "below
  // 0x20" test further down.
  const auto byte = static_cast<unsigned char>(letter);
  switch (letter) {
    case '\'':
      return "'\\''";
    case '\\':
      return "'\\\\'";
    case '\a':
      return "'\\a'";
    case '\b':
      return "'\\b'";
    case '\f':
      return "'\\f'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    case '\t':
      return "'\\t'";
    case '\v':
      return "'\\v'";
    default:
      break;
  }
  // The named escapes had to be handled first, since '\n' and its like are also below 0x20.
  if (byte < 0x20 || byte == 0x7F) return "'\\x" + Hex2(byte) + "'";
  if (byte < 0x80) return std::string("'") + letter + "'";
  // The C1 control characters and the soft hyphen do not show when printed, so they are escaped.
  if (byte < 0xA0 || byte == 0xAD) return "'\\u00" + Hex2(byte) + "'";
  // The remaining bytes become two bytes of UTF-8: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 =
  // 0xA9, which is "é".
  return std::string("'") + static_cast<char>(0xC0 | (byte >> 6)) +
         static_cast<char>(0x80 | (byte & 0x3F)) + "'";
}

// A word in backquotes when it can be written so, else in double quotes.
std::string BackquoteIfPossible(std::string_view word) {
  for (std::size_t i = 0; i < word.size();) {
    char32_t cp = 0;
    std::size_t length = DecodeUTF8(word.substr(i), &cp);
    // Nothing can be escaped between backquotes, so a backquote, a byte order mark, invalid UTF-8
    // or a control character other than tab calls for the double-quoted form.
    if (length == 0 || cp == U'`' || cp == 0xFEFF || (cp < 0x20 && cp != U'\t') || cp == 0x7F) {
      return Quote(word);
    }
    i += length;
  }
  return "`" + std::string(word) + "`";
}

// "[`a` `b`]": the words of an unknown help topic.
std::string HelpTopicList(const std::vector<std::string>& words) {
  std::vector<std::string> quoted;
  for (const std::string& word : words) quoted.push_back(BackquoteIfPossible(word));
  return "[" + Join(quoted, " ") + "]";
}

// Whether an option takes no value when the command selection meets it. The help option
// counts as a boolean even before the parser has added its own to the running command.
bool TakesNoValue(const Option* option, bool is_help) {
  return option != nullptr ? option->type() == OptionType::kBoolean : is_help;
}

// Positions of the words of `args` that are not options or option values, up to "--".
// A value is assumed to follow an option this command does not know, unless it is
// attached with "=".
std::vector<std::size_t> WordPositions(const Command& command,
                                       const std::vector<std::string>& args) {
  // Positions are returned rather than words, so that WithoutFirst can erase the very argument
  // that was matched and not an option value with the same text.
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') {
      // An empty argument or a lone "-" cannot name a sub-command, but ParseOptions still hands
      // both to the action as words.
      if (!arg.empty() && arg != "-") positions.push_back(i);
      continue;
    }
    if (arg[1] == '-') {
      if (arg.find('=') != std::string::npos) continue;
      const std::string_view name = std::string_view(arg).substr(2);
      // Steps over the next argument as the option's value. If there is none, the index merely
      // passes the end and the loop stops.
      if (!TakesNoValue(command.FindOption(name), name == "help")) ++i;
      continue;
    }
    // A group of shorthands: booleans, then possibly one that takes the rest of the
    // group, or the next argument when it is last.
    for (std::size_t j = 1; j < arg.size(); ++j) {
      // In "-vn 5 run", with v a boolean and n taking a value, n is last in its group, so "5" is
      // skipped and only position 2 is returned. In "-n5" the value lies inside the group and the
      // next argument is still looked at.
      if (TakesNoValue(command.FindShorthand(arg[j]), arg[j] == 'h')) {
        if (j + 1 < arg.size() && arg[j + 1] == '=') break;
        continue;
      }
      if (j + 1 == arg.size()) ++i;
      break;
    }
  }
  return positions;
}

// One object for the whole process, so that page_texts() can return a reference to it that stays
// valid.
const PageTexts& DefaultPageTexts() {
  static const PageTexts texts;
  return texts;
}

void SortByName(std::vector<Option*>& options) {
  std::stable_sort(options.begin(), options.end(),
                   [](const Option* a, const Option* b) { return a->name() < b->name(); });
}

}  // namespace

// What Find passes on to Execute and the help command. The command is set even beside an error: it
// is then the root that refused the word.
struct Command::Found {
  Command* command;
  std::vector<std::string> args;  // the command line without the words that selected it
  Error error;
};

Command::Command(std::string usage_line) : usage_line_(std::move(usage_line)) {}

HelpFunction Command::help_function() const {
  // The nearest command with a setting wins, so one made on the root covers the whole tree until a
  // command below has its own. page_texts(), out() and err() search in the same way.
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->help_function_) return c->help_function_;
  }
  return DefaultHelpFunction;
}

const PageTexts& Command::page_texts() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->page_texts_) return *c->page_texts_;
  }
  return DefaultPageTexts();
}

void Command::set_page_texts(PageTexts texts) {
  page_texts_ = std::make_unique<PageTexts>(std::move(texts));
}

// Only the addresses are kept, so both writers must outlive their use by this command and by those
// below that inherit them.
void Command::SetOutput(Writer& out, Writer& err) {
  out_ = &out;
  err_ = &err;
}

Writer& Command::out() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->out_ != nullptr) return *c->out_;
  }
  return StandardOutput();
}

Writer& Command::err() const {
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (c->err_ != nullptr) return *c->err_;
  }
  return StandardError();
}

namespace {

// The first word of a usage line: the command's name.
std::string_view NameOf(std::string_view usage_line) {
  // Without a space, find gives npos and the whole line is the name. The result points into the
  // usage line and must not outlive it or a change to it.
  return usage_line.substr(0, usage_line.find(' '));
}

}  // namespace

std::string Command::Name() const { return std::string(NameOf(usage_line_)); }

Command& Command::Root() {
  Command* c = this;
  while (c->parent_ != nullptr) c = c->parent_;
  return *c;
}

// The child must not be null. The returned reference survives later additions, because a growing
// vector moves the owning pointers and not the commands themselves.
Command& Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  children_.push_back(std::move(child));
  return *children_.back();
}

std::vector<Command*> Command::Commands() const {
  // Sorted on every call: a usage line, and so a name, may change after adding.
  // An insertion sort: stable, and for a command's few children quicker than a merge.
  std::vector<Command*> sorted;
  sorted.reserve(children_.size());
  for (const auto& child : children_) {
    const std::string_view name = NameOf(child->usage_line_);
    auto at = sorted.end();
    while (at != sorted.begin() && name < NameOf((*(at - 1))->usage_line_)) --at;
    // The search stops at the first name that is not greater, so children with equal names stay in
    // the order they were added.
    sorted.insert(at, child.get());
  }
  return sorted;
}

Command& Command::AddHelpCommand() {
  // Execute may run more than once on the same tree; a second call must not add a second help
  // command.
  if (help_command_ != nullptr) return *help_command_;
  auto help = std::make_unique<Command>("help [command]");
  help->set_short_description("Help about any command");
  help->set_long_description(
      "Help provides help for any command in the application.\nSimply type " + Name() +
      " help [path to command] for full details.");
  help->set_action([](Command& self, const std::vector<std::string>& args) {
    Command& root = self.Root();
    // Topics are resolved by the same walk as real command lines, from the root. An unknown first
    // word is therefore an error, while an unknown word after a sub-command is left over and that
    // sub-command's page is shown.
    Found found = root.Find(args);
    if (!found.error.ok() || found.command == nullptr) {
      // An unknown topic does not fail the run: the notice and the root's usage go to err(), and
      // the action returns an empty Error.
      self.err() << "Unknown help topic " << HelpTopicList(args) << "\n" << UsagePage(root);
      return Error();
    }
    // The topic's command does not pass through Run here, so its help option has to be added now
    // for the page to show it.
    found.command->AddHelpOption();
    found.command->Help();
    return Error();
  });
  help_command_ = &AddCommand(std::move(help));
  return *help_command_;
}

std::string Command::CommandPath() const {
  return parent_ == nullptr ? Name() : parent_->CommandPath() + " " + Name();
}

// Ancestors contribute only their names and this command its whole usage line: "add <name>" under
// "app remote" gives "app remote add <name>".
std::string Command::UseLine() const {
  return parent_ == nullptr ? usage_line_ : parent_->CommandPath() + " " + usage_line_;
}

std::string Command::NameAndAliases() const {
  std::vector<std::string> names{Name()};
  names.insert(names.end(), aliases_.begin(), aliases_.end());
  return Join(names, ", ");
}

bool Command::IsAvailableCommand() const {
  if (hidden_) return false;
  // The generated help command does not count as available, so a command whose only child it is
  // has no available sub-commands.
  if (parent_ != nullptr && parent_->help_command_ == this) return false;
  // This and HasAvailableSubCommands call each other down the tree: a command without an action is
  // available as soon as something below it is.
  return Runnable() || HasAvailableSubCommands();
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAvailableCommand(); });
}

bool Command::IsAdditionalHelpTopicCommand() const {
  if (Runnable() || hidden_) return false;
  // all_of is true for an empty list, so a visible command with neither action nor children is a
  // help topic, and one runnable or hidden descendant is enough to rule its ancestors out.
  return std::all_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAdditionalHelpTopicCommand(); });
}

bool Command::HasHelpSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& child) { return child->IsAdditionalHelpTopicCommand(); });
}

std::vector<std::string> Command::SuggestionsFor(std::string_view word) const {
  std::vector<std::string> suggestions;
  const std::string lower_word = AsciiLower(word);
  for (const Command* child : Commands()) {
    if (!child->IsAvailableCommand()) continue;
    const std::string name = child->Name();
    // The two tests catch different slips: "stauts" is within two edits of "status", while "st" is
    // four away and is found only as a prefix.
    const bool close = EditDistance(word, name, /*ignore_case=*/true) <= kSuggestionDistance;
    const bool prefix = AsciiLower(name).rfind(lower_word, 0) == 0;
    if (close || prefix) suggestions.push_back(name);
  }
  return suggestions;
}

void Command::AddOptionDefiner(std::function<void(Command&)> define) {
  option_definers_.push_back(std::move(define));
}

void Command::DefineOptions() const {
  // While a step runs, looking at the options shows those defined so far: the later steps
  // (which may change what the earlier ones defined) run after it, in order.
  if (defining_options_ || option_definers_.empty()) return;
  // Looking up an option inside a step comes back here through OwnOptions or InheritableOptions;
  // the flag ends that inner call at once instead of starting the later steps early.
  defining_options_ = true;
  // Resets the flag however the loop is left, an exception included, so that a later lookup can go
  // on with the steps that remain.
  struct Done {
    const Command* command;
    ~Done() { command->defining_options_ = false; }
  } done{this};
  while (!option_definers_.empty()) {
    // The step is moved out and erased before it runs, so it cannot run twice, and a step that
    // adds another to the list does not disturb the one being executed.
    std::function<void(Command&)> define = std::move(option_definers_.front());
    option_definers_.erase(option_definers_.begin());
    // Commands are only ever made as non-const objects, so the cast is sound.
    define(const_cast<Command&>(*this));
  }
}

// Const, yet it may run pending steps and hands out a set that can be changed: read-only questions
// about a command can be the first to need its options.
OptionSet& Command::OwnOptions() const {
  DefineOptions();
  return options_;
}

OptionSet& Command::InheritableOptions() const {
  DefineOptions();
  return persistent_options_;
}

Option* Command::FindOption(std::string_view name) const {
  if (Option* own = OwnOptions().Find(name)) return own;
  if (Option* own = InheritableOptions().Find(name)) return own;
  // From ancestors only the inheritable options count, so an option that a parent keeps for itself
  // is unknown here. The nearest definition of a name hides those further up.
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    if (Option* inherited = c->InheritableOptions().Find(name)) return inherited;
  }
  return nullptr;
}

Option* Command::FindShorthand(char shorthand) const {
  if (Option* own = OwnOptions().FindShorthand(shorthand)) return own;
  if (Option* own = InheritableOptions().FindShorthand(shorthand)) return own;
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    if (Option* inherited = c->InheritableOptions().FindShorthand(shorthand)) return inherited;
  }
  return nullptr;
}

std::vector<Option*> Command::LocalOptions() const {
  std::vector<Option*> local = OwnOptions().All();
  for (Option* option : InheritableOptions().All()) {
    // FindOption looks at the command's own set first, so an inheritable option of the same name
    // could not be reached and is left out of the list too.
    if (OwnOptions().Find(option->name()) == nullptr) local.push_back(option);
  }
  SortByName(local);
  return local;
}

std::vector<Option*> Command::InheritedOptions() const {
  std::vector<Option*> inherited;
  auto shadowed = [&](const std::string& name) {
    if (OwnOptions().Find(name) != nullptr || InheritableOptions().Find(name) != nullptr)
      return true;
    return std::any_of(inherited.begin(), inherited.end(),
                       [&](const Option* o) { return o->name() == name; });
  };
  // Going upwards from the parent lets the nearest definition enter first; when the parent and the
  // root both define "config", the root's is dropped, in agreement with FindOption.
  for (const Command* c = parent_; c != nullptr; c = c->parent_) {
    for (Option* option : c->InheritableOptions().All()) {
      if (!shadowed(option->name())) inherited.push_back(option);
    }
  }
  SortByName(inherited);
  return inherited;
}

bool Command::HasAvailableLocalOptions() const {
  const std::vector<Option*> local = LocalOptions();
  return std::any_of(local.begin(), local.end(), [](const Option* o) { return !o->hidden(); });
}

bool Command::HasAvailableInheritedOptions() const {
  const std::vector<Option*> inherited = InheritedOptions();
  return std::any_of(inherited.begin(), inherited.end(),
                     [](const Option* o) { return !o->hidden(); });
}

Error Command::MarkRequired(std::string_view name) {
  // Only options defined on this command can be marked. For an inherited name the error is
  // returned, as marking it would change the option for other commands that share it.
  Option* option = OwnOptions().Find(name);
  if (option == nullptr) option = InheritableOptions().Find(name);
  if (option == nullptr) return Error(Format(kNoSuchFlag, name));
  option->set_required(true);
  return Error();
}

void Command::AddHelpOption() {
  // A "help" option that is defined here or inherited is kept as it is, which also makes repeated
  // calls harmless. The letter 'h' is claimed only when no reachable option uses it.
  if (FindOption("help") != nullptr) return;
  const std::string name = Name();
  OwnOptions().AddBoolean("help", FindShorthand('h') == nullptr ? 'h' : '\0', false,
                          "help for " + (name.empty() ? std::string("this command") : name));
}

void Command::AddVersionOption() {
  // Without a version text there is no such option, and "--version" is then an unknown flag unless
  // the program defines it.
  if (version_.empty() || FindOption("version") != nullptr) return;
  const std::string name = Name();
  OwnOptions().AddBoolean("version", FindShorthand('v') == nullptr ? 'v' : '\0', false,
                          "version for " + (name.empty() ? std::string("this command") : name));
}

Command* Command::FindChild(std::string_view word) const {
  // Children are tried in the order they were added, name and aliases together, so an earlier
  // child's alias wins over a later child's name. Case matters here, unlike in SuggestionsFor.
  for (const auto& child : children_) {
    if (child->Name() == word) return child.get();
    const auto& aliases = child->aliases_;
    if (std::find(aliases.begin(), aliases.end(), word) != aliases.end()) return child.get();
  }
  return nullptr;
}

std::vector<std::string> Command::CommandWords(const std::vector<std::string>& args) const {
  std::vector<std::string> words;
  for (std::size_t position : WordPositions(*this, args)) words.push_back(args[position]);
  return words;
}

std::vector<std::string> Command::WithoutFirst(const std::vector<std::string>& args,
                                               std::string_view word) const {
  std::vector<std::string> rest = args;
  // With "-o add add", where -o takes a value, the first "add" is not among the positions, so the
  // second one is removed.
  for (std::size_t position : WordPositions(*this, args)) {
    if (args[position] == word) {
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(position));
      break;
    }
  }
  return rest;
}

Command::Found Command::Find(const std::vector<std::string>& args) {
  Command* command = this;
  std::vector<std::string> rest = args;
  // Each round removes one word, so the loop ends. With "--verbose remote add x" and a boolean
  // --verbose, "remote" and then "add" select a command and "--verbose x" is left for it. Options
  // stay in place, because the selected command parses them all.
  while (true) {
    // The words are worked out anew for each command, since a sub-command may know options its
    // parent does not and so tell their values from words.
    std::vector<std::string> words = command->CommandWords(rest);
    if (words.empty()) break;
    Command* child = command->FindChild(words.front());
    if (child == nullptr) break;
    rest = command->WithoutFirst(rest, words.front());
    command = child;
  }
  // Only the root rejects a word that names none of its sub-commands; below it, words
  // are left to the command.
  if (command->parent_ == nullptr && command->HasSubCommands()) {
    std::vector<std::string> words = command->CommandWords(rest);
    if (!words.empty()) {
      std::string suggestion_text;
      std::vector<std::string> suggestions = command->SuggestionsFor(words.front());
      if (!suggestions.empty()) {
        // The list fills the last placeholder of the error text, or leaves it empty when nothing
        // is similar. It keeps the order by name that Commands() gives.
        suggestion_text = kSuggestionsIntro;
        for (const std::string& name : suggestions)
          suggestion_text += Format(kSuggestionLine, name);
      }
      return {
          command, rest,
          Error(Format(kUnknownCommand, words.front(), command->CommandPath(), suggestion_text))};
    }
  }
  return {command, rest, Error()};
}

Error Command::ParseOptions(const std::vector<std::string>& args, std::vector<std::string>* words) {
  for (std::size_t i = 0; i < args.size();) {
    const std::string& arg = args[i++];
    if (arg.size() < 2 || arg[0] != '-') {
      words->push_back(arg);
      continue;
    }
    if (arg == "--") {
      // The index is already past "--", so the marker itself is dropped and everything after it
      // becomes a word, even where it starts with "-".
      words->insert(words->end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (arg[1] == '-') {
      std::string_view name = std::string_view(arg).substr(2);
      // The bare "--" was handled above, so the name has at least one character to look at. This
      // refuses "---x" and "--=x".
      if (name[0] == '-' || name[0] == '=') return Error(Format(kBadSyntax, arg));
      std::size_t equals = name.find('=');
      std::optional<std::string_view> attached;
      if (equals != std::string_view::npos) {
        // Only the first "=" separates: "--set=a=b" gives the value "a=b". With "--set=" the value
        // is empty but present, so the next argument is not taken in its place.
        attached = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
      Option* option = FindOption(name);
      if (option == nullptr) return Error(Format(kUnknownFlag, name));
      std::string value;
      if (attached) {
        value = std::string(*attached);
      } else if (option->type() == OptionType::kBoolean) {
        // A boolean leaves the next argument alone: "--force no" sets it to "true" and keeps "no"
        // as a word, so another value has to be attached with "=".
        value = "true";
      } else if (i < args.size()) {
        // The next argument is taken whatever it looks like, even "--" or another option;
        // WordPositions skips it just as blindly.
        value = args[i++];
      } else {
        return Error(Format(kNeedsArgument, arg));
      }
      // Values are stored as they are met, so when a later argument fails, the options before it
      // have already been set.
      if (Error error = option->Set(value); !error.ok()) return error;
      continue;
    }
    std::string_view group = std::string_view(arg).substr(1);
    // With a a boolean and b taking a value, "-abc5" first sets a to "true" and leaves "bc5", then
    // gives b the value "c5" and ends the group.
    while (!group.empty()) {
      const char letter = group[0];
      Option* option = FindShorthand(letter);
      if (option == nullptr) {
        return Error(Format(kUnknownShorthand, QuoteLetter(letter), group));
      }
      std::string value;
      std::string_view rest = group.substr(1);
      if (group.size() > 2 && group[1] == '=') {
        value = std::string(group.substr(2));
        rest = {};
      } else if (option->type() == OptionType::kBoolean) {
        value = "true";
      } else if (group.size() > 1) {
        value = std::string(group.substr(1));
        rest = {};
      } else if (i < args.size()) {
        value = args[i++];
      } else {
        return Error(Format(kShorthandNeedsArgument, QuoteLetter(letter), group));
      }
      if (Error error = option->Set(value); !error.ok()) return error;
      group = rest;
    }
  }
  return Error();
}

Error Command::CheckRequired() const {
  std::vector<Option*> all = LocalOptions();
  for (Option* option : InheritedOptions()) all.push_back(option);
  // Sorting the two lists together makes the error name the missing options alphabetically,
  // wherever they were defined.
  SortByName(all);
  std::vector<std::string> missing;
  for (const Option* option : all) {
    if (option->required() && !option->changed()) missing.push_back(option->name());
  }
  if (missing.empty()) return Error();
  // The template supplies the outer quotes and the separator the inner ones, so a and b appear as
  // "a", "b".
  return Error(Format(kRequiredMissing, Join(missing, "\", \"")));
}

Error Command::Run(const std::vector<std::string>& args, const std::vector<std::string>& all_args) {
  // Both options must exist before parsing, or "--help" and "--version" would be refused as
  // unknown flags.
  AddHelpOption();
  AddVersionOption();
  // Puts the usage page on err() and passes the error on without printing its text, which is left
  // to the caller.
  auto fail = [this](Error error) {
    err() << UsagePage(*this) << "\n";
    return error;
  };

  std::vector<std::string> words;
  if (Error error = ParseOptions(args, &words); !error.ok()) return fail(error);
  // Help comes before the version, the pre-run step and the required options, so it can be asked
  // for on an incomplete command line, but not on one that fails to parse.
  const Option* help = FindOption("help");
  if (help != nullptr && help->boolean()) {
    help_function()(*this, all_args);
    return Error();
  }
  if (!version_.empty()) {
    const Option* version = FindOption("version");
    if (version != nullptr && version->boolean()) {
      out() << VersionLine(*this);
      return Error();
    }
  }
  if (!Runnable()) {
    help_function()(*this, all_args);
    return Error();
  }
  // Only the nearest pre-run function is called, and it receives the running command rather than
  // the one it was set on. It runs before the required options are checked, so it cannot count on
  // their being set.
  for (const Command* c = this; c != nullptr; c = c->parent_) {
    if (!c->pre_run_) continue;
    if (Error error = c->pre_run_(*this, words); !error.ok()) return fail(error);
    break;
  }
  if (Error error = CheckRequired(); !error.ok()) return fail(error);
  if (Error error = action_(*this, words); !error.ok()) return fail(error);
  return Error();
}

Error Command::Execute(const std::vector<std::string>& args) {
  // This has to come before Find, which would otherwise reject "help" as an unknown command. A
  // program without sub-commands gets none, and "help" is an ordinary word to it.
  if (HasSubCommands()) AddHelpCommand();
  Found found = Find(args);
  // A word the root refuses is reported without a usage page, unlike the failures inside Run.
  if (!found.error.ok()) return found.error;
  return found.command->Run(found.args, args);
}

void Command::Help() { help_function()(*this, {}); }

void DefaultHelpFunction(Command& command, const std::vector<std::string>& /*args*/) {
  // The page is all the run prints: straight to the file, without a stdio buffer.
  command.out().WriteAtOnce(HelpPage(command));
}

}  // namespace vaultry::cli
