// The plug-in's view of the host session: who is logged in and where, the session's
// tokens and their renewal, the host's settings (with their environment overrides) and
// the plug-in's own directory and settings.
//
// One context per process, built after the command line turned out not to be the
// metadata request. Building it reads nothing; the host files are read on the first
// question. A host configuration file that cannot be read or written ends the process
// (status 2, "configuration error: <cause>" on standard error) through vaultry::Exit.
//
// Thread-safe as far as the stores are (see repository.h and plugin_config.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "base/writer.h"
#include "host/config_records.h"
#include "host/env.h"
#include "host/plugin_config.h"
#include "host/repository.h"
#include "host/session_lock.h"

namespace vaultry::host {

// The Cloud Foundry session.
class CFContext {
 public:
  virtual ~CFContext() = default;
  virtual std::string APIEndpoint() = 0;
  virtual std::string APIVersion() = 0;
  virtual OrganizationFields CurrentOrganization() = 0;
  virtual SpaceFields CurrentSpace() = 0;
  virtual std::string DopplerEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual bool HasTargetedOrganization() = 0;
  virtual bool HasTargetedSpace() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual std::string UAAEndpoint() = 0;
  virtual std::string UAARefreshToken() = 0;
  virtual std::string UAAToken() = 0;
  virtual std::string UserEmail() = 0;
  virtual std::string UserGUID() = 0;
  virtual std::string Username() = 0;
  // Renews the session at the UAA server and stores the new tokens; returns the new
  // stored token ("<type> <token>"). "CloudFoundry API endpoint is not set" without a
  // Cloud Foundry API endpoint.
  virtual Result<std::string> RefreshUAAToken() = 0;
};

class PluginContext {
 public:
  virtual ~PluginContext() = default;

  // The host's APIEndpoint when the file's SDKVersion is at least 0.1.1, else the Cloud
  // Foundry API endpoint.
  virtual std::string APIEndpoint() = 0;
  virtual bool HasAPIEndpoint() = 0;
  virtual CFContext& CF() = 0;
  // TARVEX_CLI, then CORVELLE_CLI.
  virtual std::string CLIName() = 0;
  virtual std::string CloudName() = 0;
  virtual std::string CloudType() = 0;
  // TARVEX_COLOR, then CORVELLE_COLOR, else the stored setting.
  virtual std::string ColorEnabled() = 0;
  // TARVEX_PLUGIN_NAMESPACE, then CORVELLE_PLUGIN_NAMESPACE.
  virtual std::string CommandNamespace() = 0;
  virtual std::string ConsoleEndpoint() = 0;
  virtual Account CurrentAccount() = 0;
  virtual Region CurrentRegion() = 0;
  virtual ResourceGroup CurrentResourceGroup() = 0;
  virtual int64_t HTTPTimeout() = 0;
  virtual bool HasTargetedAccount() = 0;
  virtual bool HasTargetedCF() = 0;
  virtual bool HasTargetedRegion() = 0;
  virtual bool HasTargetedResourceGroup() = 0;
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  // As stored: "Bearer <JWT>", empty when logged out.
  virtual std::string IAMToken() = 0;
  virtual bool IsLoggedIn() = 0;
  virtual bool IsLoggedInWithServiceID() = 0;
  virtual bool IsSSLDisabled() = 0;
  // The stored locale; no environment override.
  virtual std::string Locale() = 0;
  virtual host::PluginConfig& PluginConfig() = 0;
  virtual std::string PluginDirectory() = 0;
  // Renews the session at the token service (IAM_ENDPOINT, else the stored IAMEndpoint,
  // + "/identity/token") with the stored refresh token, stores the new tokens (two
  // token-only writes) and returns the new stored token "<type> <token>". The token
  // service's errors come back unchanged; "IAM endpoint is not set" without an endpoint.
  virtual Result<std::string> RefreshIAMToken() = 0;
  // Serialises a renewal with the other processes sharing this host session: takes the
  // lock beside the host file (waiting at most kSessionLockWait), then reads the host file
  // again, so that IAMToken and IAMRefreshToken show a session another process renewed
  // meanwhile. Renew while holding the result; a lock that could not be taken comes back
  // not held, and the file has been read again all the same.
  virtual SessionLock LockSession() = 0;
  // TARVEX_TRACE, then CORVELLE_TRACE, else the stored setting.
  virtual std::string Trace() = 0;
  virtual std::string UserEmail() = 0;
  virtual bool VersionCheckEnabled() = 0;
};

// The handler the context gives the host store: writes "configuration error: <cause>" and
// a line feed on `err`, then ends the process with status 2.
OnError ConfigurationErrorHandler(Writer& err = StandardError());

// The context of the plug-in `pluginName` over the configuration directory of `env`
// (which must outlive the context). Host configuration errors end the process as
// described above, plug-in configuration load errors likewise with the cause alone.
// `readStore`, when given, is a store over the same files that nothing else uses any
// longer. If it has read the host record without error (ReadWithoutError), the context
// takes it over, its failures from now on ending the process, instead of reading the
// host file again; otherwise the context builds a store of its own.
std::unique_ptr<PluginContext> InitPluginContext(const std::string& pluginName,
                                                 std::shared_ptr<Environment> env,
                                                 Writer& err = StandardError(),
                                                 std::shared_ptr<Repository> readStore = nullptr);

// The context over a given store; the plug-in's settings live in pluginPath/config.json.
std::unique_ptr<PluginContext> createPluginContext(
    const std::string& pluginPath, std::shared_ptr<Repository> store,
    std::shared_ptr<Environment> env, std::function<void(const Error&)> onPluginConfigError);

}  // namespace vaultry::host
