#include "plugin/root.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/catalogue.h"
#include "i18n/i18n.h"
#include "i18n/plugin_locale.h"

namespace vaultry::plugin {
namespace {

using Args = std::vector<std::string>;

// Binds T to the English plug-in catalogue for the life of the test.
class EnglishCatalogue {
 public:
  // A constructor cannot use the fatal ASSERT macros, so a catalogue that fails to load is
  // recorded as a failure and the test goes on with T left as it was.
  EnglishCatalogue() {
    Result<i18n::TranslateFunc> t = i18n::initWithLocale("en_US", store_);
    EXPECT_TRUE(t.ok()) << t.error().message();
    if (t.ok()) i18n::SetT(*t);
  }
  // The destructor body runs before store_ is destroyed, so T is unbound while the store handed to
  // initWithLocale still exists.
  ~EnglishCatalogue() { i18n::SetT(nullptr); }

 private:
  i18n::CatalogueStore store_;
};

// Binds T to a function that shows the message ID and its values: "id{K=v,K2=w}".
class VisibleIDs {
 public:
  VisibleIDs() {
    // Two-value expectations depend on the iteration order of Values, and std::get throws for a
    // value that holds no string. An empty string still shows its key: an empty GIVEN_SHORTHANDS
    // and UNKNOWN_SHORTHAND 'x' give "id{GIVEN_SHORTHANDS=,UNKNOWN_SHORTHAND='x'}".
    i18n::SetT([](std::string_view id, const i18n::Values& values) {
      std::string text(id);
      if (values.empty()) return text;
      text += "{";
      bool first = true;
      for (const auto& [key, value] : values) {
        text += (first ? "" : ",") + key + "=" + std::get<std::string>(value.value());
        first = false;
      }
      return text + "}";
    });
  }
  ~VisibleIDs() { i18n::SetT(nullptr); }
};

// The namespace command with the global options, a few sub-commands and the help set-up,
// writing to string streams and reporting to two lists.
struct Namespace {
  // The callbacks capture this, so a Namespace must stay at the address where it was built; moving
  // it would leave them writing to the old object.
  Namespace() {
    root = std::make_unique<cli::Command>("vaultry [command] [options]");
    root->set_aliases({"vy"});
    root->set_long_description("Manage Tarvex Vaultry API.");
    root->set_version("0.0.10");
    root->SetOutput(out, err);
    root->PersistentOptions().AddText("output", '\0', "table", "Output format");
    root->PersistentOptions().AddText("jmes-query", 'j', "", "A JMESPath query");
    root->PersistentOptions().AddBoolean("quiet", 'q', false, "Quiet");
    for (const char* usage : {"secrets", "secret --id ID", "secret-create", "config"}) {
      auto sub = std::make_unique<cli::Command>(usage);
      sub->set_short_description("About " + sub->Name());
      sub->set_long_description("All about " + sub->Name() + ".");
      // Recording the name instead of working lets a test prove that asking for help ran no
      // command.
      sub->set_action([this](cli::Command& c, const Args&) {
        ran.push_back(c.Name());
        return Error();
      });
      root->AddCommand(std::move(sub));
    }
    // Index 1 is secret both in the order added above and in name order (config, secret,
    // secret-create, secrets).
    root->Commands()[1]->Options().AddText("id", '\0', "", "The ID");
    SetupHelp(*root, HelpReporter{[this](const std::string& m) { failed.push_back(m); },
                                  [this](const std::string& m) { verbose.push_back(m); }});
  }

  std::unique_ptr<cli::Command> root;
  StringWriter out;
  StringWriter err;
  Args failed;
  Args verbose;
  Args ran;
};

// Options without a shorthand are indented by six columns so that the "--" lines up, and each
// block aligns its descriptions to its own longest entry. A default is shown for output only,
// since the others default to an empty text or false.
constexpr char kSecretPage[] =
    "NAME:\n"
    "  secret - All about secret.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry secret --id ID\n"
    "\n"
    "OPTIONS:\n"
    "      --id string   The ID\n"
    "\n"
    "GLOBAL OPTIONS:\n"
    "  -h, --help                Show help\n"
    "  -j, --jmes-query string   A JMESPath query\n"
    "      --output string       Output format (default \"table\")\n"
    "  -q, --quiet               Quiet\n";

// The namespace page; the version option line appears only when the namespace command
// itself ran.
std::string NamespacePage(bool with_version) {
  return std::string(
             "NAME:\n"
             "  vaultry - Manage Tarvex Vaultry API.\n"
             "\n"
             "USAGE:\n"
             "  tarvex vaultry [command] [options]\n"
             "\n"
             "ALIASES:\n"
             "  vaultry, vy\n"
             "\n"
             "COMMANDS:\n"
             "  config          About config\n"
             "  secret          About secret\n"
             "  secret-create   About secret-create\n"
             "  secrets         About secrets\n"
             "\n"
             "OPTIONS:\n"
             "  -h, --help                Show help\n"
             "  -j, --jmes-query string   A JMESPath query\n"
             "      --output string       Output format (default \"table\")\n"
             "  -q, --quiet               Quiet\n") +
         (with_version ? "  -v, --version             version for vaultry\n" : "") +
         "\n"
         "Use \"tarvex vaultry service-command --help\" for more information about a command.\n";
}

TEST(Extract, CutsThePatternsLiteralPieces) {
  struct Case {
    const char* pattern;
    const char* text;
    Args want;
  };
  // Cutting "unknown shorthand flag: " and " in " out of the first text leaves "'x'" and "-xq".
  // The third pattern has no " in " piece, so "'j' in -j" stays whole. A text that ends right
  // after the piece yields no part at all, not an empty one.
  const Case cases[] = {
      {"unknown shorthand flag: {} in {}", "unknown shorthand flag: 'x' in -xq", {"'x'", "-xq"}},
      {"required flag(s) {} not set",
       "required flag(s) \"id\", \"secret-type\" not set",
       {"\"id\", \"secret-type\""}},
      {"flag needs an argument: {}", "flag needs an argument: 'j' in -j", {"'j' in -j"}},
      {"unknown flag: {}", "unknown flag: --colour", {"--colour"}},
      {"unknown flag: {}", "unknown flag: ", {}},
      {"{}", "anything", {"anything"}},
      // Every occurrence of a piece is cut, also inside a part.
      {"a {} b {}", "a x b y b z", {"x", "y", "z"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, extract(c.pattern, c.text)) << c.pattern << " / " << c.text;
  }
  EXPECT_EQ((Args{"a", "b"}), removeEmptyElements({"", "a", "", "b", ""}));
  EXPECT_EQ(Args{}, removeEmptyElements({}));
}

TEST(TranslateParserError, PutsThePartsIntoCatalogueMessages) {
  VisibleIDs ids;
  struct Case {
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"required flag(s) \"resources\", \"secret-type\" not set",
       "missing-required-flags-error{FLAGS=\"resources\", \"secret-type\"}"},
      {"flag needs an argument: --id", "missing-flags-argument-error{FLAG=--id}"},
      {"flag needs an argument: 'j' in -j", "missing-flags-argument-error{FLAG='j' in -j}"},
      {"unknown shorthand flag: 'x' in -x",
       "unknown-shorthand-flag-error{GIVEN_SHORTHANDS=-x,UNKNOWN_SHORTHAND='x'}"},
      {"unknown shorthand flag: 'x'",
       "unknown-shorthand-flag-error{GIVEN_SHORTHANDS=,UNKNOWN_SHORTHAND='x'}"},
      {"unknown flag: --colour", "unknown-flag-error{FLAG=--colour}"},
      // Texts of no row pass unchanged.
      {"unknown command \"secrte\" for \"vaultry\"\n\nDid you mean this?\n\tsecret\n",
       "unknown command \"secrte\" for \"vaultry\"\n\nDid you mean this?\n\tsecret\n"},
      {"invalid argument \"x\" for \"--limit\" flag: parsing \"x\": invalid syntax",
       "invalid argument \"x\" for \"--limit\" flag: parsing \"x\": invalid syntax"},
      {"Unknown flag: --x", "Unknown flag: --x"},
  };
  for (const Case& c : cases) {
    Error translated = translateParserError(Error(c.text, ErrorKind::kSyntax));
    ASSERT_FALSE(translated.ok()) << c.text;
    EXPECT_EQ(c.want, translated.message());
    EXPECT_EQ(ErrorKind::kNone, translated.kind());
  }
  EXPECT_TRUE(translateParserError(Error()).ok());
}

TEST(TranslateParserError, EnglishReadsLikeTheParser) {
  EnglishCatalogue english;
  for (const char* text :
       {"required flag(s) \"resources\", \"secret-type\" not set", "flag needs an argument: --id",
        "unknown shorthand flag: 'x' in -x", "unknown flag: --colour"}) {
    EXPECT_EQ(text, translateParserError(Error(text)).message());
  }
}

TEST(HelpSetup, PagesAndHiddenHelpCommand) {
  EnglishCatalogue english;
  Namespace ns;
  cli::Command* help = ns.root->help_command();
  ASSERT_NE(nullptr, help);
  EXPECT_TRUE(help->hidden());
  EXPECT_EQ("Show help", help->short_description());
  EXPECT_EQ("help [command]", help->usage_line());

  struct Case {
    Args args;
    std::string want;
  };
  // In "-h --output help" the last word is the option's value, yet the help function still judges
  // it as a command name: it passes here, while "x" in the same place is refused in the next test.
  // A command's own name after "-h" is accepted too.
  const Case cases[] = {
      {{"secret", "-h"}, kSecretPage},
      {{"secret", "--id", "1", "--help"}, kSecretPage},
      {{"help", "secret"}, kSecretPage},
      {{"secret", "-h", "secret"}, kSecretPage},
      {{"-h", "--output", "help"}, NamespacePage(true)},
      {{"--help"}, NamespacePage(true)},
      {{}, NamespacePage(true)},
      {{"help"}, NamespacePage(false)},
  };
  for (const Case& c : cases) {
    // A new tree for each row keeps output and parsed option values from carrying over.
    Namespace run;
    EXPECT_TRUE(run.root->Execute(c.args).ok());
    EXPECT_EQ(c.want, run.out.str());
    EXPECT_EQ("", run.err.str());
    EXPECT_TRUE(run.failed.empty());
    EXPECT_TRUE(run.ran.empty());
  }

  Namespace version;
  EXPECT_TRUE(version.root->Execute({"-v"}).ok());
  EXPECT_EQ("tarvex vaultry version 0.0.10\n", version.out.str());
}

TEST(HelpFunction, RejectsAWordThatIsNoCommand) {
  EnglishCatalogue english;
  struct Case {
    Args args;
    std::string failed;
    Args verbose;
  };
  // "SEC" finds the three names that begin with it when case is ignored, listed in name order.
  // That list goes to the verbose callback, apart from the refusal.
  const Case cases[] = {
      {{"secret", "-h", "foo"},
       "'foo' is not a registered command. See 'tarvex vaultry secret help'.",
       {}},
      {{"-h", "--output", "x"}, "'x' is not a registered command. See 'tarvex vaultry help'.", {}},
      {{"-h", "--output", "SEC"},
       "'SEC' is not a registered command. See 'tarvex vaultry help'.",
       {"Similar commands:\n\tsecret, secret-create, secrets\n"}},
      // The help command is hidden, so it is never suggested.
      {{"-h", "-j", "he"}, "'he' is not a registered command. See 'tarvex vaultry help'.", {}},
  };
  for (const Case& c : cases) {
    Namespace ns;
    // Execute succeeds although the word is refused: the refusal is reported through the callback,
    // and both streams stay empty.
    EXPECT_TRUE(ns.root->Execute(c.args).ok());
    EXPECT_EQ(Args{c.failed}, ns.failed);
    EXPECT_EQ(c.verbose, ns.verbose);
    EXPECT_EQ("", ns.out.str());
    EXPECT_EQ("", ns.err.str());
  }
}

TEST(HelpFunction, NamespaceNameAndAliasesShowThePage) {
  EnglishCatalogue english;
  Namespace ns;
  cli::HelpFunction help = ns.root->help_function();
  for (const char* word : {"vaultry", "vy", "help", "-h", "--help"}) {
    ns.out.clear();
    // Calling the function directly, without Execute, gives the page without the version row.
    help(*ns.root, {"--quiet", word});
    EXPECT_EQ(NamespacePage(false), ns.out.str()) << word;
  }
  EXPECT_TRUE(ns.failed.empty());

  EXPECT_TRUE(isNamespaceCommand("vaultry", *ns.root));
  EXPECT_TRUE(isNamespaceCommand("vy", *ns.root));
  EXPECT_FALSE(isNamespaceCommand("Vaultry", *ns.root));
  EXPECT_FALSE(isNamespaceCommand("secret", *ns.root));
  EXPECT_EQ("vaultry", getFullNamespace(*ns.root));
  // Help now sits between config and secret, which moves secret from index 1 to index 2.
  EXPECT_EQ("vaultry secret", getFullNamespace(*ns.root->Commands()[2]));  // after help
}

}  // namespace
}  // namespace vaultry::plugin
