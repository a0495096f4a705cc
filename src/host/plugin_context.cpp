#include "host/plugin_context.h"

#include <vaultry/settings.h>

#include <functional>
#include <string>
#include <utility>

#include "base/exit.h"
#include "base/file.h"
#include "base/format.h"
#include "host/iam.h"
#include "host/paths.h"
#include "host/uaa.h"
#include "host/version.h"

namespace vaultry::host {
namespace {

// The host files before this version kept the API endpoint on the Cloud Foundry side.
constexpr const char* kFirstVersionWithAPIEndpoint = "0.1.1";
// The Cloud Foundry client's own identifier at the UAA server; it has no secret.
constexpr const char* kUAAClientID = "cf";
constexpr const char* kUAAClientSecret = "";

using TokenSetter = std::function<void(const std::string&)>;

// Stores the session a renewal answer brings and returns the stored access token: its
// type, one space and the token. An answer without an access token renews nothing, so it
// is an error and nothing is stored; one without a refresh token leaves the stored one,
// which still belongs to the session, in place.
Result<std::string> StoreRenewedSession(const std::string& tokenType,
                                        const std::string& accessToken,
                                        const std::string& refreshToken,
                                        const TokenSetter& SetToken,
                                        const TokenSetter& setRefreshToken) {
  if (accessToken.empty()) return Error("the token service answered without an access token");
  // The type is kept as the service spelled it: "Bearer" and "NEW" give "Bearer NEW", while
  // "bearer" stays in lower case.
  std::string stored = Format("%s %s", tokenType, accessToken);
  // The tokens are stored one after the other, the access token first, so for a moment the new
  // access token stands beside the old refresh token.
  SetToken(stored);
  if (!refreshToken.empty()) setRefreshToken(refreshToken);
  return stored;
}

// Keeps no copies: each question goes to the wrapped configuration, so tokens stored by a renewal
// show up in the next answer.
class cfConfigWrapper : public CFContext {
 public:
  explicit cfConfigWrapper(CFConfig& config) : config_(&config) {}

  std::string APIEndpoint() override { return config_->APIEndpoint(); }
  std::string APIVersion() override { return config_->APIVersion(); }
  OrganizationFields CurrentOrganization() override { return config_->CurrentOrganization(); }
  SpaceFields CurrentSpace() override { return config_->CurrentSpace(); }
  std::string DopplerEndpoint() override { return config_->DopplerEndpoint(); }
  bool HasAPIEndpoint() override { return config_->HasAPIEndpoint(); }
  bool HasTargetedOrganization() override { return config_->HasTargetedOrganization(); }
  bool HasTargetedSpace() override { return config_->HasTargetedSpace(); }
  bool IsLoggedIn() override { return config_->IsLoggedIn(); }
  std::string UAAEndpoint() override { return config_->UAAEndpoint(); }
  std::string UAARefreshToken() override { return config_->UAARefreshToken(); }
  std::string UAAToken() override { return config_->UAAToken(); }
  std::string UserEmail() override { return config_->UserEmail(); }
  std::string UserGUID() override { return config_->UserGUID(); }
  std::string Username() override { return config_->Username(); }

  Result<std::string> RefreshUAAToken() override {
    // Checked before the client is built, so a session without a target sends no request. The
    // request itself goes to the authentication endpoint, not to the endpoint tested here.
    if (!config_->HasAPIEndpoint()) return Error("CloudFoundry API endpoint is not set");
    uaa::Client client({config_->AuthenticationEndpoint(), kUAAClientID, kUAAClientSecret},
                       rest::Client());
    auto token = client.GetToken(uaa::RefreshTokenRequest(config_->UAARefreshToken()));
    // A failed request returns before any setter runs, which leaves both stored tokens as they
    // were.
    if (!token.ok()) return token.error();
    // Both setters are called before StoreRenewedSession returns, so the captured this is not kept
    // beyond the call.
    return StoreRenewedSession(
        token->TokenType, token->AccessToken, token->RefreshToken,
        [this](const std::string& v) { config_->SetUAAToken(v); },
        [this](const std::string& v) { config_->SetUAARefreshToken(v); });
  }

 private:
  // Not owned; the configuration must outlive this wrapper.
  CFConfig* config_;
};

class pluginContext : public PluginContext {
 public:
  // Members are initialized in the order of their declaration, and two steps depend on it:
  // cfConfig_ asks ReadWriter_ for its configuration, and pluginConfig_ builds its path from
  // pluginPath before pluginPath_ moves that text away. The store must not be null, since it is
  // dereferenced here.
  pluginContext(std::shared_ptr<Repository> store, std::string pluginPath,
                std::shared_ptr<Environment> env,
                std::function<void(const Error&)> onPluginConfigError)
      : ReadWriter_(std::move(store)),
        cfConfig_(ReadWriter_->CFConfig()),
        pluginConfig_(
            NewPluginConfig(JoinPath(pluginPath, "config.json"), std::move(onPluginConfigError))),
        pluginPath_(std::move(pluginPath)),
        env_(std::move(env)) {}

  std::string APIEndpoint() override {
    // Compared as versions, not as text: "0.1.10" is above "0.1.1" and uses the host's endpoint,
    // as does "0.1.1" itself. "0.1" and an empty version fall to the Cloud Foundry side.
    if (CompareVersions(ReadWriter_->SDKVersion(), kFirstVersionWithAPIEndpoint) >= 0) {
      return ReadWriter_->APIEndpoint();
    }
    return cfConfig_.APIEndpoint();
  }
  // Goes through APIEndpoint above instead of asking the store, so both follow the same version
  // choice.
  bool HasAPIEndpoint() override { return !APIEndpoint().empty(); }
  CFContext& CF() override { return cfConfig_; }
  std::string CLIName() override { return CLINameEnv().Get(*env_); }
  std::string CloudName() override { return ReadWriter_->CloudName(); }
  std::string CloudType() override { return ReadWriter_->CloudType(); }
  std::string ColorEnabled() override {
    // Looked up at every call, so a changed variable counts at once. An empty result falls back to
    // the stored setting, but the text "false" is not empty and does override it.
    std::string fromEnv = ColorEnv().Get(*env_);
    return fromEnv.empty() ? ReadWriter_->ColorEnabled() : fromEnv;
  }
  std::string CommandNamespace() override { return PluginNamespaceEnv().Get(*env_); }
  std::string ConsoleEndpoint() override { return ReadWriter_->ConsoleEndpoint(); }
  Account CurrentAccount() override { return ReadWriter_->CurrentAccount(); }
  Region CurrentRegion() override { return ReadWriter_->CurrentRegion(); }
  ResourceGroup CurrentResourceGroup() override { return ReadWriter_->CurrentResourceGroup(); }
  int64_t HTTPTimeout() override { return ReadWriter_->HTTPTimeout(); }
  bool HasTargetedAccount() override { return ReadWriter_->HasTargetedAccount(); }
  bool HasTargetedCF() override { return ReadWriter_->HasTargetedCF(); }
  bool HasTargetedRegion() override { return ReadWriter_->HasTargetedRegion(); }
  bool HasTargetedResourceGroup() override { return ReadWriter_->HasTargetedResourceGroup(); }
  std::string IAMEndpoint() override { return ReadWriter_->IAMEndpoint(); }
  std::string IAMRefreshToken() override { return ReadWriter_->IAMRefreshToken(); }
  std::string IAMToken() override { return ReadWriter_->IAMToken(); }
  bool IsLoggedIn() override { return ReadWriter_->IsLoggedIn(); }
  bool IsLoggedInWithServiceID() override { return ReadWriter_->IsLoggedInWithServiceID(); }
  bool IsSSLDisabled() override { return ReadWriter_->IsSSLDisabled(); }
  std::string Locale() override { return ReadWriter_->Locale(); }
  // The type needs its namespace because inside this class the method of the same name hides it.
  // The reference is valid as long as the context.
  host::PluginConfig& PluginConfig() override { return *pluginConfig_; }
  std::string PluginDirectory() override { return pluginPath_; }
  std::string Trace() override {
    std::string fromEnv = TraceEnv().Get(*env_);
    return fromEnv.empty() ? ReadWriter_->Trace() : fromEnv;
  }
  std::string UserEmail() override { return ReadWriter_->UserEmail(); }
  // The store keeps the opposite flag, "disabled", hence the negation.
  bool VersionCheckEnabled() override { return !ReadWriter_->CheckCLIVersionDisabled(); }

  SessionLock LockSession() override {
    SessionLock lock = SessionLock::Acquire(SessionLockFilePath(*env_), kSessionLockWait);
    ReadWriter_->Reread();
    return lock;
  }

  Result<std::string> RefreshIAMToken() override {
    // The override applies to this request alone: it is not stored, and IAMEndpoint() goes on
    // giving the stored endpoint.
    std::string endpoint = env_->Get("IAM_ENDPOINT");
    if (endpoint.empty()) endpoint = ReadWriter_->IAMEndpoint();
    if (endpoint.empty()) return Error("IAM endpoint is not set");

    iam::Config config;
    config.IAMEndpoint = endpoint;
    config.TokenEndpoint = endpoint + "/identity/token";
    config.ClientID = settings::kIAMClientID;
    config.ClientSecret = settings::kIAMClientSecret;
    config.UAAClientID = kUAAClientID;
    config.UAAClientSecret = kUAAClientSecret;
    iam::Client client(std::move(config), rest::Client());

    // The request goes out with no lock held; each store below takes its own.
    auto token = client.GetToken(iam::RefreshTokenRequest(ReadWriter_->IAMRefreshToken()));
    // The service's error goes back as it is, before anything has been stored.
    if (!token.ok()) return token.error();
    return StoreRenewedSession(
        token->TokenType, token->AccessToken, token->RefreshToken,
        [this](const std::string& v) { ReadWriter_->SetIAMToken(v); },
        [this](const std::string& v) { ReadWriter_->SetIAMRefreshToken(v); });
  }

 private:
  // Declared ahead of cfConfig_, so it is initialized before the wrapper that needs it and
  // released after it.
  std::shared_ptr<Repository> ReadWriter_;
  cfConfigWrapper cfConfig_;
  std::unique_ptr<host::PluginConfig> pluginConfig_;
  std::string pluginPath_;
  std::shared_ptr<Environment> env_;
};

}  // namespace

// The handler holds a reference to `err`, so the writer must outlive every store that keeps the
// handler.
OnError ConfigurationErrorHandler(Writer& err) {
  return [&err](const Error& error) {
    err << "configuration error: " << error.message() << '\n';
    // Flushed before Exit, since the process ends there and buffered text could be lost.
    err.Flush();
    Exit(2);
  };
}

std::unique_ptr<PluginContext> InitPluginContext(const std::string& pluginName,
                                                 std::shared_ptr<Environment> env, Writer& err,
                                                 std::shared_ptr<Repository> readStore) {
  std::shared_ptr<Repository> store;
  // The null test comes first because a caller may pass no store. One whose reading failed is
  // passed over, so that the new store below meets the failure again with a handler that ends the
  // process.
  if (readStore != nullptr && readStore->ReadWithoutError()) {
    store = std::move(readStore);
    // Replaces whatever handler the store was built with. readStore is empty after the move, so
    // the call goes through `store`.
    store->SetOnError(ConfigurationErrorHandler(err));
  } else {
    store = NewCoreConfig(*env, ConfigurationErrorHandler(err));
  }
  // Worked out before the call below, which moves `env` away.
  std::string pluginPath = PluginDir(*env, pluginName);
  return createPluginContext(pluginPath, std::move(store), std::move(env),
                             [&err](const Error& error) {
                               err << error.message() << '\n';
                               err.Flush();
                               Exit(2);
                             });
}

std::unique_ptr<PluginContext> createPluginContext(
    const std::string& pluginPath, std::shared_ptr<Repository> store,
    std::shared_ptr<Environment> env, std::function<void(const Error&)> onPluginConfigError) {
  return std::make_unique<pluginContext>(std::move(store), pluginPath, std::move(env),
                                         std::move(onPluginConfigError));
}

}  // namespace vaultry::host
