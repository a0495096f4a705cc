#include "plugin/commands/runners.h"

#include <utility>

#include "http/header.h"
#include "i18n/i18n.h"
#include "plugin/commands/service_commands.h"

namespace vaultry::plugin {
namespace {

using namespace vaultryv1;

// The service's name in the external configuration.
constexpr const char* kServiceName = "vaultry";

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
  VaultryV1AndError created =
      NewVaultryV1UsingExternalConfig(options, utils->ExternalConfigSources());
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

}  // namespace vaultry::plugin
