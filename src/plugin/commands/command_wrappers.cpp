// The wrappers change what a factory built: the delete commands get the force option and
// a confirmation; the commands that send collection metadata get it preset.
#include <string>
#include <string_view>

#include "i18n/i18n.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {
namespace {

constexpr const char* kForceOption = "force";

// Adds --force/-f and replaces the action by one that asks `question_id` first unless
// the force option was given (its value does not matter: --force=false skips the
// question too). The answer starts at yes, so an empty answer deletes.
void AddDeleteConfirmation(cli::Command& command, Utilities* utils, std::string_view question_id) {
  command.AddOptionDefiner([](cli::Command& c) {
    c.Options().AddBoolean(kForceOption, 'f', false, ForceDescription());
  });
  cli::Action run = command.action();
  std::string question_key(question_id);
  command.set_action(
      [run, utils, question_key](cli::Command& c, const std::vector<std::string>& args) -> Error {
        bool proceed = true;
        const cli::Option* force = c.Options().Find(kForceOption);
        if (force == nullptr || !force->changed()) {
          terminal::Prompt prompt = utils->Prompt(i18n::T(question_key), std::nullopt);
          if (Error error = prompt.Resolve(&proceed); !error.ok()) {
            return error;
          }
        }
        if (!proceed) return Error();
        return run(c, args);
      });
}

// The fixed collection metadata of each kind of resource. The texts differ in blanks
// (the secret's first colon has none after it); they describe the same kind of record.
constexpr const char* kSecretMetadata =
    "{\"collection_type\":\"application/vnd.zelvor.vaultry.secret+json\", \"collection_total\": "
    "1}";
constexpr const char* kPolicyMetadata =
    "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret.policy+json\", "
    "\"collection_total\": 1}";
constexpr const char* kSecretGroupMetadata =
    "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret.group+json\", "
    "\"collection_total\": 1}";
constexpr const char* kSecretMetadataUpdate =
    "{\"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\", \"collection_total\": "
    "1}";

// Takes the metadata option out of the usage line, hides it and sets it to `metadata`
// exactly as if it had been given, so the required check passes and the runner copies it.
void PresetMetadata(cli::Command& command, std::string_view metadata) {
  std::string usage = command.usage_line();
  const std::string words = " " + OptionUsage(kMetadataOption, true);
  usage.erase(usage.find(words), words.size());
  command.set_usage_line(std::move(usage));
  command.AddOptionDefiner([metadata](cli::Command& c) {
    cli::Option* option = c.Options().Find(kMetadataOption);
    option->set_hidden(true);
    (void)option->Set(metadata);  // cannot fail: a text option accepts any value
  });
}

}  // namespace

CommandPtr WrapGetDeleteSecretCommand(std::shared_ptr<DeleteSecretCommandRunner> r) {
  Utilities* utils = r->utils;
  auto c = GetDeleteSecretCommand(std::move(r));
  AddDeleteConfirmation(*c, utils, "are-you-sure-you-want-to-delete-the-secret");
  return c;
}

CommandPtr WrapGetDeleteSecretGroupCommand(std::shared_ptr<DeleteSecretGroupCommandRunner> r) {
  Utilities* utils = r->utils;
  auto c = GetDeleteSecretGroupCommand(std::move(r));
  AddDeleteConfirmation(*c, utils, "are-you-sure-you-want-to-delete-the-secret-group");
  return c;
}

CommandPtr WrapGetCreateSecretCommand(std::shared_ptr<CreateSecretCommandRunner> r) {
  auto c = GetCreateSecretCommand(std::move(r));
  PresetMetadata(*c, kSecretMetadata);
  return c;
}

CommandPtr WrapGetPutPolicyCommand(std::shared_ptr<PutPolicyCommandRunner> r) {
  auto c = GetPutPolicyCommand(std::move(r));
  PresetMetadata(*c, kPolicyMetadata);
  return c;
}

CommandPtr WrapGetCreateSecretGroupCommand(std::shared_ptr<CreateSecretGroupCommandRunner> r) {
  auto c = GetCreateSecretGroupCommand(std::move(r));
  PresetMetadata(*c, kSecretGroupMetadata);
  return c;
}

CommandPtr WrapGetUpdateSecretGroupMetadataCommand(
    std::shared_ptr<UpdateSecretGroupMetadataCommandRunner> r) {
  auto c = GetUpdateSecretGroupMetadataCommand(std::move(r));
  PresetMetadata(*c, kSecretGroupMetadata);
  return c;
}

CommandPtr WrapGetUpdateSecretMetadataCommand(
    std::shared_ptr<UpdateSecretMetadataCommandRunner> r) {
  auto c = GetUpdateSecretMetadataCommand(std::move(r));
  PresetMetadata(*c, kSecretMetadataUpdate);
  return c;
}

}  // namespace vaultry::plugin
