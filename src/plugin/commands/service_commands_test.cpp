/*
 * Checks the command tree that GetVaultryV1Command builds and the wrapper factories, partly by
 * inspecting built commands and partly by running the tree with arguments. A fixture sets the tree
 * up over string streams, so output stays in memory and parsed options can be read back from the
 * utilities. Required options, option types and annotations are compared with fixed tables, so a
 * change to a command's options has to be matched here. The wrapper tests make their own runners
 * and read the runner fields to see what an option wrote.
 */
#include "plugin/commands/service_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "base/exit.h"
#include "i18n/i18n.h"

namespace vaultry::plugin {
namespace {

// Member order matters: the UI is built on the three streams, the utilities on the UI and the tree
// on the utilities. Members are constructed from top to bottom and destroyed in reverse, so each
// one outlives what is built on it.
struct ServiceCommands : ::testing::Test {
  StringReader in;
  StringWriter out, err;
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out, err);
  Utils utils{*ui};
  std::unique_ptr<cli::Command> root = GetVaultryV1Command(utils);

  // Sends the tree's own output to the same two streams the UI uses.
  ServiceCommands() { root->SetOutput(out, err); }

  // Finds a direct child of the namespace command by name. An unknown name throws, so a renamed
  // command fails the test with its name in the message instead of yielding a null to dereference.
  cli::Command& Sub(const std::string& name) {
    for (cli::Command* c : root->Commands()) {
      if (c->Name() == name) return *c;
    }
    throw std::runtime_error("no command " + name);
  }
};

TEST_F(ServiceCommands, NamespaceCommandAndGlobalOptions) {
  EXPECT_EQ("vaultry", root->Name());
  EXPECT_EQ(std::vector<std::string>{"vy"}, root->aliases());
  EXPECT_FALSE(root->Runnable());
  EXPECT_EQ(17u, root->Commands().size());
  // The output default is in the utilities as soon as the option exists.
  EXPECT_EQ("table", utils.OutputFormat);
  // The help option lets this succeed although "secret" requires secret-type and id, which are not
  // given. The global options after it are still parsed, which the next two checks read from the
  // utilities.
  EXPECT_TRUE(root->Execute({"secret", "--help", "--output", "json", "-j", "a.b"}).ok());
  EXPECT_EQ("json", utils.OutputFormat);
  EXPECT_EQ("a.b", utils.JMESQuery);
}

// Which options each command requires, and which take integers or lists; everything else
// is text without shorthand.
TEST_F(ServiceCommands, RequiredAndTypedOptions) {
  // Metadata stays listed as required for the create and update commands even where a wrapper
  // hides it: the wrapper satisfies the requirement with a preset value and does not lift it.
  const std::map<std::string, std::set<std::string>> required = {
      {"all-secrets", {}},
      {"config", {"secret-type"}},
      {"config-update", {"secret-type", "engine-config-one-of"}},
      {"policy", {"secret-type", "id"}},
      {"policy-update", {"secret-type", "id", "metadata", "resources"}},
      {"secret", {"secret-type", "id"}},
      {"secret-create", {"secret-type", "metadata", "resources"}},
      {"secret-delete", {"secret-type", "id"}},
      {"secret-group", {"id"}},
      {"secret-group-create", {"metadata", "resources"}},
      {"secret-group-delete", {"id"}},
      {"secret-group-metadata-update", {"id", "metadata", "resources"}},
      {"secret-groups", {}},
      {"secret-metadata", {"secret-type", "id"}},
      {"secret-metadata-update", {"secret-type", "id", "metadata", "resources"}},
      {"secret-update", {"secret-type", "id", "action", "body"}},
      {"secrets", {"secret-type"}},
  };
  // Keys are the command name, a space and the option name, as in "secrets limit". An option
  // without an entry is expected to be text.
  const std::map<std::string, cli::OptionType> typed = {
      {"all-secrets limit", cli::OptionType::kInteger},
      {"all-secrets offset", cli::OptionType::kInteger},
      {"all-secrets groups", cli::OptionType::kTextList},
      {"secrets limit", cli::OptionType::kInteger},
      {"secrets offset", cli::OptionType::kInteger},
      {"secret-delete force", cli::OptionType::kBoolean},
      {"secret-group-delete force", cli::OptionType::kBoolean},
  };
  for (const auto& [name, names] : required) {
    std::set<std::string> marked;
    for (cli::Option* o : Sub(name).Options().All()) {
      if (o->required()) marked.insert(o->name());
      auto t = typed.find(name + " " + o->name());
      EXPECT_EQ(t == typed.end() ? cli::OptionType::kText : t->second, o->type())
          << name << " " << o->name();
      // A zero character stands for no shorthand; force, with 'f', is the one exception among
      // these commands.
      EXPECT_EQ(o->name() == "force" ? 'f' : '\0', o->shorthand()) << name << " " << o->name();
    }
    EXPECT_EQ(names, marked) << name;
  }
}

TEST_F(ServiceCommands, Annotations) {
  std::set<std::string> adapters, own_name;
  for (cli::Command* c : root->Commands()) {
    const auto& a = c->annotations();
    EXPECT_EQ(1u, a.count("x-cli-description")) << c->Name();
    // Tested with count first because at() throws on a missing key, and this annotation is present
    // on some commands only.
    if (a.count("x-cli-generate-adapter-method")) {
      EXPECT_EQ("true", a.at("x-cli-generate-adapter-method"));
      adapters.insert(c->Name());
    }
    if (a.count("x-cli-command")) {
      EXPECT_EQ(c->Name(), a.at("x-cli-command"));
      own_name.insert(c->Name());
    }
  }
  EXPECT_EQ((std::set<std::string>{"policy-update", "secret-create", "secret-delete",
                                   "secret-group-create", "secret-group-delete",
                                   "secret-group-metadata-update", "secret-metadata-update"}),
            adapters);
  EXPECT_EQ((std::set<std::string>{"config-update", "policy-update"}), own_name);
  EXPECT_EQ(
      "Get the metadata of a secret, such as its name and creation date. To retrieve the value "
      "of a secret, use `tarvex vaultry secret --secret-type SECRET-TYPE --id ID`.",
      Sub("secret-metadata").annotations().at("x-cli-description"));
}

TEST_F(ServiceCommands, MetadataWrappersPresetTheHiddenOption) {
  struct Case {
    CommandPtr command;
    std::string* field;
    const char* metadata;
  };
  // The test keeps its own share of each runner, so the field pointers in the cases below stay
  // valid while the commands are checked.
  auto create = std::make_shared<CreateSecretCommandRunner>();
  auto policy = std::make_shared<PutPolicyCommandRunner>();
  auto group = std::make_shared<CreateSecretGroupCommandRunner>();
  auto groupMeta = std::make_shared<UpdateSecretGroupMetadataCommandRunner>();
  auto secretMeta = std::make_shared<UpdateSecretMetadataCommandRunner>();
  create->utils = policy->utils = group->utils = groupMeta->utils = secretMeta->utils = &utils;
  // Metadata is compared as exact text, not as parsed JSON, so spacing counts: the first text has
  // no space after the "collection_type" colon, while the other four do.
  Case cases[] = {
      {WrapGetCreateSecretCommand(create), &create->Metadata,
       "{\"collection_type\":\"application/vnd.zelvor.vaultry.secret+json\", "
       "\"collection_total\": 1}"},
      {WrapGetPutPolicyCommand(policy), &policy->Metadata,
       "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret.policy+json\", "
       "\"collection_total\": 1}"},
      {WrapGetCreateSecretGroupCommand(group), &group->Metadata,
       "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret.group+json\", "
       "\"collection_total\": 1}"},
      {WrapGetUpdateSecretGroupMetadataCommand(groupMeta), &groupMeta->Metadata,
       "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret.group+json\", "
       "\"collection_total\": 1}"},
      {WrapGetUpdateSecretMetadataCommand(secretMeta), &secretMeta->Metadata,
       "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\", "
       "\"collection_total\": 1}"},
  };
  // Nothing is executed here: the preset must already be in the runner's field once the wrapper
  // has returned.
  for (auto& c : cases) {
    cli::Option* metadata = c.command->Options().Find("metadata");
    ASSERT_NE(nullptr, metadata);
    EXPECT_TRUE(metadata->hidden());
    EXPECT_TRUE(metadata->changed());  // counts as given: the required check passes
    EXPECT_EQ(c.metadata, *c.field) << c.command->Name();
    EXPECT_EQ(std::string::npos, c.command->usage_line().find("--metadata"));
  }
}

TEST_F(ServiceCommands, UserMetadataReplacesThePreset) {
  auto create = std::make_shared<CreateSecretCommandRunner>();
  create->utils = &utils;
  // The new usage line makes the command answer to "mine", so it does not clash with the
  // "secret-create" already in the tree.
  root->AddCommand(WrapGetCreateSecretCommand(create)).set_usage_line("mine --x");
  // Turns the exit of the running command into an ExitCalled exception. Parsing fills the runner's
  // fields before the command runs, so they can be checked after the catch.
  ExitRecorder recorder;
  try {
    // The recorded exit throws before Execute returns, so there is no result to read.
    (void)root->Execute({"mine", "--secret-type", "a", "--resources", "[]", "--metadata", "{}"});
  } catch (const ExitCalled&) {
  }
  EXPECT_EQ("{}", create->Metadata);
  EXPECT_EQ("a", create->SecretType);
  EXPECT_EQ("[]", create->Resources);
}

TEST_F(ServiceCommands, ForceDescriptionIsTranslatedOnce) {
  constexpr std::string_view kId = "force-the-operation-without-a-confirmation";
  int lookups = 0;
  // Counts lookups of the force text alone, since building a command may translate other texts
  // too. Returning the id makes the expected description equal to kId.
  i18n::SetT([&](std::string_view id, const i18n::Values&) {
    if (id == kId) ++lookups;
    return std::string(id);
  });
  InitForceDescription();
  EXPECT_EQ(kId, ForceDescription());
  // A later change of language does not reach the text already translated.
  i18n::SetT([&](std::string_view id, const i18n::Values&) {
    if (id == kId) ++lookups;
    return "later " + std::string(id);
  });
  EXPECT_EQ(kId, ForceDescription());
  auto runner = std::make_shared<DeleteSecretCommandRunner>();
  runner->utils = &utils;
  CommandPtr command = WrapGetDeleteSecretCommand(runner);
  EXPECT_EQ(kId, command->Options().Find("force")->description());
  EXPECT_EQ(kId, ForceDescription());
  // Reading the text and building commands that show it never look it up again.
  EXPECT_EQ(1, lookups);
  // The translate function holds a reference to the local counter, so it must be removed before
  // this test returns; a later translation would otherwise write to a dead variable.
  i18n::SetT(nullptr);
}

}  // namespace
}  // namespace vaultry::plugin
