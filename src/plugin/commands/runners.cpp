#include "plugin/commands/runners.h"

#include <utility>

#include "base/json_parser.h"
#include "base/json_tree.h"
#include "core/unmarshal_v2.h"
#include "http/header.h"
#include "i18n/i18n.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {
namespace {

using namespace vaultryv1;

// The service's name in the external configuration.
constexpr const char* kServiceName = "vaultry";

// The copy rules. Each is called only for an option that was set; a decoding failure
// ends the process before anything is sent.
class OptionCopier {
 public:
  explicit OptionCopier(Utilities& utils) : utils_(utils) {}

  // A JSON object option decoded into model `M` by `decoder`; `field` holds the record.
  template <typename Field, typename D>
  void Object(const std::string& optionName, const std::string& value, const char* modelName,
              core::ModelDecoder<D> decoder, Field& field) {
    JsonTree document = Parse(optionName, value, JsonType::kObject);
    std::shared_ptr<D> model;
    utils_.HandleError(
        core::UnmarshalModel(core::RawInput::Document(&document.root()), "", model, decoder),
        ModelError(optionName, modelName));
    field = std::move(model);
  }

  // A JSON array option, every element decoded into model `M`, order kept.
  template <typename Element, typename D>
  void Array(const std::string& optionName, const std::string& value, const char* modelName,
             core::ModelDecoder<D> decoder, std::optional<std::vector<Element>>& field) {
    JsonTree document = Parse(optionName, value, JsonType::kArray);
    std::optional<std::vector<Element>> list;
    utils_.HandleError(
        core::UnmarshalModel(core::RawInput::Document(&document.root()), "", list, decoder),
        ModelError(optionName, modelName));
    field = std::move(list);
  }

 private:
  // The option's bytes read as JSON of the expected kind; null stands for no value and
  // is left to the model decoder to refuse.
  JsonTree Parse(const std::string& optionName, const std::string& value, JsonType kind) {
    Result<JsonTree> document = ParseJsonTree(utils_.GetJsonStringAsBytes(value));
    Error error = document.error();
    if (error.ok() && !document->root().is_null() && document->root().type() != kind) {
      error = Error(std::string("cannot decode a JSON ") + TypeName(document->root()) +
                    " as a JSON " + (kind == JsonType::kObject ? "object" : "array"));
    }
    utils_.HandleError(error, i18n::T("json-parsing-error", {{"FLAG_NAME", optionName}}));
    return std::move(document).value();
  }

  static std::string ModelError(const std::string& optionName, const char* modelName) {
    return i18n::T("model-parsing-error", {{"FLAG_NAME", optionName}, {"MODEL_NAME", modelName}});
  }

  Utilities& utils_;
};

}  // namespace

std::shared_ptr<VaultryV1>& SharedServiceClient() {
  // Lives as long as the process: the process may end inside a call.
  static auto* client = new std::shared_ptr<VaultryV1>();
  return *client;
}

ServiceCommandHelper& CommandHelper() {
  static auto* helper = new ServiceCommandHelper();
  return *helper;
}

void ServiceCommandHelper::InitializeServiceInstance() {
  Result<std::shared_ptr<core::Authenticator>> authenticator =
      utils->GetAuthenticator(kServiceName);
  utils->HandleError(authenticator.error(), i18n::T("credentials-error"));

  VaultryV1Options options;
  options.Authenticator = *authenticator;
  VaultryV1AndError created = NewVaultryV1UsingExternalConfig(options);
  utils->HandleError(created.error, i18n::T("config-error"));
  utils->HandleError(
      utils->PostProcessServiceConfiguration(*created.client->Service(), kServiceName),
      i18n::T("config-error"));

  http::Header headers;
  http::HeaderSet(headers, "X-Original-User-Agent", std::string("vaultry/") + kPluginVersion);
  created.client->SetDefaultHeaders(std::move(headers));
  // Runners print the response and never read a model: a long listing is decoded into
  // what is printed without holding all its models as well.
  created.client->SetReturnModels(false);
  SharedServiceClient() = std::move(created.client);
}

void BeforeCall(Utilities& utils) {
  CommandHelper().InitializeServiceInstance();
  utils.ConfirmRunningCommand();
}

void AfterCall(Utilities& utils, const SendResult& sent, Ending ending) {
  if (ending == Ending::kEmpty) {
    utils.ProcessEmptyResponse(sent.response, sent.error);
  } else {
    utils.ProcessResponse(sent.response, sent.error);
  }
}

// The copy rules of the options that mean the same in every command that has them,
// bound to the runner field of the same name. Text options are copied also when empty;
// integers and lists as the parser read them; the collection metadata is decoded.
namespace {

template <typename Runner, typename Options>
void CopySharedOption(Runner& runner, const std::string& name, Options& options) {
  if constexpr (requires { runner.SecretType; }) {
    if (name == "secret-type") options.SetSecretType(runner.SecretType);
  }
  if constexpr (requires { runner.ID; }) {
    if (name == "id") options.SetID(runner.ID);
  }
  if constexpr (requires { runner.Policy; }) {
    if (name == "policy") options.SetPolicy(runner.Policy);
  }
  if constexpr (requires { runner.Action; }) {
    if (name == "action") options.SetAction(runner.Action);
  }
  if constexpr (requires { runner.Limit; }) {
    if (name == "limit") options.SetLimit(runner.Limit);
    if (name == "offset") options.SetOffset(runner.Offset);
  }
  if constexpr (requires { runner.Metadata; }) {
    if (name == "metadata") {
      OptionCopier(*runner.utils)
          .Object(name, runner.Metadata, "CollectionMetadata", &UnmarshalCollectionMetadata,
                  options.Metadata);
    }
  }
}

}  // namespace

// Each runner: the shared rules, then those of its own options.

void ListAllSecretsCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "search") options.SetSearch(Search);
  if (name == "sort-by") options.SetSortBy(SortBy);
  if (name == "groups") options.SetGroups(Groups);
}

void GetConfigCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void PutConfigCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "engine-config-one-of") {
    OptionCopier(*utils).Object(name, EngineConfigOneOf, "EngineConfigOneOf",
                                &UnmarshalEngineConfigOneOf, options.EngineConfigOneOf);
  }
}

void GetPolicyCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void PutPolicyCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "resources") {
    OptionCopier(*utils).Array(name, Resources, "SecretPolicyRotation",
                               &UnmarshalSecretPolicyRotation, options.Resources);
  }
}

void GetSecretCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void CreateSecretCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "resources") {
    OptionCopier(*utils).Array(name, Resources, "SecretResource", &UnmarshalSecretResource,
                               options.Resources);
  }
}

void DeleteSecretCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void GetSecretGroupCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void CreateSecretGroupCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "resources") {
    OptionCopier(*utils).Array(name, Resources, "SecretGroupResource",
                               &UnmarshalSecretGroupResource, options.Resources);
  }
}

void DeleteSecretGroupCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void UpdateSecretGroupMetadataCommandRunner::CopyOption(const cli::Option& option,
                                                        Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "resources") {
    OptionCopier(*utils).Array(name, Resources, "SecretGroupMetadataUpdatable",
                               &UnmarshalSecretGroupMetadataUpdatable, options.Resources);
  }
}

void GetSecretMetadataCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

void UpdateSecretMetadataCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "resources") {
    OptionCopier(*utils).Array(name, Resources, "SecretMetadata", &UnmarshalSecretMetadata,
                               options.Resources);
  }
}

void UpdateSecretCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  const std::string& name = option.name();
  CopySharedOption(*this, name, options);
  if (name == "body") {
    OptionCopier(*utils).Object(name, SecretActionOneOf, "SecretActionOneOf",
                                &UnmarshalSecretActionOneOf, options.SecretActionOneOf);
  }
}

void ListSecretsCommandRunner::CopyOption(const cli::Option& option, Options& options) {
  CopySharedOption(*this, option.name(), options);
}

}  // namespace vaultry::plugin
