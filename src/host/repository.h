// The host configuration store: the host's record (ConfigDir/config.json) and the Cloud
// Foundry client's record (ConfigDir/.cf/config.json), shared with the host program.
//
// Each record is read from its file on its first use, once per process; the host record
// again only when asked (Reread) and before each token-only write.
// Every setter rewrites the record's whole file at once (atomically, see persistor.h):
//  - a full write (all setters but the token setters) writes every field, then the keys of
//    the file this program does not know, and stamps the host record's SDKVersion;
//  - a token-only write (SetIAMToken, SetIAMRefreshToken, SetUAAToken,
//    SetUAARefreshToken) reads the file again and rewrites it from the keys it holds
//    now, with only the one token key changed, keys in ascending order: what the host
//    wrote meanwhile is kept.
// Load and save failures go to the `onError` callback given at construction; getters and
// setters themselves never fail.
//
// Thread-safe: each record has a readers-writer lock; getters copy out under the read
// lock, setters hold the write lock across the change and the save. The store takes no
// lock between processes: session renewals are serialised by session_lock.h, and
// otherwise the last writer wins.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "host/config_records.h"
#include "host/env.h"
#include "host/persistor.h"
#include "host/time.h"
#include "i18n/plugin_locale.h"

namespace vaultry::host {

using OnError = std::function<void(const Error&)>;

// The Cloud Foundry side.
class CFConfig {
 public:
  virtual ~CFConfig() = default;

  virtual std::string APIEndpoint() const = 0;  // key Target
  virtual void SetAPIEndpoint(const std::string& v) = 0;
  virtual std::string APIVersion() const = 0;
  virtual void SetAPIVersion(const std::string& v) = 0;
  virtual std::string AuthenticationEndpoint() const = 0;  // key AuthorizationEndpoint
  virtual void SetAuthenticationEndpoint(const std::string& v) = 0;
  virtual std::string DopplerEndpoint() const = 0;
  virtual void SetDopplerEndpoint(const std::string& v) = 0;
  virtual std::string UAAEndpoint() const = 0;  // key UaaEndpoint
  virtual void SetUAAEndpoint(const std::string& v) = 0;
  virtual std::string RoutingAPIEndpoint() const = 0;
  virtual void SetRoutingAPIEndpoint(const std::string& v) = 0;
  virtual std::string SSHOAuthClient() const = 0;
  virtual void SetSSHOAuthClient(const std::string& v) = 0;
  virtual std::string MinCFCLIVersion() const = 0;  // key MinCLIVersion
  virtual void SetMinCFCLIVersion(const std::string& v) = 0;
  virtual std::string MinRecommendedCFCLIVersion() const = 0;  // key MinRecommendedCLIVersion
  virtual void SetMinRecommendedCFCLIVersion(const std::string& v) = 0;
  virtual std::string UAAToken() const = 0;                   // key AccessToken
  virtual void SetUAAToken(const std::string& v) = 0;         // token-only write
  virtual std::string UAARefreshToken() const = 0;            // key RefreshToken
  virtual void SetUAARefreshToken(const std::string& v) = 0;  // token-only write
  virtual OrganizationFields CurrentOrganization() const = 0;
  virtual void SetOrganization(const OrganizationFields& v) = 0;
  virtual SpaceFields CurrentSpace() const = 0;
  virtual void SetSpace(const SpaceFields& v) = 0;
  virtual Time LoginAt() const = 0;
  virtual void SetLoginAt(const Time& v) = 0;

  // APIVersion and Target both non-empty.
  virtual bool HasAPIEndpoint() const = 0;
  // GUID and Name both non-empty.
  virtual bool HasTargetedOrganization() const = 0;
  virtual bool HasTargetedSpace() const = 0;
  // AccessToken non-empty.
  virtual bool IsLoggedIn() const = 0;
  // Claims of the access token: "email", "user_id", "user_name".
  virtual std::string UserEmail() const = 0;
  virtual std::string UserGUID() const = 0;
  virtual std::string Username() const = 0;
  // Empties AccessToken, RefreshToken, OrganizationFields, SpaceFields and LoginAt.
  virtual void ClearSession() = 0;
  // Empties APIVersion, Target, AuthorizationEndpoint, UaaEndpoint, RoutingAPIEndpoint,
  // DopplerEndpoint.
  virtual void UnsetAPI() = 0;
};

// The host side. The store is also where the plug-in's localisation reads the locale.
class Repository : public i18n::LocaleSource {
 public:
  virtual std::string APIEndpoint() const = 0;
  virtual void SetAPIEndpoint(const std::string& v) = 0;
  virtual std::string ConsoleEndpoint() const = 0;
  virtual void SetConsoleEndpoint(const std::string& v) = 0;
  virtual std::string CloudType() const = 0;
  virtual void SetCloudType(const std::string& v) = 0;
  virtual std::string CloudName() const = 0;
  virtual void SetCloudName(const std::string& v) = 0;
  virtual std::string IAMEndpoint() const = 0;
  virtual void SetIAMEndpoint(const std::string& v) = 0;
  virtual std::string IAMToken() const = 0;
  virtual void SetIAMToken(const std::string& v) = 0;  // token-only write
  virtual std::string IAMRefreshToken() const = 0;
  virtual void SetIAMRefreshToken(const std::string& v) = 0;  // token-only write
  virtual Account CurrentAccount() const = 0;
  virtual void SetAccount(const Account& v) = 0;
  virtual ResourceGroup CurrentResourceGroup() const = 0;
  virtual void SetResourceGroup(const ResourceGroup& v) = 0;
  virtual Time LoginAt() const = 0;
  virtual void SetLoginAt(const Time& v) = 0;
  // Empty when the file holds none.
  virtual std::vector<host::PluginRepo> PluginRepos() const = 0;
  virtual bool IsSSLDisabled() const = 0;
  // Sets SSLDisabled in both records.
  virtual void SetSSLDisabled(bool v) = 0;
  std::string Locale() const override = 0;
  virtual void SetLocale(const std::string& v) = 0;  // both records
  virtual std::string Trace() const = 0;
  virtual void SetTrace(const std::string& v) = 0;  // both records
  virtual std::string ColorEnabled() const = 0;
  virtual void SetColorEnabled(const std::string& v) = 0;  // both records
  virtual int64_t HTTPTimeout() const = 0;
  virtual void SetHTTPTimeout(int64_t v) = 0;
  virtual std::string CLIInfoEndpoint() const = 0;
  virtual void SetCLIInfoEndpoint(const std::string& v) = 0;
  virtual bool CheckCLIVersionDisabled() const = 0;
  virtual void SetCheckCLIVersionDisabled(bool v) = 0;
  virtual bool UsageStatsDisabled() const = 0;
  virtual void SetUsageStatsDisabled(bool v) = 0;
  // The stored flag, but false while UsageStatsEnabledLastUpdate is the zero time.
  virtual bool UsageStatsEnabled() const = 0;
  // Sets the flag and stamps UsageStatsEnabledLastUpdate with the current time.
  virtual void SetUsageStatsEnabled(bool v) = 0;
  virtual Time UsageStatsEnabledLastUpdate() const = 0;
  virtual std::string SDKVersion() const = 0;
  virtual std::chrono::nanoseconds UpdateCheckInterval() const = 0;
  virtual void SetUpdateCheckInterval(std::chrono::nanoseconds v) = 0;
  virtual std::chrono::nanoseconds UpdateRetryCheckInterval() const = 0;
  virtual void SetUpdateRetryCheckInterval(std::chrono::nanoseconds v) = 0;
  virtual std::chrono::nanoseconds UpdateNotificationInterval() const = 0;
  virtual void SetUpdateNotificationInterval(std::chrono::nanoseconds v) = 0;

  // ID from RegionID, Name from Region.
  virtual Region CurrentRegion() const = 0;
  virtual void SetRegion(const Region& v) = 0;
  virtual bool HasAPIEndpoint() const = 0;
  virtual bool HasTargetedRegion() const = 0;
  virtual bool HasTargetedAccount() const = 0;
  virtual bool HasTargetedResourceGroup() const = 0;
  // IAMToken non-empty, or else the Cloud Foundry side is logged in.
  virtual bool IsLoggedIn() const = 0;
  // IAMToken non-empty and its "sub_type" claim exactly "ServiceId".
  virtual bool IsLoggedInWithServiceID() const = 0;
  // The "iam_id" claim of IAMToken.
  virtual std::string IAMID() const = 0;
  // The "email" claim of IAMToken, else of the Cloud Foundry access token.
  virtual std::string UserEmail() const = 0;
  // The "email" claim of IAMToken, else its "sub" claim.
  virtual std::string UserDisplayText() const = 0;
  // The first repository whose name equals `name` ignoring case.
  virtual std::optional<host::PluginRepo> PluginRepo(const std::string& name) const = 0;
  // Appends (no duplicate check).
  virtual void SetPluginRepo(const host::PluginRepo& repo) = 0;
  // Removes the first repository whose name equals `name` ignoring case.
  virtual void UnsetPluginRepo(const std::string& name) = 0;
  // Logs out of both records.
  virtual void ClearSession() = 0;
  // Forgets the targeted endpoints of the host record, then of the Cloud Foundry record.
  virtual void UnsetAPI() = 0;
  virtual host::CFConfig& CFConfig() = 0;
  virtual bool HasTargetedCF() const = 0;

  // Reads the host record's file again, so that the getters show what another process
  // stored since (a renewed session). A file that cannot be read now leaves the record
  // as it was.
  virtual void Reread() = 0;
  // Whether the host record has been read from its file, and read without error.
  virtual bool ReadWithoutError() const = 0;
  // Sends the failures from now on to `onError` instead of the callback the store was
  // created with.
  virtual void SetOnError(OnError onError) = 0;
};

// The same set of operations under the name the plug-in context gives its store.
using ReadWriter = Repository;

// The store over the files of the configuration directory (paths.h) of `env`.
std::shared_ptr<Repository> NewCoreConfig(const Environment& env, OnError onError);

// The store over two persistors. Asks `cfPersistor` now whether its file exists (a new
// Cloud Foundry record lists the community plug-in repository); reads nothing yet.
// `now` stamps SetUsageStatsEnabled.
std::shared_ptr<Repository> NewCoreConfigFromPersistor(std::unique_ptr<Persistor> cfPersistor,
                                                       std::unique_ptr<Persistor> cvPersistor,
                                                       OnError onError, Clock now = Now);

}  // namespace vaultry::host
