// The seventeen factories. Each creates its command with the usage line, the translated
// descriptions ("vaultry-<command>-command-short-description" and "-long-"), the
// annotations read by outside tools, and its options bound to the runner's fields, none
// with a shorthand or a default; then it marks the required ones. The options are defined
// when something first looks at them (see cli::Command::AddOptionDefiner).
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "i18n/i18n.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {
namespace {

using Annotations = std::map<std::string, std::string>;

constexpr const char* kDescription = "x-cli-description";
constexpr const char* kGenerateAdapter = "x-cli-generate-adapter-method";
constexpr const char* kCommand = "x-cli-command";

std::string CommandText(std::string_view command, std::string_view kind) {
  return i18n::T("vaultry-" + std::string(command) + "-command-" + std::string(kind) +
                 "-description");
}

// Defines the options of one command on it, bound to the runner's fields.
class OptionBinder {
 public:
  OptionBinder(cli::Command& command, Utilities* utils) : command_(command), utils_(utils) {}

  OptionBinder& Text(std::string_view name, std::string* field) {
    command_.Options().AddText(std::string(name), '\0', "", Description(name), field);
    return *this;
  }
  OptionBinder& Integer(std::string_view name, int64_t* field) {
    command_.Options().AddInteger(std::string(name), '\0', 0, Description(name), field);
    return *this;
  }
  OptionBinder& TextList(std::string_view name, std::vector<std::string>* field) {
    command_.Options().AddTextList(std::string(name), '\0', {}, Description(name), field);
    return *this;
  }
  // Marking can only fail for a name the command does not define.
  void Required(std::initializer_list<std::string_view> names) {
    for (auto name : names) {
      utils_->HandleError(command_.MarkRequired(name), i18n::T("internal-error"));
    }
  }

 private:
  std::string Description(std::string_view option) const {
    return i18n::T("vaultry-" + command_.Name() + "-" + std::string(option) + "-flag-description");
  }

  cli::Command& command_;
  Utilities* utils_;
};

template <typename Runner>
CommandPtr NewServiceCommand(std::string usage, const std::shared_ptr<Runner>& runner,
                             Annotations annotations) {
  auto command = std::make_unique<cli::Command>(std::move(usage));
  command->set_short_description(CommandText(command->Name(), "short"));
  command->set_long_description(CommandText(command->Name(), "long"));
  command->set_action([runner](cli::Command& c, const std::vector<std::string>& args) {
    runner->Run(c, args);
    return Error();
  });
  command->annotations() = std::move(annotations);
  return command;
}

}  // namespace

CommandPtr GetListAllSecretsCommand(std::shared_ptr<ListAllSecretsCommandRunner> r) {
  auto c = NewServiceCommand(
      "all-secrets [--limit LIMIT] [--offset OFFSET] [--search SEARCH] [--sort-by SORT-BY] "
      "[--groups GROUPS]",
      r, {{kDescription, "List all of the secrets in your Vaultry instance."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Integer("limit", &r->Limit)
        .Integer("offset", &r->Offset)
        .Text("search", &r->Search)
        .Text("sort-by", &r->SortBy)
        .TextList("groups", &r->Groups);
  });
  return c;
}

CommandPtr GetGetConfigCommand(std::shared_ptr<GetConfigCommandRunner> r) {
  auto c = NewServiceCommand(
      "config --secret-type SECRET-TYPE", r,
      {{kDescription, "Get the configuration that is associated with a given secret type."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils).Text("secret-type", &r->SecretType).Required({"secret-type"});
  });
  return c;
}

CommandPtr GetPutConfigCommand(std::shared_ptr<PutConfigCommandRunner> r) {
  auto c = NewServiceCommand(
      "config-update --secret-type SECRET-TYPE --engine-config-one-of ENGINE-CONFIG-ONE-OF", r,
      {{kDescription, "Update the configuration for the given secret type."},
       {kCommand, "config-update"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("engine-config-one-of", &r->EngineConfigOneOf)
        .Required({"secret-type", "engine-config-one-of"});
  });
  return c;
}

CommandPtr GetGetPolicyCommand(std::shared_ptr<GetPolicyCommandRunner> r) {
  auto c =
      NewServiceCommand("policy --secret-type SECRET-TYPE --id ID [--policy POLICY]", r,
                        {{kDescription, "List the policies that are associated with a secret."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Text("policy", &r->Policy)
        .Required({"secret-type", "id"});
  });
  return c;
}

CommandPtr GetPutPolicyCommand(std::shared_ptr<PutPolicyCommandRunner> r) {
  auto c = NewServiceCommand(
      "policy-update --secret-type SECRET-TYPE --id ID --metadata METADATA --resources "
      "RESOURCES [--policy POLICY]",
      r,
      {{kDescription, "Set a rotation policy for a secret."},
       {kGenerateAdapter, "true"},
       {kCommand, "policy-update"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Text("metadata", &r->Metadata)
        .Text("resources", &r->Resources)
        .Text("policy", &r->Policy)
        .Required({"secret-type", "id", "metadata", "resources"});
  });
  return c;
}

CommandPtr GetGetSecretCommand(std::shared_ptr<GetSecretCommandRunner> r) {
  auto c = NewServiceCommand("secret --secret-type SECRET-TYPE --id ID", r,
                             {{kDescription,
                               "Get a secret and its details. This command returns the secret "
                               "data that is associated with your secret."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Required({"secret-type", "id"});
  });
  return c;
}

CommandPtr GetCreateSecretCommand(std::shared_ptr<CreateSecretCommandRunner> r) {
  auto c = NewServiceCommand(
      "secret-create --secret-type SECRET-TYPE --metadata METADATA --resources RESOURCES", r,
      {{kDescription, "Create a secret and store it in your instance."},
       {kGenerateAdapter, "true"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("metadata", &r->Metadata)
        .Text("resources", &r->Resources)
        .Required({"secret-type", "metadata", "resources"});
  });
  return c;
}

CommandPtr GetDeleteSecretCommand(std::shared_ptr<DeleteSecretCommandRunner> r) {
  auto c = NewServiceCommand("secret-delete --secret-type SECRET-TYPE --id ID", r,
                             {{kDescription, "Delete a secret."}, {kGenerateAdapter, "true"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Required({"secret-type", "id"});
  });
  return c;
}

CommandPtr GetGetSecretGroupCommand(std::shared_ptr<GetSecretGroupCommandRunner> r) {
  auto c = NewServiceCommand("secret-group --id ID", r,
                             {{kDescription, "Get the metadata of a secret group."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils).Text("id", &r->ID).Required({"id"});
  });
  return c;
}

CommandPtr GetCreateSecretGroupCommand(std::shared_ptr<CreateSecretGroupCommandRunner> r) {
  auto c = NewServiceCommand("secret-group-create --metadata METADATA --resources RESOURCES", r,
                             {{kDescription,
                               "Create a secret group to organize secrets and control who on "
                               "your team has access to them."},
                              {kGenerateAdapter, "true"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("metadata", &r->Metadata)
        .Text("resources", &r->Resources)
        .Required({"metadata", "resources"});
  });
  return c;
}

CommandPtr GetDeleteSecretGroupCommand(std::shared_ptr<DeleteSecretGroupCommandRunner> r) {
  auto c = NewServiceCommand(
      "secret-group-delete --id ID", r,
      {{kDescription,
        "Delete a secret group. To delete a group that has contained secrets, be sure to first "
        "delete the secrets that are associated with the group."},
       {kGenerateAdapter, "true"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils).Text("id", &r->ID).Required({"id"});
  });
  return c;
}

CommandPtr GetUpdateSecretGroupMetadataCommand(
    std::shared_ptr<UpdateSecretGroupMetadataCommandRunner> r) {
  auto c = NewServiceCommand(
      "secret-group-metadata-update --id ID --metadata METADATA --resources RESOURCES", r,
      {{kDescription, "Update the metadata of a secret group, such as its name or description."},
       {kGenerateAdapter, "true"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("id", &r->ID)
        .Text("metadata", &r->Metadata)
        .Text("resources", &r->Resources)
        .Required({"id", "metadata", "resources"});
  });
  return c;
}

CommandPtr GetListSecretGroupsCommand(std::shared_ptr<ListSecretGroupsCommandRunner> r) {
  return NewServiceCommand(
      "secret-groups", r,
      {{kDescription, "List the secret groups that are available in your Vaultry instance."}});
}

CommandPtr GetGetSecretMetadataCommand(std::shared_ptr<GetSecretMetadataCommandRunner> r) {
  auto c = NewServiceCommand(
      "secret-metadata --secret-type SECRET-TYPE --id ID", r,
      {{kDescription,
        "Get the metadata of a secret, such as its name and creation date. To retrieve the "
        "value of a secret, use `tarvex vaultry secret --secret-type SECRET-TYPE --id ID`."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Required({"secret-type", "id"});
  });
  return c;
}

CommandPtr GetUpdateSecretMetadataCommand(std::shared_ptr<UpdateSecretMetadataCommandRunner> r) {
  auto c = NewServiceCommand(
      "secret-metadata-update --secret-type SECRET-TYPE --id ID --metadata METADATA --resources "
      "RESOURCES",
      r,
      {{kDescription,
        "Update the metadata of a secret, such as its name or description. To rotate the value "
        "of a secret, use `tarvex vaultry secret-update --secret-type SECRET-TYPE --id ID "
        "--action rotate`."},
       {kGenerateAdapter, "true"}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Text("metadata", &r->Metadata)
        .Text("resources", &r->Resources)
        .Required({"secret-type", "id", "metadata", "resources"});
  });
  return c;
}

CommandPtr GetUpdateSecretCommand(std::shared_ptr<UpdateSecretCommandRunner> r) {
  auto c = NewServiceCommand(
      "secret-update --secret-type SECRET-TYPE --id ID --action ACTION --body BODY", r,
      {{kDescription, "Invoke an action on a secret."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Text("id", &r->ID)
        .Text("action", &r->Action)
        .Text("body", &r->SecretActionOneOf)
        .Required({"secret-type", "id", "action", "body"});
  });
  return c;
}

CommandPtr GetListSecretsCommand(std::shared_ptr<ListSecretsCommandRunner> r) {
  auto c = NewServiceCommand(
      "secrets --secret-type SECRET-TYPE [--limit LIMIT] [--offset OFFSET]", r,
      {{kDescription, "List secrets in your instance based on the type that you specify."}});
  c->AddOptionDefiner([r](cli::Command& command) {
    OptionBinder(command, r->utils)
        .Text("secret-type", &r->SecretType)
        .Integer("limit", &r->Limit)
        .Integer("offset", &r->Offset)
        .Required({"secret-type"});
  });
  return c;
}

}  // namespace vaultry::plugin
