// The seventeen factories. Each names its command, lists its options in one table and
// gives the annotations read by outside tools; the table yields both the usage line and
// the options, bound to the runner's fields, none with a shorthand or a default, the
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

// Builds the plug-in's service commands from per-command option tables. A factory passes its table
// and runner to NewServiceCommand, which composes the usage line and command texts at once and
// registers DefineOptions to run later. The parsed option values then land directly in the
// runner's fields, and the command's action calls the runner's Run, so the runner is the state
// that parsing and execution share. OptionUsage is also the pattern the metadata wrapper searches
// for in a finished usage line, so both sides must keep producing the same text: "--id ID" when
// required, "[--limit LIMIT]" when optional.
std::string OptionUsage(std::string_view name, bool required) {
  std::string words = "--" + std::string(name) + " " + AsciiUpper(name);
  return required ? words : "[" + words + "]";
}

namespace {

using Annotations = std::map<std::string, std::string>;

// Annotation keys. The descriptions stored under the first one are fixed English literals,
// separate from the translated texts that CommandText fetches.
constexpr const char* kDescription = "x-cli-description";
constexpr const char* kGenerateAdapter = "x-cli-generate-adapter-method";
constexpr const char* kCommand = "x-cli-command";

// Unscoped with bool underneath, so a table entry reads kRequired while the value still converts
// implicitly to the bool parameter of OptionUsage.
enum Need : bool { kOptional = false, kRequired = true };

// One option of a command: its name, the runner field its value goes to (the field's type
// is the option's kind: text, integer or text list) and whether it must be given.
template <typename Runner>
struct OptionSpec {
  // A view, not a copy: the tables point it at string literals, which live as long as the program.
  std::string_view name;
  // Member pointers rather than addresses, because a table is a compile-time constant shared by
  // all runners of its type; DefineOptions combines the pointer with an actual runner. The field's
  // declared type picks the alternative.
  std::variant<std::string Runner::*, int64_t Runner::*, std::vector<std::string> Runner::*> field;
  // Entries that leave this out are optional, so {"limit", &R::Limit} needs no third element.
  Need need = kOptional;
};

// A span owns nothing, and the copy kept for the deferred definition is read after the factory has
// returned. The tables must therefore have static storage; a plain local array would leave the
// span dangling.
template <typename Runner>
using OptionTable = std::span<const OptionSpec<Runner>>;

// The command's name followed by its options in table order.
template <typename Runner>
std::string UsageLine(std::string_view name, OptionTable<Runner> options) {
  // For the secrets command this gives "secrets --secret-type SECRET-TYPE [--limit LIMIT]
  // [--offset OFFSET]". Exactly one space precedes each option; the metadata wrapper relies on
  // that space when it cuts its option out.
  std::string usage(name);
  for (const OptionSpec<Runner>& option : options) {
    usage += " " + OptionUsage(option.name, option.need);
  }
  return usage;
}

// With "secret-create" and "short" the key is "vaultry-secret-create-command-short-description". A
// renamed command therefore needs its translation entries renamed too.
std::string CommandText(std::string_view command, std::string_view kind) {
  return i18n::T("vaultry-" + std::string(command) + "-command-" + std::string(kind) +
                 "-description");
}

// Defines the table's options on `command`, bound to `runner`'s fields, then marks the
// required ones; marking can only fail for a name the command does not define.
template <typename Runner>
void DefineOptions(cli::Command& command, Runner& runner, OptionTable<Runner> options) {
  for (const OptionSpec<Runner>& option : options) {
    // A fresh string for each option, since it is moved into the option set below; the description
    // has to be built from it before that move.
    std::string name(option.name);
    std::string description =
        i18n::T("vaultry-" + command.Name() + "-" + name + "-flag-description");
    cli::OptionSet& set = command.Options();
    // The lambda is instantiated once per alternative of the variant, and if constexpr keeps only
    // the Add call that fits the field's type. The other calls would not compile with that
    // pointer.
    std::visit(
        [&](auto field) {
          // The option set receives the address of the runner's own field, so the runner has to
          // stay at this address for as long as the options can be written.
          auto* target = &(runner.*field);
          using Value = std::remove_pointer_t<decltype(target)>;
          if constexpr (std::is_same_v<Value, std::string>) {
            set.AddText(std::move(name), '\0', "", std::move(description), target);
          } else if constexpr (std::is_same_v<Value, int64_t>) {
            set.AddInteger(std::move(name), '\0', 0, std::move(description), target);
          } else {
            // Reached for the text list, the one alternative left. A new kind of field in
            // OptionSpec needs a branch of its own before this one.
            set.AddTextList(std::move(name), '\0', {}, std::move(description), target);
          }
        },
        option.field);
  }
  // The marking looks options up by name, so it comes after the definitions.
  for (const OptionSpec<Runner>& option : options) {
    if (option.need == kRequired) {
      runner.utils->HandleError(command.MarkRequired(option.name), i18n::T("internal-error"));
    }
  }
}

// Callers must spell out the runner type, because neither a plain array nor {} lets the compiler
// deduce the span's element type.
template <typename Runner>
CommandPtr NewServiceCommand(std::string_view name, OptionTable<Runner> options,
                             const std::shared_ptr<Runner>& runner, Annotations annotations) {
  auto command = std::make_unique<cli::Command>(UsageLine(name, options));
  command->set_short_description(CommandText(name, "short"));
  command->set_long_description(CommandText(name, "long"));
  // The lambda holds its own share of the runner, which keeps it alive after the factory's pointer
  // is gone. The delete wrapper takes this action out and calls it from its own, so that share
  // lives on there.
  command->set_action([runner](cli::Command& c, const std::vector<std::string>& args) {
    runner->Run(c, args);
    // Run's outcome is not passed on through this value: the Error is default-constructed whatever
    // Run did.
    return Error();
  });
  command->annotations() = std::move(annotations);
  // The secret-groups command passes an empty table and gets no definer here.
  if (!options.empty()) {
    // Registered before the factory returns, so ahead of those the wrappers add. The metadata
    // wrapper's definer looks up an option that this one creates and uses the result without a
    // null check, so the order matters.
    command->AddOptionDefiner(
        [runner, options](cli::Command& c) { DefineOptions(c, *runner, options); });
  }
  return command;
}

}  // namespace

CommandPtr GetListAllSecretsCommand(std::shared_ptr<ListAllSecretsCommandRunner> r) {
  using R = ListAllSecretsCommandRunner;
  // No entry is marked required, so the command can be run without options and its usage line
  // shows all five in brackets.
  static constexpr OptionSpec<R> kOptions[] = {{"limit", &R::Limit},
                                               {"offset", &R::Offset},
                                               {"search", &R::Search},
                                               {"sort-by", &R::SortBy},
                                               {"groups", &R::Groups}};
  return NewServiceCommand<R>(
      "all-secrets", kOptions, r,
      {{kDescription, "List all of the secrets in your Vaultry instance."}});
}

CommandPtr GetGetConfigCommand(std::shared_ptr<GetConfigCommandRunner> r) {
  using R = GetConfigCommandRunner;
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired}};
  return NewServiceCommand<R>(
      "config", kOptions, r,
      {{kDescription, "Get the configuration that is associated with a given secret type."}});
}

CommandPtr GetPutConfigCommand(std::shared_ptr<PutConfigCommandRunner> r) {
  using R = PutConfigCommandRunner;
  // The placeholder is the whole option name in capitals, so the second entry appears as
  // "--engine-config-one-of ENGINE-CONFIG-ONE-OF".
  static constexpr OptionSpec<R> kOptions[] = {
      {"secret-type", &R::SecretType, kRequired},
      {"engine-config-one-of", &R::EngineConfigOneOf, kRequired}};
  return NewServiceCommand<R>(
      "config-update", kOptions, r,
      {{kDescription, "Update the configuration for the given secret type."},
       {kCommand, "config-update"}});
}

CommandPtr GetGetPolicyCommand(std::shared_ptr<GetPolicyCommandRunner> r) {
  using R = GetPolicyCommandRunner;
  // The usage line becomes "policy --secret-type SECRET-TYPE --id ID [--policy POLICY]".
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired},
                                               {"policy", &R::Policy}};
  return NewServiceCommand<R>(
      "policy", kOptions, r,
      {{kDescription, "List the policies that are associated with a secret."}});
}

CommandPtr GetPutPolicyCommand(std::shared_ptr<PutPolicyCommandRunner> r) {
  using R = PutPolicyCommandRunner;
  // The metadata entry must stay in the table and stay required. PresetMetadata searches for the
  // unbracketed form and erases at the position found; without a match, std::string::erase throws
  // std::out_of_range.
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired},
                                               {"metadata", &R::Metadata, kRequired},
                                               {"resources", &R::Resources, kRequired},
                                               {"policy", &R::Policy}};
  return NewServiceCommand<R>("policy-update", kOptions, r,
                              {{kDescription, "Set a rotation policy for a secret."},
                               {kGenerateAdapter, "true"},
                               {kCommand, "policy-update"}});
}

CommandPtr GetGetSecretCommand(std::shared_ptr<GetSecretCommandRunner> r) {
  using R = GetSecretCommandRunner;
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired}};
  return NewServiceCommand<R>("secret", kOptions, r,
                              {{kDescription,
                                "Get a secret and its details. This command returns the secret "
                                "data that is associated with your secret."}});
}

CommandPtr GetCreateSecretCommand(std::shared_ptr<CreateSecretCommandRunner> r) {
  using R = CreateSecretCommandRunner;
  // WrapGetCreateSecretCommand turns "secret-create --secret-type SECRET-TYPE --metadata METADATA
  // --resources RESOURCES" into "secret-create --secret-type SECRET-TYPE --resources RESOURCES".
  // The option itself stays defined and required, and the preset value satisfies it.
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"metadata", &R::Metadata, kRequired},
                                               {"resources", &R::Resources, kRequired}};
  return NewServiceCommand<R>("secret-create", kOptions, r,
                              {{kDescription, "Create a secret and store it in your instance."},
                               {kGenerateAdapter, "true"}});
}

CommandPtr GetDeleteSecretCommand(std::shared_ptr<DeleteSecretCommandRunner> r) {
  using R = DeleteSecretCommandRunner;
  // The force option is not listed here: AddDeleteConfirmation defines it through a second
  // definer, so it has no runner field and does not appear in this usage line.
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired}};
  return NewServiceCommand<R>("secret-delete", kOptions, r,
                              {{kDescription, "Delete a secret."}, {kGenerateAdapter, "true"}});
}

CommandPtr GetGetSecretGroupCommand(std::shared_ptr<GetSecretGroupCommandRunner> r) {
  using R = GetSecretGroupCommandRunner;
  static constexpr OptionSpec<R> kOptions[] = {{"id", &R::ID, kRequired}};
  return NewServiceCommand<R>("secret-group", kOptions, r,
                              {{kDescription, "Get the metadata of a secret group."}});
}

CommandPtr GetCreateSecretGroupCommand(std::shared_ptr<CreateSecretGroupCommandRunner> r) {
  using R = CreateSecretGroupCommandRunner;
  static constexpr OptionSpec<R> kOptions[] = {{"metadata", &R::Metadata, kRequired},
                                               {"resources", &R::Resources, kRequired}};
  return NewServiceCommand<R>("secret-group-create", kOptions, r,
                              {{kDescription,
                                "Create a secret group to organize secrets and control who on "
                                "your team has access to them."},
                               {kGenerateAdapter, "true"}});
}

CommandPtr GetDeleteSecretGroupCommand(std::shared_ptr<DeleteSecretGroupCommandRunner> r) {
  using R = DeleteSecretGroupCommandRunner;
  // As with secret-delete, the confirmation and its force option come from the wrapper; run
  // unwrapped, this command deletes without asking.
  static constexpr OptionSpec<R> kOptions[] = {{"id", &R::ID, kRequired}};
  return NewServiceCommand<R>(
      "secret-group-delete", kOptions, r,
      {{kDescription,
        "Delete a secret group. To delete a group that has contained secrets, be sure to first "
        "delete the secrets that are associated with the group."},
       {kGenerateAdapter, "true"}});
}

CommandPtr GetUpdateSecretGroupMetadataCommand(
    std::shared_ptr<UpdateSecretGroupMetadataCommandRunner> r) {
  using R = UpdateSecretGroupMetadataCommandRunner;
  // Metadata is required here for the wrapper's sake too, and is preset to the same text as for
  // secret-group-create.
  static constexpr OptionSpec<R> kOptions[] = {{"id", &R::ID, kRequired},
                                               {"metadata", &R::Metadata, kRequired},
                                               {"resources", &R::Resources, kRequired}};
  return NewServiceCommand<R>(
      "secret-group-metadata-update", kOptions, r,
      {{kDescription, "Update the metadata of a secret group, such as its name or description."},
       {kGenerateAdapter, "true"}});
}

CommandPtr GetListSecretGroupsCommand(std::shared_ptr<ListSecretGroupsCommandRunner> r) {
  using R = ListSecretGroupsCommandRunner;
  // The braces make an empty span, so the usage line is just the command name.
  return NewServiceCommand<R>(
      "secret-groups", {}, r,
      {{kDescription, "List the secret groups that are available in your Vaultry instance."}});
}

CommandPtr GetGetSecretMetadataCommand(std::shared_ptr<GetSecretMetadataCommandRunner> r) {
  using R = GetSecretMetadataCommandRunner;
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired}};
  // The description quotes the secret command and its two options, so a change to that command's
  // name or table has to be repeated in this text.
  return NewServiceCommand<R>(
      "secret-metadata", kOptions, r,
      {{kDescription,
        "Get the metadata of a secret, such as its name and creation date. To retrieve the "
        "value of a secret, use `tarvex vaultry secret --secret-type SECRET-TYPE --id ID`."}});
}

CommandPtr GetUpdateSecretMetadataCommand(std::shared_ptr<UpdateSecretMetadataCommandRunner> r) {
  using R = UpdateSecretMetadataCommandRunner;
  // The wrapper hides the metadata option, leaving the user to give the secret type, the ID and
  // the resources.
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired},
                                               {"metadata", &R::Metadata, kRequired},
                                               {"resources", &R::Resources, kRequired}};
  return NewServiceCommand<R>(
      "secret-metadata-update", kOptions, r,
      {{kDescription,
        "Update the metadata of a secret, such as its name or description. To rotate the value "
        "of a secret, use `tarvex vaultry secret-update --secret-type SECRET-TYPE --id ID "
        "--action rotate`."},
       {kGenerateAdapter, "true"}});
}

CommandPtr GetUpdateSecretCommand(std::shared_ptr<UpdateSecretCommandRunner> r) {
  using R = UpdateSecretCommandRunner;
  // The body option fills a field of a different name. Usage line and translation key follow the
  // option name, so the user sees "--body BODY".
  static constexpr OptionSpec<R> kOptions[] = {{"secret-type", &R::SecretType, kRequired},
                                               {"id", &R::ID, kRequired},
                                               {"action", &R::Action, kRequired},
                                               {"body", &R::SecretActionOneOf, kRequired}};
  return NewServiceCommand<R>("secret-update", kOptions, r,
                              {{kDescription, "Invoke an action on a secret."}});
}

CommandPtr GetListSecretsCommand(std::shared_ptr<ListSecretsCommandRunner> r) {
  using R = ListSecretsCommandRunner;
  // Table order is also the order in the usage line, which puts the required option ahead of the
  // two paging ones.
  static constexpr OptionSpec<R> kOptions[] = {
      {"secret-type", &R::SecretType, kRequired}, {"limit", &R::Limit}, {"offset", &R::Offset}};
  return NewServiceCommand<R>(
      "secrets", kOptions, r,
      {{kDescription, "List secrets in your instance based on the type that you specify."}});
}

}  // namespace vaultry::plugin
