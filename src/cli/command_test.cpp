/*
 * Runs whole command lines through one small, fixed command tree and compares three results: the
 * returned error, the text in the two writers, and a log of hook, action and help calls. The
 * tree's callbacks append to that log in the order they fire, so one comparison shows which
 * command ran, with which words, and what was skipped. Parsed values stay in the options after a
 * run, so table-driven cases build a new tree for each command line. The expected pages are
 * written out in full, which ties these tests to the exact column widths and name order of the
 * page writer. The last tests look at the tree itself and at options that are defined on first
 * use.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vaultry::cli {
namespace {

using Args = std::vector<std::string>;

// Writes the words between brackets, so an empty list shows as "[]". The blank goes in only once
// there is text before it, so {"x", "y,z"} becomes "[x y,z]" while a leading empty word leaves no
// trace.
std::string Joined(const Args& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return "[" + joined + "]";
}

// A namespace command "vaultry" (alias vy, version 1.2.3, global options output,
// jmes-query and quiet, no action) with the sub-commands all-secrets, config (alias
// cfg), secret, secrets and a hidden secret-hidden. The hook and the actions record what
// ran in `events`.
struct Tree {
  // The callbacks capture this, and the tree holds the addresses of out, err, output and query, so
  // a Tree has to stay where it was constructed.
  Tree() {
    root = std::make_unique<Command>("vaultry [command] [options]");
    root->set_aliases({"vy"});
    root->set_short_description("Manage things");
    root->set_long_description("Manage things.");
    root->set_version("1.2.3");
    root->SetOutput(out, err);
    PageTexts texts;
    texts.header = [](std::string_view id) {
      // Built on the first call and shared by all trees. at() throws for an ID outside the map, so
      // a page that asks for a different header cannot pass unnoticed.
      static const std::map<std::string_view, std::string> kHeaders = {
          {"name-header-help-menu", "NAME"},
          {"usage-header-help-menu", "USAGE"},
          {"aliases-header-help-menu", "ALIASES"},
          {"commands-header-help-menu", "COMMANDS"},
          {"options-header-help-menu", "OPTIONS"},
          {"global-options-header-help-menu", "GLOBAL OPTIONS"},
      };
      return kHeaders.at(id);
    };
    // The path has to become a std::string first, because a string_view cannot be joined to a
    // literal with +.
    texts.final_usage_line = [](std::string_view path) {
      return "Use \"tarvex " + std::string(path) +
             " service-command --help\" for more information about a command.";
    };
    texts.host_program = "tarvex";
    root->set_page_texts(texts);
    // Parsed text lands directly in output and query. When no --output is given, the cases below
    // expect output to hold the default "table". '\0' stands for no shorthand, which is why the
    // pages leave that column blank.
    root->PersistentOptions().AddText("output", '\0', "table", "Output format", &output);
    root->PersistentOptions().AddText("jmes-query", 'j', "", "Query", &query);
    root->PersistentOptions().AddBoolean("quiet", 'q', false, "Quiet");
    // The hook logs before it returns, so even a failing hook leaves its entry. hook_error is read
    // at call time, which lets a test set it after the tree is built.
    root->set_pre_run([this](Command& command, const Args& words) {
      events.push_back("hook " + command.Name() + " " + Joined(words));
      return hook_error;
    });

    // The tree owns its commands through unique_ptr, so this address stays good while later Add
    // calls insert siblings around it.
    secret = &Add("secret --secret-type SECRET-TYPE --id ID", "Get a secret");
    // Differs from the short text by its full stop, which makes visible that the command's own
    // page prints the long text and the parent's command list prints the short one.
    secret->set_long_description("Get a secret.");
    secret->Options().AddText("secret-type", 't', "", "The secret type");
    secret->Options().AddText("id", '\0', "", "The ID");
    secret->Options().AddInteger("limit", 'l', 0, "Limit");
    secret->Options().AddTextList("groups", '\0', {}, "Groups");
    secret->Options().AddBoolean("force", 'f', false, "Force");
    // The options have to be defined before they can be marked. The marks are set in the order
    // secret-type, id, yet the error for missing options names id first.
    EXPECT_TRUE(secret->MarkRequired("secret-type").ok());
    EXPECT_TRUE(secret->MarkRequired("id").ok());
    // These are added out of name order, so the sorted lists expected further down come from
    // AddCommand and not from the calls here.
    Add("secrets", "List secrets");
    Add("all-secrets", "List all");
    Add("config", "Show config").set_aliases({"cfg"});
    Add("secret-hidden", "Hidden").set_hidden(true);
  }

  // Gives the command an action that logs its name and words and then returns action_error as it
  // stands at that moment. The returned reference lets the caller go on to set aliases or hide the
  // command.
  Command& Add(const std::string& usage, const std::string& short_description) {
    auto command = std::make_unique<Command>(usage);
    command->set_short_description(short_description);
    command->set_action([this](Command& self, const Args& words) {
      events.push_back("run " + self.Name() + " " + Joined(words));
      return action_error;
    });
    return root->AddCommand(std::move(command));
  }

  // Set on the root only, and sub-commands inherit it. From then on a help request adds a log
  // entry in place of a page, so out stays empty.
  void RecordHelp() {
    root->set_help_function([this](Command& command, const Args& args) {
      events.push_back("help " + command.Name() + " " + Joined(args));
    });
  }

  // Renders an option's value as text, whatever its type. The lookup starts at secret and goes on
  // to the root's persistent options, so "quiet" works as well as "limit"; the name must be one of
  // these. Inside Tree this method hides the class of the same name, hence cli::Option.
  std::string Option(const std::string& name) const {
    const cli::Option* option = secret->FindOption(name);
    switch (option->type()) {
      case OptionType::kText:
        return option->text();
      case OptionType::kBoolean:
        return option->boolean() ? "true" : "false";
      case OptionType::kInteger:
        return std::to_string(option->integer());
      case OptionType::kTextList:
        return Joined(option->text_list());
    }
    return "";
  }

  std::unique_ptr<Command> root;
  // Owned by root, so it is valid only as long as root is.
  Command* secret;
  StringWriter out;
  StringWriter err;
  std::vector<std::string> events;
  std::string output;
  std::string query;
  // Both errors start out as success. A test that wants a failure assigns one before it calls
  // Execute.
  Error hook_error;
  Error action_error;
};

// The usage page of secret in the tree above, once the parser has given it its help
// option.
constexpr char kSecretUsage[] =
    "NAME:\n"
    "  secret - Get a secret.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry secret --secret-type SECRET-TYPE --id ID\n"
    "\n"
    "OPTIONS:\n"
    "  -f, --force                Force\n"
    "      --groups strings       Groups\n"
    "  -h, --help                 help for secret\n"
    "      --id string            The ID\n"
    "  -l, --limit int            Limit\n"
    "  -t, --secret-type string   The secret type\n"
    "\n"
    "GLOBAL OPTIONS:\n"
    "  -j, --jmes-query string   Query\n"
    "      --output string       Output format (default \"table\")\n"
    "  -q, --quiet               Quiet\n";

// The namespace page of the tree above, in pieces: the parser adds the help and version
// options only to the command that runs.
constexpr char kRootUsageHead[] =
    "NAME:\n"
    "  vaultry - Manage things.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry [command] [options]\n"
    "\n"
    "ALIASES:\n"
    "  vaultry, vy\n"
    "\n"
    "COMMANDS:\n"
    "  all-secrets     List all\n"
    "  config, cfg     Show config\n"
    "  secret          Get a secret\n"
    "  secrets         List secrets\n"
    "\n"
    "OPTIONS:\n";
// Kept apart because it is on the root page only in some runs. Options are listed by name, so this
// line comes before jmes-query and the version line after quiet.
constexpr char kRootHelpOption[] = "  -h, --help                help for vaultry\n";
// On the root's own page the persistent options stand under OPTIONS, since the root has no
// ancestor to inherit from. "--jmes-query string" is the widest entry and sets the column, so the
// padding is the same with or without the help and version lines.
constexpr char kRootGlobalOptions[] =
    "  -j, --jmes-query string   Query\n"
    "      --output string       Output format (default \"table\")\n"
    "  -q, --quiet               Quiet\n";
constexpr char kRootVersionOption[] = "  -v, --version             version for vaultry\n";
constexpr char kRootUsageTail[] =
    "\n"
    "Use \"tarvex vaultry service-command --help\" for more information about a command.\n";

TEST(Execute, SelectsCommandAndParsesOptionForms) {
  struct Case {
    Args args;
    // In "a 7 0 [] false(0) false  table []" the two blanks before table surround an empty query.
    // A want that begins with two blanks has both an empty type and an empty ID, which still count
    // as set for the required check.
    std::string want;  // type id limit groups force(changed) quiet query output words
  };
  // In a shorthand cluster the first option that needs a value takes the rest: "-qfta=b" sets q
  // and f and gives t the text "a=b", while in "-t=a" the "=" right after the letter is dropped.
  // With nothing left, the next word is the value, so in "-qj secrets secret" the query is secrets
  // and the command is secret. A repeated --limit keeps the last value, but --groups collects:
  // x,"y,z" and then w make three entries.
  const Case cases[] = {
      {{"secret", "--secret-type", "a", "--id", "7"}, "a 7 0 [] false(0) false  table []"},
      {{"secret", "--secret-type=a", "--id=7"}, "a 7 0 [] false(0) false  table []"},
      {{"secret", "--id=", "--secret-type", ""}, "  0 [] false(0) false  table []"},
      {{"secret", "-t", "a", "--id", "-x"}, "a -x 0 [] false(0) false  table []"},
      {{"secret", "-ta", "--id", "1"}, "a 1 0 [] false(0) false  table []"},
      {{"secret", "-t=a", "--id", "1"}, "a 1 0 [] false(0) false  table []"},
      {{"secret", "-qfta=b", "--id", "1"}, "a=b 1 0 [] true(1) true  table []"},
      {{"secret", "-qj", "expr", "-t", "a", "--id", "1"}, "a 1 0 [] false(0) true expr table []"},
      {{"secret", "-j=expr", "-t", "a", "--id", "1"}, "a 1 0 [] false(0) false expr table []"},
      {{"secret", "-jexpr", "-t", "a", "--id", "1"}, "a 1 0 [] false(0) false expr table []"},
      {{"secret", "-t", "a", "--id", "1", "-l", "0x10", "--limit=-3"},
       "a 1 -3 [] false(0) false  table []"},
      {{"secret", "-t", "a", "--id", "1", "--groups", "x,\"y,z\"", "--groups=w"},
       "a 1 0 [x y,z w] false(0) false  table []"},
      {{"secret", "-t", "a", "--id", "1", "--force"}, "a 1 0 [] true(1) false  table []"},
      {{"secret", "-t", "a", "--id", "1", "--force=false"}, "a 1 0 [] false(1) false  table []"},
      {{"secret", "-t", "a", "--id", "1", "-f=0"}, "a 1 0 [] false(1) false  table []"},
      {{"secret", "-t", "a", "--id", "1", "--quiet=true"}, "a 1 0 [] false(0) true  table []"},
      // Words that are not options stay with the action; "--" ends the options.
      {{"secret", "foo", "-t", "a", "--id", "1", "-", "bar"},
       "a 1 0 [] false(0) false  table [foo - bar]"},
      {{"secret", "-t", "a", "--id", "1", "--", "-q", "--id", "x"},
       "a 1 0 [] false(0) false  table [-q --id x]"},
      // Options may come before the command word; their values are not command words.
      {{"-q", "secret", "-t", "a", "--id", "1"}, "a 1 0 [] false(0) true  table []"},
      {{"--output", "json", "secret", "-t", "a", "--id", "1"}, "a 1 0 [] false(0) false  json []"},
      {{"-j", "secret", "secret", "-t", "a", "--id", "1"},
       "a 1 0 [] false(0) false secret table []"},
      {{"-qj", "secrets", "secret", "-t", "a", "--id", "1"},
       "a 1 0 [] false(0) true secrets table []"},
      {{"--output=json", "secret", "-t", "a", "--id", "1"}, "a 1 0 [] false(0) false  json []"},
  };
  for (const Case& c : cases) {
    Tree tree;
    Error error = tree.root->Execute(c.args);
    ASSERT_TRUE(error.ok()) << Joined(c.args) << ": " << error.message();
    // The changed mark tells "--force=false", shown as false(1), from an option that was not
    // given, shown as false(0).
    const cli::Option* force = tree.secret->FindOption("force");
    std::string got = tree.Option("secret-type") + " " + tree.Option("id") + " " +
                      tree.Option("limit") + " " + tree.Option("groups") + " " +
                      tree.Option("force") + "(" + (force->changed() ? "1" : "0") + ") " +
                      tree.Option("quiet") + " " + tree.query + " " + tree.output + " ";
    // Has to stop the test on failure, because events[1] is read next. The two entries are the
    // hook and the action.
    ASSERT_EQ(2u, tree.events.size()) << Joined(c.args);
    // Cuts the fixed prefix, so "run secret [foo - bar]" leaves "[foo - bar]".
    got += tree.events[1].substr(std::string("run secret ").size());
    EXPECT_EQ(c.want, got) << Joined(c.args);
    EXPECT_EQ("", tree.err.str());
  }
}

TEST(Execute, SelectsByAliasAndRunsHookFirst) {
  Tree tree;
  ASSERT_TRUE(tree.root->Execute({"cfg", "x", "--quiet"}).ok());
  // The log shows the real name although the alias was typed, and neither the command word nor the
  // option is among the words. The outer parentheses keep the macro from splitting its argument at
  // the comma inside the braces.
  EXPECT_EQ((Args{"hook config [x]", "run config [x]"}), tree.events);
  EXPECT_EQ("", tree.out.str());

  // The nearest hook wins; the namespace hook does not run for a command that has one.
  Tree nested;
  // Index 1 in name order, after all-secrets.
  Command* config = nested.root->Commands()[1];
  config->set_pre_run([&](Command& command, const Args&) {
    nested.events.push_back("own hook " + command.Name());
    return Error();
  });
  ASSERT_TRUE(nested.root->Execute({"config"}).ok());
  EXPECT_EQ((Args{"own hook config", "run config []"}), nested.events);
}

TEST(Execute, UnknownCommandSuggestsAndPrintsNothing) {
  struct Case {
    Args args;
    std::string want;
  };
  // "secrte" is two edits from both secret and secrets. "SEC" is too far from either but is a
  // prefix of both once lower-cased; all-secrets only contains it, so it is left out. "Secret"
  // shows that selecting a command respects case while suggesting ignores it. "hlep" is within two
  // edits of help and "cf" within one of the alias cfg, yet neither brings a suggestion.
  const Case cases[] = {
      {{"secrte"},
       "unknown command \"secrte\" for \"vaultry\"\n\nDid you mean this?\n\tsecret\n\tsecrets\n"},
      {{"Secret", "--id", "1"},
       "unknown command \"Secret\" for \"vaultry\"\n\nDid you mean this?\n\tsecret\n\tsecrets\n"},
      {{"SEC"},
       "unknown command \"SEC\" for \"vaultry\"\n\nDid you mean this?\n\tsecret\n\tsecrets\n"},
      {{"-q", "confi"},
       "unknown command \"confi\" for \"vaultry\"\n\nDid you mean this?\n\tconfig\n"},
      // Hidden commands and the help command are never suggested; aliases are not matched.
      {{"secret-hid"}, "unknown command \"secret-hid\" for \"vaultry\""},
      {{"hlep"}, "unknown command \"hlep\" for \"vaultry\""},
      {{"cf"}, "unknown command \"cf\" for \"vaultry\""},
      {{"sendmetadata"}, "unknown command \"sendmetadata\" for \"vaultry\""},
      {{"SendMetadata", "x"}, "unknown command \"SendMetadata\" for \"vaultry\""},
  };
  for (const Case& c : cases) {
    Tree tree;
    Error error = tree.root->Execute(c.args);
    EXPECT_EQ(c.want, error.message()) << Joined(c.args);
    EXPECT_EQ("", tree.out.str());
    EXPECT_EQ("", tree.err.str());
    // Selection fails before any command is chosen, so not even the hook runs.
    EXPECT_TRUE(tree.events.empty());
  }
}

TEST(Execute, ParserErrorsPrintUsageOnce) {
  struct Case {
    Args args;
    std::string want;
  };
  // A shorthand error quotes the cluster from the failing letter on: "-qt" is reported as -t
  // because q was already taken, and "-q=" as -= because the "=" is then read as a letter of its
  // own. The version option is unknown here since only the root has a version text.
  const Case cases[] = {
      {{"secret", "--secret-type", "a", "--id"}, "flag needs an argument: --id"},
      {{"secret", "--id", "1", "-t"}, "flag needs an argument: 't' in -t"},
      {{"secret", "--id", "1", "-qt"}, "flag needs an argument: 't' in -t"},
      {{"secret", "--colour"}, "unknown flag: --colour"},
      {{"secret", "--colour=red", "--id", "1"}, "unknown flag: --colour"},
      {{"secret", "-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"secret", "-xq"}, "unknown shorthand flag: 'x' in -xq"},
      {{"secret", "-q="}, "unknown shorthand flag: '=' in -="},
      {{"secret", "--version"}, "unknown flag: --version"},
      {{"secret", "-v"}, "unknown shorthand flag: 'v' in -v"},
      {{"secret", "--=x"}, "bad flag syntax: --=x"},
      {{"secret", "---id"}, "bad flag syntax: ---id"},
      {{"secret", "--limit", "ten"},
       "invalid argument \"ten\" for \"-l, --limit\" flag: parsing \"ten\": invalid syntax"},
      {{"secret", "--force=maybe"},
       "invalid argument \"maybe\" for \"-f, --force\" flag: parsing \"maybe\": invalid syntax"},
  };
  for (const Case& c : cases) {
    Tree tree;
    Error error = tree.root->Execute(c.args);
    EXPECT_EQ(c.want, error.message()) << Joined(c.args);
    // The expected page already lists --help, so the help option has to be added before parsing
    // can fail.
    EXPECT_EQ(std::string(kSecretUsage) + "\n", tree.err.str()) << Joined(c.args);
    EXPECT_EQ("", tree.out.str());
    // The hook comes after parsing, so a command line that does not parse leaves no entry.
    EXPECT_TRUE(tree.events.empty()) << Joined(c.args);
  }
}

TEST(Execute, RequiredOptionsAreCheckedAfterTheHook) {
  Tree tree;
  Error error = tree.root->Execute({"secret", "w"});
  EXPECT_EQ("required flag(s) \"id\", \"secret-type\" not set", error.message());
  // The hook has already run with the words when the missing options are noticed; the action has
  // not.
  EXPECT_EQ(Args{"hook secret [w]"}, tree.events);
  EXPECT_EQ(std::string(kSecretUsage) + "\n", tree.err.str());

  Tree one;
  EXPECT_EQ("required flag(s) \"secret-type\" not set",
            one.root->Execute({"secret", "--id", "1"}).message());

  // A value set by code carries the mark, so it satisfies the check, and a value on the
  // command line replaces it. Hidden options are not listed but still parse.
  Tree preset;
  cli::Option* type = preset.secret->FindOption("secret-type");
  type->set_hidden(true);
  ASSERT_TRUE(type->Set("preset").ok());
  ASSERT_TRUE(preset.root->Execute({"secret", "--id", "1"}).ok());
  // The pointer was taken before Execute added the help option to the same command, so an option
  // must keep its address when its set grows.
  EXPECT_EQ("preset", type->text());
  Tree replaced;
  // Options belong to their tree, so the pointer has to be fetched again from the new one.
  type = replaced.secret->FindOption("secret-type");
  ASSERT_TRUE(type->Set("preset").ok());
  ASSERT_TRUE(replaced.root->Execute({"secret", "--id", "1", "--secret-type", "mine"}).ok());
  EXPECT_EQ("mine", type->text());

  EXPECT_EQ("no such flag -nothing", tree.secret->MarkRequired("nothing").message());
}

TEST(Execute, HookAndActionErrorsPrintUsage) {
  Tree tree;
  tree.hook_error = Error("hook failed");
  EXPECT_EQ("hook failed", tree.root->Execute({"secret", "-t", "a", "--id", "1"}).message());
  // With the hook's error the run ends there: no "run secret" entry follows.
  EXPECT_EQ(Args{"hook secret []"}, tree.events);
  EXPECT_EQ(std::string(kSecretUsage) + "\n", tree.err.str());

  Tree failing;
  failing.action_error = Error("action failed");
  EXPECT_EQ("action failed", failing.root->Execute({"secret", "-t", "a", "--id", "1"}).message());
  EXPECT_EQ((Args{"hook secret []", "run secret []"}), failing.events);
  EXPECT_EQ(std::string(kSecretUsage) + "\n", failing.err.str());
  EXPECT_EQ("", failing.out.str());
}

TEST(Execute, HelpIsRequestedWithTheWholeArgumentList) {
  struct Case {
    Args args;
    std::string want;
  };
  // The list passed on still holds the command word and the options, unlike the words an action
  // gets. "--" also ends the search for a command, so in {"--", "secret"} the root stays selected
  // and, having no action, shows its help.
  const Case cases[] = {
      {{"secret", "-t", "a", "-h"}, "help secret [secret -t a -h]"},
      {{"secret", "--help", "foo"}, "help secret [secret --help foo]"},
      {{"secret", "-qh"}, "help secret [secret -qh]"},
      // Help comes before the required check and before the version.
      {{"secret", "--id", "1", "--help=true"}, "help secret [secret --id 1 --help=true]"},
      {{"-h", "--version"}, "help vaultry [-h --version]"},
      {{"-h", "--output", "x"}, "help vaultry [-h --output x]"},
      // A command without action shows its help.
      {{}, "help vaultry []"},
      {{"-q"}, "help vaultry [-q]"},
      {{"--", "secret"}, "help vaultry [-- secret]"},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.RecordHelp();
    EXPECT_TRUE(tree.root->Execute(c.args).ok()) << Joined(c.args);
    // A single entry also proves that the hook does not run for a help request, whether it comes
    // from the option or from a missing action.
    EXPECT_EQ(Args{c.want}, tree.events) << Joined(c.args);
    EXPECT_EQ("", tree.out.str());
    EXPECT_EQ("", tree.err.str());
  }
}

TEST(Execute, HelpPagesGoToStandardOutput) {
  Tree secret;
  ASSERT_TRUE(secret.root->Execute({"secret", "-h"}).ok());
  // The page alone, without the extra line break that follows it after an error.
  EXPECT_EQ(kSecretUsage, secret.out.str());
  EXPECT_EQ("", secret.err.str());

  // The version option appears only on the page of the namespace command when it runs.
  Tree root;
  ASSERT_TRUE(root.root->Execute({"--help"}).ok());
  // The pieces go together in name order: help, the three global options, version.
  EXPECT_EQ(std::string(kRootUsageHead) + kRootHelpOption + kRootGlobalOptions +
                kRootVersionOption + kRootUsageTail,
            root.out.str());
  EXPECT_EQ("", root.err.str());
}

TEST(Execute, VersionLineOnlyOnTheNamespaceCommand) {
  for (const Args& args : {Args{"--version"}, Args{"-v"}, Args{"-qv"}, Args{"--version=true"}}) {
    Tree tree;
    EXPECT_TRUE(tree.root->Execute(args).ok()) << Joined(args);
    // Host program, command path and version text, ended by one line break.
    EXPECT_EQ("tarvex vaultry version 1.2.3\n", tree.out.str());
    EXPECT_EQ("", tree.err.str());
    EXPECT_TRUE(tree.events.empty());
  }
  Tree off;
  off.RecordHelp();
  // The value counts, not the presence of the option: false lets the run go on to the next step,
  // where the root without an action asks for help.
  EXPECT_TRUE(off.root->Execute({"--version=false"}).ok());
  EXPECT_EQ(Args{"help vaultry [--version=false]"}, off.events);
  EXPECT_EQ("", off.out.str());
}

TEST(Execute, HelpCommand) {
  Tree tree;
  ASSERT_TRUE(tree.root->Execute({"help", "secret"}).ok());
  EXPECT_EQ(kSecretUsage, tree.out.str());
  EXPECT_EQ("", tree.err.str());
  // The help command is run like any other, so it inherits the root's hook and passes it the topic
  // as a word.
  EXPECT_EQ(Args{"hook help [secret]"}, tree.events);

  // Without a word: the namespace page, without the version option.
  Tree bare;
  ASSERT_TRUE(bare.root->Execute({"help"}).ok());
  // The help command gives its target the help option before showing the page. The version option
  // is missing because the root was not the command that ran.
  EXPECT_EQ(std::string(kRootUsageHead) + kRootHelpOption + kRootGlobalOptions + kRootUsageTail,
            bare.out.str());

  Tree unknown;
  // An unknown topic is not an error to the caller: the run succeeds, and the message and the root
  // page go to the error writer.
  ASSERT_TRUE(unknown.root->Execute({"help", "nothing", "x`y"}).ok());
  EXPECT_EQ("", unknown.out.str());
  // Each word is quoted with backquotes, or with double quotes when it contains a backquote
  // itself. This page has no --help line, since no target was found to add the option to.
  EXPECT_EQ(std::string("Unknown help topic [`nothing` \"x`y\"]\n") + kRootUsageHead +
                kRootGlobalOptions + kRootUsageTail,
            unknown.err.str());

  // The help function is called with no arguments, not with the command line.
  Tree recorded;
  recorded.RecordHelp();
  ASSERT_TRUE(recorded.root->Execute({"help", "cfg"}).ok());
  EXPECT_EQ((Args{"hook help [cfg]", "help config []"}), recorded.events);

  // The tree was built without a help command; the run above added it.
  Command* help = tree.root->help_command();
  ASSERT_NE(nullptr, help);
  EXPECT_EQ("help [command]", help->usage_line());
  EXPECT_EQ("Help about any command", help->short_description());
  EXPECT_EQ(
      "Help provides help for any command in the application.\n"
      "Simply type vaultry help [path to command] for full details.",
      help->long_description());
  // It has an action and is not hidden; being its parent's help command is what keeps it out of
  // lists and suggestions.
  EXPECT_FALSE(help->IsAvailableCommand());
  EXPECT_EQ(&tree.root->AddHelpCommand(), help);
}

TEST(Execute, NestedCommands) {
  Tree tree;
  tree.RecordHelp();
  // The group gets no action, so it can only lead to its sub-commands or show help.
  auto group = std::make_unique<Command>("group");
  group->set_short_description("Groups");
  Command& parent = tree.root->AddCommand(std::move(group));
  auto list = std::make_unique<Command>("list");
  list->set_action([&](Command& self, const Args& words) {
    tree.events.push_back("run " + self.CommandPath() + " " + Joined(words));
    return Error();
  });
  parent.AddCommand(std::move(list));

  // The hook set on the root reaches a command two levels down, because nothing nearer has one.
  ASSERT_TRUE(tree.root->Execute({"-q", "group", "list", "x"}).ok());
  EXPECT_EQ((Args{"hook list [x]", "run vaultry group list [x]"}), tree.events);

  // Below the namespace command a word that names no sub-command stays a word.
  tree.events.clear();
  // Under the root the same kind of word would be an error. Here group stays selected and, without
  // an action, asks for help with the full list.
  ASSERT_TRUE(tree.root->Execute({"group", "nope"}).ok());
  EXPECT_EQ(Args{"help group [group nope]"}, tree.events);
  EXPECT_EQ("vaultry group list", parent.Commands()[0]->CommandPath());
  EXPECT_EQ("vaultry group list", parent.Commands()[0]->UseLine());
}

TEST(Command, OptionDefinersRunOnceInOrderWhenTheOptionsAreFirstLookedAt) {
  Tree tree;
  Command* lazy = &tree.root->AddCommand(std::make_unique<Command>("lazy --name NAME"));
  lazy->set_action([](Command&, const Args&) { return Error(); });
  std::string name;
  Args steps;
  // Looking up an option inside a step comes back through the code that runs the steps. That must
  // neither repeat this step nor start the next one early, or steps would hold more than one
  // "define" or "extra" would already be found.
  lazy->AddOptionDefiner([&](Command& c) {
    steps.push_back("define");
    c.Options().AddText("name", 'n', "", "Name", &name);
    // Looking from inside a step sees what is defined so far; later steps wait.
    EXPECT_NE(nullptr, c.FindOption("name"));
    EXPECT_EQ(nullptr, c.FindOption("extra"));
  });
  // Depends on the order of the steps: Find("name") has an option to return only because the first
  // step has defined it.
  lazy->AddOptionDefiner([&](Command& c) {
    steps.push_back("change");
    c.Options().Find("name")->set_required(true);
    c.Options().AddBoolean("extra", 'x', false, "Extra");
  });
  // Metadata-like walks of the tree and other commands' runs define nothing here.
  for (const Command* c : tree.root->Commands()) EXPECT_FALSE(c->Name().empty());
  // The root page lists lazy by name and description, which must not count as looking at its
  // options.
  ASSERT_TRUE(tree.root->Execute({"--help"}).ok());
  EXPECT_TRUE(steps.empty());

  // Parsing is the first look, so both steps run now, and the mark set by the second one is
  // already in force for the required check.
  EXPECT_EQ("required flag(s) \"name\" not set", tree.root->Execute({"lazy"}).message());
  EXPECT_EQ((Args{"define", "change"}), steps);
  // In "-xn" x takes no value and n takes the next word, "v". This is a second run on the same
  // tree, and the steps must not run again.
  ASSERT_TRUE(tree.root->Execute({"lazy", "-xn", "v"}).ok());
  EXPECT_EQ("v", name);
  EXPECT_EQ((Args{"define", "change"}), steps);
}

TEST(Command, TreeProperties) {
  Tree tree;
  std::vector<std::string> names;
  for (const Command* c : tree.root->Commands()) names.push_back(c->Name());
  // "secret-hidden" comes before "secrets" because "-" sorts below "s". Hidden commands are part
  // of this list; only pages and suggestions leave them out.
  EXPECT_EQ((Args{"all-secrets", "config", "secret", "secret-hidden", "secrets"}), names);
  EXPECT_EQ("vaultry, vy", tree.root->NameAndAliases());
  EXPECT_EQ("secret", tree.secret->NameAndAliases());
  EXPECT_EQ("vaultry secret", tree.secret->CommandPath());
  // The parent's path comes before the full usage line, whereas the root, having no parent, shows
  // its usage line alone.
  EXPECT_EQ("vaultry secret --secret-type SECRET-TYPE --id ID", tree.secret->UseLine());
  EXPECT_EQ("vaultry [command] [options]", tree.root->UseLine());
  EXPECT_FALSE(tree.root->Runnable());
  EXPECT_TRUE(tree.root->HasAvailableSubCommands());
  EXPECT_EQ(tree.root.get(), &tree.secret->Root());

  EXPECT_EQ((Args{"secret", "secrets"}), tree.root->SuggestionsFor("secrte"));
  EXPECT_EQ((Args{"all-secrets"}), tree.root->SuggestionsFor("ALL"));
  // The empty word is a prefix of every name, so all available commands come back and only the
  // hidden one is missing.
  EXPECT_EQ((Args{"all-secrets", "config", "secret", "secrets"}), tree.root->SuggestionsFor(""));
}

}  // namespace
}  // namespace vaultry::cli
