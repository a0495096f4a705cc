// The two ways the host starts the plug-in: the metadata request and a command line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

// Builds one entry of the Commands array by plain concatenation. Nothing is escaped, so a name,
// description or usage containing a quote or backslash would give broken JSON. Key order and the
// null fields matter because callers compare the result as text, not as parsed JSON.
std::string CommandJSON(const std::string& name, const std::string& description,
                        const std::string& usage, bool hidden = false) {
  // The parentheses around the conditional are required: + binds tighter than ?:, so without them
  // the whole string built so far would become the condition.
  return "{\"Namespace\":\"vaultry\",\"Name\":\"" + name +
         "\",\"Alias\":\"\",\"Aliases\":null,\"Description\":\"" + description + "\",\"Usage\":\"" +
         usage + "\",\"Flags\":null,\"Hidden\":" + (hidden ? "true" : "false") + ",\"Stage\":\"\"}";
}

// The complete expected answer, compared byte for byte. Commands stand in byte order of their
// names, so "secret-update" comes before "secrets" ('-' sorts below 's'), with --version last.
// That last entry is spelled out because CommandJSON can only write null for Aliases. A new
// command or a changed usage text has to be entered here at its sorted place.
const std::string kEnglishMetadata =
    "{\"Name\":\"vaultry\",\"Aliases\":null,"
    "\"Version\":{\"Major\":0,\"Minor\":0,\"Build\":10},"
    "\"MinCliVersion\":{\"Major\":0,\"Minor\":0,\"Build\":0},"
    "\"Namespaces\":[{\"ParentName\":\"\",\"Name\":\"vaultry\",\"Aliases\":[\"vy\"],"
    "\"Description\":\"Manage Tarvex Vaultry API.\",\"Stage\":\"\"}],"
    "\"Commands\":[" +
    CommandJSON("all-secrets", "List all secrets.",
                "all-secrets [--limit LIMIT] [--offset OFFSET] [--search SEARCH] "
                "[--sort-by SORT-BY] [--groups GROUPS]") +
    "," +
    CommandJSON("config", "Get the configuration for a secret type.",
                "config --secret-type SECRET-TYPE") +
    "," +
    CommandJSON("config-update", "Configure secrets of a given type.",
                "config-update --secret-type SECRET-TYPE --engine-config-one-of "
                "ENGINE-CONFIG-ONE-OF") +
    "," + CommandJSON("help", "Show help", "help [command]", true) + "," +
    CommandJSON("policy", "List secret policies.",
                "policy --secret-type SECRET-TYPE --id ID [--policy POLICY]") +
    "," +
    CommandJSON("policy-update", "Set secret policies.",
                "policy-update --secret-type SECRET-TYPE --id ID --resources RESOURCES "
                "[--policy POLICY]") +
    "," + CommandJSON("secret", "Get a secret.", "secret --secret-type SECRET-TYPE --id ID") + "," +
    CommandJSON("secret-create", "Create a secret.",
                "secret-create --secret-type SECRET-TYPE --resources RESOURCES") +
    "," +
    CommandJSON("secret-delete", "Delete a secret.",
                "secret-delete --secret-type SECRET-TYPE --id ID") +
    "," + CommandJSON("secret-group", "Get a secret group.", "secret-group --id ID") + "," +
    CommandJSON("secret-group-create", "Create a secret group.",
                "secret-group-create --resources RESOURCES") +
    "," +
    CommandJSON("secret-group-delete", "Delete a secret group.", "secret-group-delete --id ID") +
    "," +
    CommandJSON("secret-group-metadata-update", "Update a secret group.",
                "secret-group-metadata-update --id ID --resources RESOURCES") +
    "," + CommandJSON("secret-groups", "List secret groups.", "secret-groups") + "," +
    CommandJSON("secret-metadata", "Get secret metadata.",
                "secret-metadata --secret-type SECRET-TYPE --id ID") +
    "," +
    CommandJSON("secret-metadata-update", "Update secret metadata.",
                "secret-metadata-update --secret-type SECRET-TYPE --id ID --resources RESOURCES") +
    "," +
    CommandJSON("secret-update", "Invoke an action on a secret.",
                "secret-update --secret-type SECRET-TYPE --id ID --action ACTION --body BODY") +
    "," +
    CommandJSON("secrets", "List secrets by type.",
                "secrets --secret-type SECRET-TYPE [--limit LIMIT] [--offset OFFSET]") +
    ",{\"Namespace\":\"vaultry\",\"Name\":\"--version\",\"Alias\":\"\",\"Aliases\":[\"-v\"],"
    "\"Description\":\"\",\"Usage\":\"\",\"Flags\":null,\"Hidden\":true,\"Stage\":\"\"}],"
    "\"SDKVersion\":{\"Major\":0,\"Minor\":5,\"Build\":0},"
    "\"DelegateBashCompletion\":false}";

TEST(Handshake, MetadataAnswerIsExactCompactJsonOnStandardOutputOnly) {
  VaultryRun vaultry;
  ProcessResult r = vaultry({"SendMetadata"});
  EXPECT_EQ(0, r.status);
  // Equality on the whole output also rules out a trailing newline or any spacing between tokens.
  EXPECT_EQ(kEnglishMetadata, r.out);
  EXPECT_EQ("", r.err);
}

TEST(Handshake, MetadataDescriptionsFollowTheSystemLocale) {
  VaultryRun vaultry;
  ProcessResult fr = vaultry({"SendMetadata"}, {{"LANG", "fr_FR.UTF-8"}});
  EXPECT_EQ(0, fr.status);
  // The search text starts at the "vy" alias, which only the namespace entry has, so a command's
  // description cannot satisfy it.
  EXPECT_NE(std::string::npos,
            fr.out.find("\"Aliases\":[\"vy\"],\"Description\":\"Gérer l'API Tarvex Vaultry.\""));
  // The usage text stays the same as in the English answer; only the description is translated.
  EXPECT_NE(std::string::npos,
            fr.out.find(CommandJSON("secret", "Obtenir un secret.",
                                    "secret --secret-type SECRET-TYPE --id ID")));
  // LC_ALL wins over LANG.
  ProcessResult ja =
      vaultry({"SendMetadata"}, {{"LANG", "fr_FR.UTF-8"}, {"LC_ALL", "ja_JP.UTF-8"}});
  // LANG is still French in this run and gave French text above, so the Japanese text can only
  // come from LC_ALL.
  EXPECT_NE(std::string::npos,
            ja.out.find("\"Description\":\"Tarvex Vaultry API を管理します。\""));
}

TEST(Handshake, OtherSpellingsOrExtraArgumentsAreCommandLines) {
  VaultryRun vaultry;
  // The first case differs only in letter case, the second only by an extra argument. Both must
  // therefore miss the metadata request, which needs the exact word alone.
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"sendmetadata"}, {"SendMetadata", "x"}}) {
    ProcessResult r = vaultry(args);
    EXPECT_EQ(1, r.status) << args[0];
    EXPECT_EQ("", r.out);
    // Only the first word is reported: for the second case the message names "SendMetadata" and
    // the extra "x" does not appear.
    EXPECT_EQ(
        "FAILED\nError executing command:\nunknown command \"" + args[0] + "\" for \"vaultry\"\n\n",
        r.err);
  }
}

TEST(Handshake, UnreadableHostFileStopsCommandRunsButNotTheMetadataAnswer) {
  VaultryRun vaultry;
  // The temporary stream is closed at the end of this statement, so the broken JSON is on disk
  // before the first run starts.
  std::ofstream(vaultry.config_home() + "/config.json") << "{broken";
  ProcessResult metadata = vaultry({"SendMetadata"});
  EXPECT_EQ(0, metadata.status);
  EXPECT_EQ(kEnglishMetadata, metadata.out);
  EXPECT_EQ("", metadata.err);

  ProcessResult help = vaultry({"--help"});
  // Status 2 sets an unreadable configuration apart from the status 1 that failed commands return
  // elsewhere in these tests.
  EXPECT_EQ(2, help.status);
  EXPECT_EQ("", help.out);
  // Position 0 means the message must begin with this prefix; the detail after it is left open. A
  // missing prefix gives npos and fails too.
  EXPECT_EQ(0u, help.err.find("configuration error: ")) << help.err;
}

TEST(Handshake, VersionLine) {
  VaultryRun vaultry;
  for (const char* option : {"--version", "-v"}) {
    ProcessResult r = vaultry({option});
    EXPECT_EQ(0, r.status);
    // 0.0.10 is the Major, Minor and Build of the Version in kEnglishMetadata, so a version change
    // has to touch both places.
    EXPECT_EQ("tarvex vaultry version 0.0.10\n", r.out);
    EXPECT_EQ("", r.err);
  }
}

TEST(Handshake, CommandsWithoutCredentialsFailBeforeAnyRequest) {
  // This is the message body alone, ending in one newline. Normal runs wrap it in a FAILED line
  // and an empty line, quiet runs print it bare, so the checks below add the wrapping themselves.
  const std::string failure =
      "Could not authenticate the plugin.\n"
      "You must either log in with 'tarvex login', export credentials as environment "
      "variables, or store them in a credentials file.\n"
      "For more information, see https://vaultry.dev/docs/configuration.\n"
      "Error:\n"
      "No credentials provided.\n";
  VaultryRun vaultry;
  // All required options are given, so a missing option cannot be the cause of the failure.
  ProcessResult r = vaultry({"secret", "--secret-type", "arbitrary", "--id", "1"});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ("", r.out);
  EXPECT_EQ("FAILED\n" + failure + "\n", r.err);

  // Words that are not options are accepted and ignored.
  r = vaultry({"secret", "foo", "--secret-type", "arbitrary", "--id", "1", "bar"});
  EXPECT_EQ(1, r.status);
  // The text is identical to the run without "foo" and "bar", so the stray words cause no error of
  // their own.
  EXPECT_EQ("FAILED\n" + failure + "\n", r.err);

  // Quiet mode is switched on before the action runs.
  r = vaultry({"secret-groups", "-q"});
  EXPECT_EQ(1, r.status);
  // Quiet mode drops both the FAILED line and the closing empty line, but the cause still reaches
  // standard error and the status stays 1.
  EXPECT_EQ(failure, r.err);
}

}  // namespace
}  // namespace vaultry::e2e
