// The Cloud Foundry command-line client's record, kept in ConfigDir/.cf/config.json in
// that client's own format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/config_records.h"
#include "host/persistor.h"
#include "host/time.h"

namespace vaultry::host {

// The community plug-in repository, listed when the file does not exist yet.
inline constexpr const char* kCFCommunityRepoName = "CF-Community";
inline constexpr const char* kCFCommunityRepoURL = "https://plugins.cloudfoundry.org";

// Like CVConfigData: the fields are the keys in this order, `raw` keeps the file's others.
struct CFConfigData : DataInterface {
  std::string AccessToken;  // token type, a blank, the token
  std::string APIVersion;
  uint64_t AsyncTimeout = 0;
  std::string AuthorizationEndpoint;
  std::string ColorEnabled;
  int64_t ConfigVersion = 0;
  std::string DopplerEndpoint;
  std::string Locale;
  std::string LogCacheEndPoint;
  std::string MinCLIVersion;
  std::string MinRecommendedCLIVersion;
  host::OrganizationFields OrganizationFields;
  std::optional<std::vector<PluginRepo>> PluginRepos;
  std::string RefreshToken;
  std::string RoutingAPIEndpoint;
  host::SpaceFields SpaceFields;
  std::string SSHOAuthClient;
  bool SSLDisabled = false;
  std::string Target;
  std::string Trace;
  std::string UaaEndpoint;
  Time LoginAt;
  std::string UAAGrantType;
  std::string UAAOAuthClient = "cf";
  std::string UAAOAuthClientSecret;

  KeyMap raw;

  // Written with ConfigVersion 4 unless it is 3.
  Result<std::string> Marshal() const override;
  // A file of another ConfigVersion than 3 or 4 reads as an empty record.
  Error Unmarshal(std::string_view bytes) override;

  OrderedJson FieldsJSON() const;
  void RefreshRaw();
};

}  // namespace vaultry::host
