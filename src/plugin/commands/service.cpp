// The namespace command and the process-wide texts of the command layer.
#include <utility>

#include "i18n/i18n.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {
namespace {

constexpr const char* kQuietOption = "quiet";

// The text is built on first use and stays empty until InitForceDescription fills it.
std::string& ForceDescriptionSlot() {
  static std::string text;
  return text;
}

// Runs before the action of every sub-command, after its options are parsed and before
// the required check: quiet mode (and the trace log) as the global options ask.
cli::Action PreRunHook(Utilities& utils) {
  return [&utils](cli::Command& command, const std::vector<std::string>&) {
    const cli::Option* quiet = command.FindOption(kQuietOption);
    utils.InitializeLogger(quiet != nullptr && quiet->type() == cli::OptionType::kBoolean &&
                           quiet->boolean());
    return Error();
  };
}

template <typename Runner>
std::shared_ptr<Runner> NewRunner(Utilities& utils) {
  auto runner = std::make_shared<Runner>();
  // Run dereferences this pointer, which is null by default, so it must be set before the action
  // runs. The sender needs no such step, since its field initializer creates it.
  runner->utils = &utils;
  return runner;
}

}  // namespace

// The translation is looked up once, here; a later change of language shows only after another
// call.
void InitForceDescription() {
  ForceDescriptionSlot() = i18n::T("force-the-operation-without-a-confirmation");
}

const std::string& ForceDescription() { return ForceDescriptionSlot(); }

std::unique_ptr<cli::Command> GetVaultryV1Command(Utilities& utils) {
  CommandHelper().utils = &utils;
  // Added in this order; the parser keeps and shows them in name order.
  CommandPtr commands[] = {
      GetPutConfigCommand(NewRunner<PutConfigCommandRunner>(utils)),
      GetGetConfigCommand(NewRunner<GetConfigCommandRunner>(utils)),
      WrapGetPutPolicyCommand(NewRunner<PutPolicyCommandRunner>(utils)),
      GetGetPolicyCommand(NewRunner<GetPolicyCommandRunner>(utils)),
      WrapGetCreateSecretGroupCommand(NewRunner<CreateSecretGroupCommandRunner>(utils)),
      GetListSecretGroupsCommand(NewRunner<ListSecretGroupsCommandRunner>(utils)),
      GetGetSecretGroupCommand(NewRunner<GetSecretGroupCommandRunner>(utils)),
      WrapGetUpdateSecretGroupMetadataCommand(
          NewRunner<UpdateSecretGroupMetadataCommandRunner>(utils)),
      WrapGetDeleteSecretGroupCommand(NewRunner<DeleteSecretGroupCommandRunner>(utils)),
      WrapGetCreateSecretCommand(NewRunner<CreateSecretCommandRunner>(utils)),
      GetListSecretsCommand(NewRunner<ListSecretsCommandRunner>(utils)),
      GetListAllSecretsCommand(NewRunner<ListAllSecretsCommandRunner>(utils)),
      GetGetSecretCommand(NewRunner<GetSecretCommandRunner>(utils)),
      GetUpdateSecretCommand(NewRunner<UpdateSecretCommandRunner>(utils)),
      WrapGetDeleteSecretCommand(NewRunner<DeleteSecretCommandRunner>(utils)),
      GetGetSecretMetadataCommand(NewRunner<GetSecretMetadataCommandRunner>(utils)),
      WrapGetUpdateSecretMetadataCommand(NewRunner<UpdateSecretMetadataCommandRunner>(utils)),
  };

  auto root = std::make_unique<cli::Command>("vaultry [command] [options]");
  root->set_aliases({"vy"});
  root->set_short_description(i18n::T("vaultry-short-description"));
  root->set_long_description(i18n::T("vaultry-long-description"));
  root->set_pre_run(PreRunHook(utils));

  cli::OptionSet& global = root->PersistentOptions();
  global.AddText("output", '\0', "table", i18n::T("output-global-flag-description"),
                 &utils.ExposeOutputFormatVar());
  global.AddText("jmes-query", 'j', "", i18n::T("jmes-query-global-flag-description"),
                 &utils.ExposeJMESQueryVar());
  global.AddBoolean(kQuietOption, 'q', false, i18n::T("quiet-global-flag-description"));

  for (auto& command : commands) {
    root->AddCommand(std::move(command));
  }
  return root;
}

}  // namespace vaultry::plugin
