// The seventeen factories. Each names its command and gives the annotations read by
// outside tools; its runner's option table (runners.h) yields the usage line and the
// options, bound to the runner's fields, none with a shorthand or a default, the
// required ones marked. The descriptions are translated ("vaultry-<command>-command-short-
// description" and "-long-", "vaultry-<command>-<option>-flag-description"). The options
// are defined when something first looks at them (see cli::Command::AddOptionDefiner);
// the usage line is needed earlier, by the metadata answer.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "i18n/i18n.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {

// Gives one option's part of the usage line, its value placeholder being the name in upper case. A
// required "secret-type" becomes "--secret-type SECRET-TYPE", while an optional "limit" becomes
// "[--limit LIMIT]".
std::string OptionUsage(std::string_view name, bool required) {
  std::string words = "--" + std::string(name) + " " + AsciiUpper(name);
  return required ? words : "[" + words + "]";
}

namespace {

using Annotations = std::map<std::string, std::string>;

// Annotation keys. Every factory sets the description, as fixed English text separate from the
// translated one. The adapter key is either "true" or left out, never "false", and the command key
// is given just by config-update and policy-update, where it repeats the command's name.
constexpr const char* kDescription = "x-cli-description";
constexpr const char* kGenerateAdapter = "x-cli-generate-adapter-method";
constexpr const char* kCommand = "x-cli-command";

// The command's name followed by its options in table order.
template <typename Runner>
std::string UsageLine(std::string_view name, OptionTable<Runner> options) {
  // For "policy" the result is "policy --secret-type SECRET-TYPE --id ID [--policy POLICY]". With
  // an empty table it is the bare name, so reordering a runner's table also reorders what the user
  // reads here.
  std::string usage(name);
  for (const OptionRow<Runner>& option : options) {
    usage += " " + OptionUsage(option.name, option.need);
  }
  return usage;
}

// `kind` is "short" or "long" and becomes part of the message key. The lookup happens while the
// factory runs, earlier than the lookups of the option descriptions.
std::string CommandText(std::string_view command, std::string_view kind) {
  return i18n::T("vaultry-" + std::string(command) + "-command-" + std::string(kind) +
                 "-description");
}

// The three overloads let DefineOptions pick the parser kind from the type of the runner field
// alone. `target` is kept as a raw pointer for the parser to write through, so the runner must
// outlive the option set.
void DefineOption(cli::OptionSet& set, std::string name, std::string description,
                  std::string* target) {
  set.AddText(std::move(name), '\0', "", std::move(description), target);
}
// The default of 0 is not sent as a value: CopySetOptions skips options that are not marked as
// changed, so an explicit 0 and an absent option stay distinct.
void DefineOption(cli::OptionSet& set, std::string name, std::string description, int64_t* target) {
  set.AddInteger(std::move(name), '\0', 0, std::move(description), target);
}
void DefineOption(cli::OptionSet& set, std::string name, std::string description,
                  std::vector<std::string>* target) {
  set.AddTextList(std::move(name), '\0', {}, std::move(description), target);
}

// Defines the table's options on `command`, bound to `runner`'s fields, then marks the
// required ones; marking can only fail for a name the command does not define.
template <typename Runner>
void DefineOptions(cli::Command& command, Runner& runner, OptionTable<Runner> options) {
  for (const OptionRow<Runner>& option : options) {
    // An owned copy, because the name is moved into the option set below. The description's key is
    // built from it first, so these two statements must keep their order.
    std::string name(option.name);
    std::string description =
        i18n::T("vaultry-" + command.Name() + "-" + name + "-flag-description");
    // The visitor runs once per row, which makes the moves inside it sound. Every alternative of
    // `copy` has a `field`, and its type selects the overload; a JSON option's field is a string,
    // so it is defined as plain text and decoded only when the command runs.
    std::visit(
        [&](const auto& copy) {
          DefineOption(command.Options(), std::move(name), std::move(description),
                       &(runner.*copy.field));
        },
        option.copy);
  }
  // A second pass, since an option has to exist before it can be marked. It reads the row's own
  // name, which the moves above did not touch.
  for (const OptionRow<Runner>& option : options) {
    if (option.need == kRequired) {
      // `utils` is null in a newly built runner and must be set before the options are first
      // looked at, not merely before the command runs.
      runner.utils->HandleError(command.MarkRequired(option.name), i18n::T("internal-error"));
    }
  }
}

// The command `name` with the options of its runner's table.
template <typename Runner>
CommandPtr NewServiceCommand(std::string_view name, const std::shared_ptr<Runner>& runner,
                             Annotations annotations) {
  // Accepts both forms of kOptions, an array or an empty span. The span refers to static data, so
  // copies of it may be kept in closures.
  OptionTable<Runner> options(Runner::kOptions);
  auto command = std::make_unique<cli::Command>(UsageLine(name, options));
  command->set_short_description(CommandText(name, "short"));
  command->set_long_description(CommandText(name, "long"));
  // The closure shares ownership of the runner and so keeps the fields alive that the options
  // write into. It reports success whenever Run returns, because Run passes failures to the
  // utilities instead of returning them.
  command->set_action([runner](cli::Command& c, const std::vector<std::string>& args) {
    runner->Run(c, args);
    return Error();
  });
  command->annotations() = std::move(annotations);
  // An empty table, as secret-groups has, needs no definer.
  if (!options.empty()) {
    // Captures the runner and the span by value, since this runs after the factory has returned.
    // The command comes in as the parameter, so the closure needs no pointer to it.
    command->AddOptionDefiner(
        [runner, options](cli::Command& c) { DefineOptions(c, *runner, options); });
  }
  return command;
}

}  // namespace

// The runner type is deduced from `r`, and with it the option table; a factory adds just the name
// and the annotations. All five options here are optional, so the command can run without any.
CommandPtr GetListAllSecretsCommand(std::shared_ptr<ListAllSecretsCommandRunner> r) {
  return NewServiceCommand("all-secrets", r,
                           {{kDescription, "List all of the secrets in your Vaultry instance."}});
}

CommandPtr GetGetConfigCommand(std::shared_ptr<GetConfigCommandRunner> r) {
  return NewServiceCommand(
      "config", r,
      {{kDescription, "Get the configuration that is associated with a given secret type."}});
}

// Both options are required, and engine-config-one-of takes the text of a JSON object. The runner
// ends with Ending::kEmpty, so no result body is printed.
CommandPtr GetPutConfigCommand(std::shared_ptr<PutConfigCommandRunner> r) {
  return NewServiceCommand("config-update", r,
                           {{kDescription, "Update the configuration for the given secret type."},
                            {kCommand, "config-update"}});
}

CommandPtr GetGetPolicyCommand(std::shared_ptr<GetPolicyCommandRunner> r) {
  return NewServiceCommand(
      "policy", r, {{kDescription, "List the policies that are associated with a secret."}});
}

CommandPtr GetPutPolicyCommand(std::shared_ptr<PutPolicyCommandRunner> r) {
  return NewServiceCommand("policy-update", r,
                           {{kDescription, "Set a rotation policy for a secret."},
                            {kGenerateAdapter, "true"},
                            {kCommand, "policy-update"}});
}

CommandPtr GetGetSecretCommand(std::shared_ptr<GetSecretCommandRunner> r) {
  return NewServiceCommand("secret", r,
                           {{kDescription,
                             "Get a secret and its details. This command returns the secret "
                             "data that is associated with your secret."}});
}

CommandPtr GetCreateSecretCommand(std::shared_ptr<CreateSecretCommandRunner> r) {
  return NewServiceCommand("secret-create", r,
                           {{kDescription, "Create a secret and store it in your instance."},
                            {kGenerateAdapter, "true"}});
}

CommandPtr GetDeleteSecretCommand(std::shared_ptr<DeleteSecretCommandRunner> r) {
  return NewServiceCommand("secret-delete", r,
                           {{kDescription, "Delete a secret."}, {kGenerateAdapter, "true"}});
}

CommandPtr GetGetSecretGroupCommand(std::shared_ptr<GetSecretGroupCommandRunner> r) {
  return NewServiceCommand("secret-group", r,
                           {{kDescription, "Get the metadata of a secret group."}});
}

CommandPtr GetCreateSecretGroupCommand(std::shared_ptr<CreateSecretGroupCommandRunner> r) {
  return NewServiceCommand("secret-group-create", r,
                           {{kDescription,
                             "Create a secret group to organize secrets and control who on "
                             "your team has access to them."},
                            {kGenerateAdapter, "true"}});
}

CommandPtr GetDeleteSecretGroupCommand(std::shared_ptr<DeleteSecretGroupCommandRunner> r) {
  return NewServiceCommand(
      "secret-group-delete", r,
      {{kDescription,
        "Delete a secret group. To delete a group that has contained secrets, be sure to first "
        "delete the secrets that are associated with the group."},
       {kGenerateAdapter, "true"}});
}

CommandPtr GetUpdateSecretGroupMetadataCommand(
    std::shared_ptr<UpdateSecretGroupMetadataCommandRunner> r) {
  return NewServiceCommand(
      "secret-group-metadata-update", r,
      {{kDescription, "Update the metadata of a secret group, such as its name or description."},
       {kGenerateAdapter, "true"}});
}

CommandPtr GetListSecretGroupsCommand(std::shared_ptr<ListSecretGroupsCommandRunner> r) {
  return NewServiceCommand(
      "secret-groups", r,
      {{kDescription, "List the secret groups that are available in your Vaultry instance."}});
}

// The command quoted in the description is written by hand and matches the usage line built for
// "secret". A change to that runner's table does not reach this text.
CommandPtr GetGetSecretMetadataCommand(std::shared_ptr<GetSecretMetadataCommandRunner> r) {
  return NewServiceCommand(
      "secret-metadata", r,
      {{kDescription,
        "Get the metadata of a secret, such as its name and creation date. To retrieve the "
        "value of a secret, use `tarvex vaultry secret --secret-type SECRET-TYPE --id ID`."}});
}

CommandPtr GetUpdateSecretMetadataCommand(std::shared_ptr<UpdateSecretMetadataCommandRunner> r) {
  return NewServiceCommand(
      "secret-metadata-update", r,
      {{kDescription,
        "Update the metadata of a secret, such as its name or description. To rotate the value "
        "of a secret, use `tarvex vaultry secret-update --secret-type SECRET-TYPE --id ID "
        "--action rotate`."},
       {kGenerateAdapter, "true"}});
}

// The usage line shows "--body BODY", although the runner holds that option in its
// SecretActionOneOf field; the table row ties the two names together.
CommandPtr GetUpdateSecretCommand(std::shared_ptr<UpdateSecretCommandRunner> r) {
  return NewServiceCommand("secret-update", r, {{kDescription, "Invoke an action on a secret."}});
}

CommandPtr GetListSecretsCommand(std::shared_ptr<ListSecretsCommandRunner> r) {
  return NewServiceCommand(
      "secrets", r,
      {{kDescription, "List secrets in your instance based on the type that you specify."}});
}

}  // namespace vaultry::plugin
