// Help, usage and version pages and the command-line errors, byte for byte, with the
// stream each goes to and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

// Appended to the other page constants below, so it must stay defined above them: strings in one
// source file are built in the order they are written.
const std::string kGlobalOptions =
    "  -h, --help                Show help\n"
    "  -j, --jmes-query string   Provide a JMESPath query to customize output.\n"
    "      --output string       Choose an output format - can be 'json', 'yaml', or 'table'. "
    "(default \"table\")\n"
    "  -q, --quiet               Suppresses verbose messages.\n";

// Stops right after the OPTIONS heading so that the two namespace pages can differ only in the
// option rows that follow.
const std::string kNamespaceHead =
    "NAME:\n"
    "  vaultry - Use the Tarvex\u00ae Vaultry service to create and manage secrets that are "
    "used in other Tarvex services or your custom-built applications.\n"
    "\n"
    "View the CLI reference: https://vaultry.dev/docs/cli-reference\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry [command] [options]\n"
    "\n"
    "ALIASES:\n"
    "  vaultry, vy\n"
    "\n"
    "COMMANDS:\n"
    "  all-secrets                    List all secrets.\n"
    "  config                         Get the configuration for a secret type.\n"
    "  config-update                  Configure secrets of a given type.\n"
    "  policy                         List secret policies.\n"
    "  policy-update                  Set secret policies.\n"
    "  secret                         Get a secret.\n"
    "  secret-create                  Create a secret.\n"
    "  secret-delete                  Delete a secret.\n"
    "  secret-group                   Get a secret group.\n"
    "  secret-group-create            Create a secret group.\n"
    "  secret-group-delete            Delete a secret group.\n"
    "  secret-group-metadata-update   Update a secret group.\n"
    "  secret-groups                  List secret groups.\n"
    "  secret-metadata                Get secret metadata.\n"
    "  secret-metadata-update         Update secret metadata.\n"
    "  secret-update                  Invoke an action on a secret.\n"
    "  secrets                        List secrets by type.\n"
    "\n"
    "OPTIONS:\n";

// The leading newline makes the blank line between the last option row and this sentence.
const std::string kFinalLine =
    "\nUse \"tarvex vaultry service-command --help\" for more information about a command.\n";

// The namespace page when the namespace command itself runs: --version is listed.
const std::string kNamespacePage = kNamespaceHead + kGlobalOptions +
                                   "  -v, --version             version for vaultry\n" + kFinalLine;
// Shown through the help command, where the version option was never added.
const std::string kNamespacePageWithoutVersion = kNamespaceHead + kGlobalOptions + kFinalLine;

// The literals up to the plus sign are joined by the compiler, and the shared rows are added when
// the program starts. Both options stand without brackets in the usage line because they are
// required, as the quiet failure test below shows.
const std::string kSecretPage =
    "NAME:\n"
    "  secret - Get a secret and its details. This command returns the secret data that is "
    "associated with your secret.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry secret --secret-type SECRET-TYPE --id ID\n"
    "\n"
    "OPTIONS:\n"
    "      --id string            The v4 UUID that uniquely identifies the secret.\n"
    "      --secret-type string   The secret type. Supported options include: arbitrary, "
    "iam_credentials, username_password.\n"
    "\n"
    "GLOBAL OPTIONS:\n" +
    kGlobalOptions;

// The usage line puts --secret-type before --resources, while the option rows are in alphabetical
// order. The message about missing flags in ParserErrorsFollowTheUsagePageOnStandardError is
// alphabetical as well.
const std::string kSecretCreatePage =
    "NAME:\n"
    "  secret-create - Create a secret and store it in your instance.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry secret-create --secret-type SECRET-TYPE --resources RESOURCES\n"
    "\n"
    "OPTIONS:\n"
    "      --resources string     A collection of resources.\n"
    "      --secret-type string   The secret type. Supported options include: arbitrary, "
    "iam_credentials, username_password.\n"
    "\n"
    "GLOBAL OPTIONS:\n" +
    kGlobalOptions;

// A command without options of its own has no OPTIONS section: the global options follow the usage
// line directly.
const std::string kSecretGroupsPage =
    "NAME:\n"
    "  secret-groups - List the secret groups that are available in your Vaultry instance.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry secret-groups\n"
    "\n"
    "GLOBAL OPTIONS:\n" +
    kGlobalOptions;

// The -f option appears among the rows but not in the usage line. Its row begins at the shorthand,
// while rows without one are indented by four more blanks to keep the long names in line.
const std::string kSecretDeletePage =
    "NAME:\n"
    "  secret-delete - Delete a secret.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry secret-delete --secret-type SECRET-TYPE --id ID\n"
    "\n"
    "OPTIONS:\n"
    "  -f, --force                Force the operation without a confirmation.\n"
    "      --id string            The v4 UUID that uniquely identifies the secret.\n"
    "      --secret-type string   The secret type. Supported options include: arbitrary, "
    "iam_credentials, username_password.\n"
    "\n"
    "GLOBAL OPTIONS:\n" +
    kGlobalOptions;

// Brackets mark the options that may be left out. The description column is set per section: here
// the longest entries, "--groups strings" and "--sort-by string", have 16 characters and are
// followed by three blanks, so the global rows further down line up differently.
const std::string kAllSecretsPage =
    "NAME:\n"
    "  all-secrets - List all of the secrets in your Vaultry instance.\n"
    "\n"
    "USAGE:\n"
    "  tarvex vaultry all-secrets [--limit LIMIT] [--offset OFFSET] [--search SEARCH] "
    "[--sort-by SORT-BY] [--groups GROUPS]\n"
    "\n"
    "OPTIONS:\n"
    "      --groups strings   Filter secrets by groups.\n"
    "      --limit int        The number of secrets to list.\n"
    "      --offset int       The number of secrets to skip.\n"
    "      --search string    Filter secrets that contain the specified string.\n"
    "      --sort-by string   Sort a list of secrets by the specified field.\n"
    "\n"
    "GLOBAL OPTIONS:\n" +
    kGlobalOptions;

// Builds the failure block of a run that is not quiet. A cause "x" gives "FAILED", the message
// line, "x" and one blank line; a cause that already ends in a newline, as the suggestion list
// does, gives two blank lines.
std::string Failure(const std::string& cause) {
  return "FAILED\nError executing command:\n" + cause + "\n\n";
}

// The page is held by address, so it must point at a constant that outlives the test, not at a
// temporary string.
struct PageCase {
  std::vector<std::string> args;
  const std::string* page;
};

TEST(Pages, HelpPagesGoToStandardOutputWithStatusZero) {
  // The empty argument list is the bare command, which shows the same page as -h. Help wins over
  // the check for required options, since "secret -h" lacks both of them. After the help flag, the
  // command's own name or the word "help" is accepted; other words are covered by
  // RejectedHelpWordPrintsFailedButSucceeds.
  const PageCase cases[] = {
      {{}, &kNamespacePage},
      {{"-h"}, &kNamespacePage},
      {{"help"}, &kNamespacePageWithoutVersion},
      {{"secret", "-h"}, &kSecretPage},
      {{"secret", "--secret-type", "x", "--help"}, &kSecretPage},
      {{"help", "secret"}, &kSecretPage},
      {{"secret", "-h", "secret"}, &kSecretPage},
      {{"secret", "--help", "help"}, &kSecretPage},
      {{"secret-create", "--help"}, &kSecretCreatePage},
      {{"secret-groups", "-h"}, &kSecretGroupsPage},
      {{"secret-delete", "-h"}, &kSecretDeletePage},
      {{"all-secrets", "-h"}, &kAllSecretsPage},
  };
  VaultryRun vaultry;
  for (const auto& c : cases) {
    // Names the failing case in the messages; it is empty for the bare command.
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    ProcessResult r = vaultry(c.args);
    EXPECT_EQ(0, r.status) << line;
    EXPECT_EQ(*c.page, r.out) << line;
    EXPECT_EQ("", r.err) << line;
  }
}

// Checks a part of each page instead of the whole. The usage text is matched together with the
// headings around it, so an additional flag at the end of the line would fail the test.
TEST(Pages, WrappedCommandsShowShortUsageAndHideMetadata) {
  const std::pair<const char*, const char*> cases[] = {
      {"policy-update",
       "  tarvex vaultry policy-update --secret-type SECRET-TYPE --id ID --resources RESOURCES "
       "[--policy POLICY]\n"},
      {"secret-group-create", "  tarvex vaultry secret-group-create --resources RESOURCES\n"},
      {"secret-group-metadata-update",
       "  tarvex vaultry secret-group-metadata-update --id ID --resources RESOURCES\n"},
      {"secret-metadata-update",
       "  tarvex vaultry secret-metadata-update --secret-type SECRET-TYPE --id ID --resources "
       "RESOURCES\n"},
  };
  VaultryRun vaultry;
  for (const auto& [name, usage] : cases) {
    ProcessResult r = vaultry({name, "-h"});
    EXPECT_EQ(0, r.status) << name;
    // Each usage entry ends in a newline, so the one before OPTIONS makes the blank line. The
    // conversion to a string is needed because two C strings cannot be joined with a plus sign.
    EXPECT_NE(std::string::npos, r.out.find("USAGE:\n" + std::string(usage) + "\nOPTIONS:\n"))
        << r.out;
    // Searches for the option's name together with its type, because the word "metadata" alone
    // occurs in command names such as secret-metadata-update.
    EXPECT_EQ(std::string::npos, r.out.find("metadata string")) << name;
  }
}

// A word after the help flag is looked up as a sub-command. When the lookup fails, the failure
// block goes to standard error, yet the status stays 0, so callers cannot tell this case by the
// status.
TEST(Pages, RejectedHelpWordPrintsFailedButSucceeds) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"secret", "-h", "foo"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("FAILED\n'foo' is not a registered command. See 'tarvex vaultry secret help'.\n\n",
            r.err);

  // Suggestions are the sub-commands that begin with the word, on standard output.
  r = vaultry({"-h", "--output", "secret-g"});
  // The word is rejected although it stands after --output: on this path it is not taken as that
  // option's value.
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("FAILED\n'secret-g' is not a registered command. See 'tarvex vaultry help'.\n\n",
            r.err);
  // Five names begin with "secret-g". Others such as secret-metadata share only "secret-" and are
  // left out.
  EXPECT_EQ(
      "Similar commands:\n\tsecret-group, secret-group-create, secret-group-delete, "
      "secret-group-metadata-update, secret-groups\n\n",
      r.out);

  // Quiet mode is not switched on when help is shown, so nothing is held back.
  r = vaultry({"-q", "-h", "--output", "x"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("FAILED\n'x' is not a registered command. See 'tarvex vaultry help'.\n\n", r.err);
  EXPECT_EQ("", r.out);
}

// Each word after "help" is quoted separately in the message. The page follows on standard error,
// in the form without the version row, and the status is still 0.
TEST(Pages, UnknownHelpTopic) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"help", "nothing", "here"});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("Unknown help topic [`nothing` `here`]\n" + kNamespacePageWithoutVersion, r.err);
}

// Suggestions here go by similarity and are part of the cause on standard error, unlike the prefix
// matches after a help flag. Both "secret" and "secrets" are two edits away from "secrte", while
// "policy" is three away from "policies" and is not offered.
TEST(Errors, UnknownCommandHasSuggestionsAndNoUsagePage) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"secrte"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ(Failure("unknown command \"secrte\" for \"vaultry\"\n\nDid you mean this?\n"
                    "\tsecret\n\tsecrets\n"),
            r.err);

  r = vaultry({"policies"});  // no name within reach
  EXPECT_EQ(Failure("unknown command \"policies\" for \"vaultry\""), r.err);
}

// The page of the command comes first, then a blank line, then the failure block, all on standard
// error.
TEST(Errors, ParserErrorsFollowTheUsagePageOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    const std::string* page;
    std::string cause;
  };
  // Apart from the first case, these runs also lack a required option or stop before that check
  // matters, and the parsing error is what gets reported. In "-qx" the q is accepted and the
  // message names only the rest, "-x". The --version flag belongs to the namespace command, so
  // "secret" does not know it.
  const Case cases[] = {
      {{"secret-create"},
       &kSecretCreatePage,
       "required flag(s) \"resources\", \"secret-type\" not set"},
      {{"secret", "--id"}, &kSecretPage, "flag needs an argument: --id"},
      {{"secret", "--secret-type", "a", "-j"}, &kSecretPage, "flag needs an argument: 'j' in -j"},
      {{"secret", "-x"}, &kSecretPage, "unknown shorthand flag: 'x' in -x"},
      {{"secret", "-qx"}, &kSecretPage, "unknown shorthand flag: 'x' in -x"},
      {{"secret", "--colour"}, &kSecretPage, "unknown flag: --colour"},
      {{"secret", "--version"}, &kSecretPage, "unknown flag: --version"},
      {{"all-secrets", "--limit", "abc"},
       &kAllSecretsPage,
       "invalid argument \"abc\" for \"--limit\" flag: parsing \"abc\": invalid syntax"},
  };
  VaultryRun vaultry;
  for (const auto& c : cases) {
    ProcessResult r = vaultry(c.args);
    EXPECT_EQ(1, r.status) << c.cause;
    EXPECT_EQ("", r.out) << c.cause;
    EXPECT_EQ(*c.page + "\n" + Failure(c.cause), r.err);
  }
}

// With -q the block loses its FAILED line and the blank line at its end, but the usage page is
// still printed in full.
TEST(Errors, QuietFailureKeepsOnlyMessageAndCause) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"secret", "-q"});
  EXPECT_EQ(1, r.status);
  // The hook ran before the required check, so the failure block is quiet too.
  EXPECT_EQ(kSecretPage +
                "\nError executing command:\nrequired flag(s) \"id\", \"secret-type\" not set\n",
            r.err);
}

// The third argument of each run is the text the command reads as its answer. No credentials are
// given, so a run that gets past the question shows itself by the authentication failure.
TEST(Errors, DeleteConfirmation) {
  VaultryRun vaultry;
  const std::vector<std::string> del = {"secret-group-delete", "--id", "1"};
  // No means nothing happens, with status 0.
  ProcessResult r = vaultry(del, {}, "n\n");
  // Status 0 also shows that the question comes before authentication, which would have failed
  // here.
  EXPECT_EQ(0, r.status);
  // Piped answers are echoed so the transcript shows them.
  EXPECT_EQ("Are you sure you want to delete the secret group? [Y/n]> n\n", r.out);
  EXPECT_EQ("", r.err);

  // An empty answer is yes: the command runs, and here finds no credentials.
  const std::string noCredentials =
      "FAILED\nCould not authenticate the plugin.\n"
      "You must either log in with 'tarvex login', export credentials as environment "
      "variables, or store them in a credentials file.\n"
      "For more information, see https://vaultry.dev/docs/configuration.\n"
      "Error:\nNo credentials provided.\n\n";
  r = vaultry(del, {}, "\n");
  EXPECT_EQ(1, r.status);
  // The echo of an empty answer is just the newline after the prompt.
  EXPECT_EQ("Are you sure you want to delete the secret group? [Y/n]> \n", r.out);
  EXPECT_EQ(noCredentials, r.err);

  // Closed input cannot be resolved: usage page, then the failure.
  r = vaultry({"secret-delete", "--secret-type", "a", "--id", "1"});
  // An empty line counts as an answer, but the end of input does not, so nothing is deleted by
  // default when no one can reply.
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(kSecretDeletePage + "\n" + Failure("Could not read from input: EOF"), r.err);

  // The force mark skips the question, whatever its value.
  for (const char* force : {"-f", "--force", "--force=false"}) {
    // Empty output shows that the question was not asked, and the authentication failure shows
    // that the command went on. Even --force=false has this effect, because giving the flag is
    // what counts.
    r = vaultry({"secret-delete", "--secret-type", "a", "--id", "1", force});
    EXPECT_EQ("", r.out) << force;
    EXPECT_EQ(noCredentials, r.err) << force;
  }
}

TEST(Locales, FrenchPagesAndErrors) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"secret", "--help"}, {{"LANG", "fr_FR.UTF-8"}});
  EXPECT_EQ(0, r.status);
  const std::string french_secret_page =
      "NOM:\n"
      "  secret - Obtenir un secret et ses détails. Cette commande renvoie les données secrètes "
      "associées à votre secret.\n"
      "\n"
      "SYNTAXE:\n"
      "  tarvex vaultry secret --secret-type SECRET-TYPE --id ID\n"
      "\n"
      "OPTIONS:\n"
      "      --id string            UUID v4 qui identifie le secret de manière unique.\n"
      "      --secret-type string   Type du secret. Valeurs prises en charge\u00a0: arbitrary, "
      "iam_credentials, username_password.\n"
      "\n"
      "OPTIONS GLOBALES:\n"
      "  -h, --help                Afficher l'aide\n"
      "  -j, --jmes-query string   Indiquer une requête JMESPath pour personnaliser la sortie.\n"
      "      --output string       Choisir un format de sortie\u00a0: 'json', 'yaml' ou 'table'. "
      "(default \"table\")\n"
      "  -q, --quiet               Masque les messages détaillés.\n";
  EXPECT_EQ(french_secret_page, r.out);

  // Without a host configuration the host-SDK words stay English ("FAILED").
  r = vaultry({"secret", "--id", "1"}, {{"LANG", "fr_FR.UTF-8"}});
  EXPECT_EQ(1, r.status);
  // Only secret-type is listed as missing, since --id was given.
  EXPECT_EQ(french_secret_page +
                "\nFAILED\nErreur lors de l'exécution de la commande:\n"
                "option(s) obligatoire(s) \"secret-type\" non définie(s)\n\n",
            r.err);
}

// Here the language comes from LC_ALL instead of LANG. Two excerpts are enough: the translated
// heading with the command's name, and the whole failure block, whose colon before the flag is the
// full-width one.
TEST(Locales, JapaneseErrorFromLcAll) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"secrets", "--colour"}, {{"LC_ALL", "ja_JP.UTF-8"}});
  EXPECT_EQ(1, r.status);
  EXPECT_NE(std::string::npos, r.err.find("名前:\n  secrets - "));
  EXPECT_NE(
      std::string::npos,
      r.err.find(
          "\nFAILED\nコマンドの実行中にエラーが発生しました:\n不明なオプション：--colour\n\n"));
}

}  // namespace
}  // namespace vaultry::e2e
