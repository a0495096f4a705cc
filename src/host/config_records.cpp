// Reading and writing of the two configuration records.
#include <utility>

#include "host/cf_config.h"
#include "host/cv_config.h"
#include "host/json_fields.h"

namespace vaultry::host {
namespace {

// The fields, then every other key of `raw` (ascending), indented by two blanks.
std::string marshalWithExtras(OrderedJson fields, const KeyMap& raw) {
  for (const auto& [key, value] : raw.values.items()) {
    if (!fields.contains(key)) fields[key] = OrderedJson::parse(value.dump());
  }
  return WriteJSON(fields, {"  ", true});
}

void refreshRaw(const OrderedJson& fields, KeyMap* raw) {
  for (const auto& [key, value] : fields.items()) raw->values[key] = Json::parse(value.dump());
}

}  // namespace

OrderedJson CVConfigData::FieldsJSON() const {
  OrderedJson j = OrderedJson::object();
  j["APIEndpoint"] = APIEndpoint;
  j["ConsoleEndpoint"] = ConsoleEndpoint;
  j["CloudType"] = CloudType;
  j["CloudName"] = CloudName;
  j["Region"] = Region;
  j["RegionID"] = RegionID;
  j["IAMEndpoint"] = IAMEndpoint;
  j["IAMToken"] = IAMToken;
  j["IAMRefreshToken"] = IAMRefreshToken;
  j["Account"] = ToJSON(Account);
  j["ResourceGroup"] = ToJSON(ResourceGroup);
  j["LoginAt"] = FormatRFC3339(LoginAt);
  j["PluginRepos"] = ToJSON(PluginRepos);
  j["SSLDisabled"] = SSLDisabled;
  j["Locale"] = Locale;
  j["Trace"] = Trace;
  j["ColorEnabled"] = ColorEnabled;
  j["HTTPTimeout"] = HTTPTimeout;
  j["CLIInfoEndpoint"] = CLIInfoEndpoint;
  j["CheckCLIVersionDisabled"] = CheckCLIVersionDisabled;
  j["UsageStatsDisabled"] = UsageStatsDisabled;
  j["UsageStatsEnabled"] = UsageStatsEnabled;
  j["UsageStatsEnabledLastUpdate"] = FormatRFC3339(UsageStatsEnabledLastUpdate);
  j["SDKVersion"] = SDKVersion;
  j["UpdateCheckInterval"] = UpdateCheckInterval;
  j["UpdateRetryCheckInterval"] = UpdateRetryCheckInterval;
  j["UpdateNotificationInterval"] = UpdateNotificationInterval;
  return j;
}

Result<std::string> CVConfigData::Marshal() const { return marshalWithExtras(FieldsJSON(), raw); }

void CVConfigData::RefreshRaw() { refreshRaw(FieldsJSON(), &raw); }

Error CVConfigData::Unmarshal(std::string_view bytes) {
  auto json = ParseJSONObject(bytes);
  if (!json.ok()) return json.error();
  Error err =
      FieldReader(*json, "CVConfigData")
          .Text("APIEndpoint", &APIEndpoint)
          .Text("ConsoleEndpoint", &ConsoleEndpoint)
          .Text("CloudType", &CloudType)
          .Text("CloudName", &CloudName)
          .Text("Region", &Region)
          .Text("RegionID", &RegionID)
          .Text("IAMEndpoint", &IAMEndpoint)
          .Text("IAMToken", &IAMToken)
          .Text("IAMRefreshToken", &IAMRefreshToken)
          .Nested("Account", [&](const Json& v) { return FromJSON(v, &Account); })
          .Nested("ResourceGroup", [&](const Json& v) { return FromJSON(v, &ResourceGroup); })
          .TimeText("LoginAt", &LoginAt)
          .Nested("PluginRepos", [&](const Json& v) { return FromJSON(v, &PluginRepos); })
          .Bool("SSLDisabled", &SSLDisabled)
          .Text("Locale", &Locale)
          .Text("Trace", &Trace)
          .Text("ColorEnabled", &ColorEnabled)
          .Int("HTTPTimeout", &HTTPTimeout)
          .Text("CLIInfoEndpoint", &CLIInfoEndpoint)
          .Bool("CheckCLIVersionDisabled", &CheckCLIVersionDisabled)
          .Bool("UsageStatsDisabled", &UsageStatsDisabled)
          .Bool("UsageStatsEnabled", &UsageStatsEnabled)
          .TimeText("UsageStatsEnabledLastUpdate", &UsageStatsEnabledLastUpdate)
          .Text("SDKVersion", &SDKVersion)
          .Int("UpdateCheckInterval", &UpdateCheckInterval)
          .Int("UpdateRetryCheckInterval", &UpdateRetryCheckInterval)
          .Int("UpdateNotificationInterval", &UpdateNotificationInterval)
          .error();
  if (!err.ok()) return err;
  // The whole object, unknown members included, is kept to be written back.
  raw = KeyMap();
  raw.values = std::move(*json);
  return Error();
}

OrderedJson CFConfigData::FieldsJSON() const {
  OrderedJson j = OrderedJson::object();
  j["AccessToken"] = AccessToken;
  j["APIVersion"] = APIVersion;
  j["AsyncTimeout"] = AsyncTimeout;
  j["AuthorizationEndpoint"] = AuthorizationEndpoint;
  j["ColorEnabled"] = ColorEnabled;
  j["ConfigVersion"] = ConfigVersion == 3 ? int64_t{3} : int64_t{4};
  j["DopplerEndpoint"] = DopplerEndpoint;
  j["Locale"] = Locale;
  j["LogCacheEndPoint"] = LogCacheEndPoint;
  j["MinCLIVersion"] = MinCLIVersion;
  j["MinRecommendedCLIVersion"] = MinRecommendedCLIVersion;
  j["OrganizationFields"] = ToJSON(OrganizationFields);
  j["PluginRepos"] = ToJSON(PluginRepos);
  j["RefreshToken"] = RefreshToken;
  j["RoutingAPIEndpoint"] = RoutingAPIEndpoint;
  j["SpaceFields"] = ToJSON(SpaceFields);
  j["SSHOAuthClient"] = SSHOAuthClient;
  j["SSLDisabled"] = SSLDisabled;
  j["Target"] = Target;
  j["Trace"] = Trace;
  j["UaaEndpoint"] = UaaEndpoint;
  j["LoginAt"] = FormatRFC3339(LoginAt);
  j["UAAGrantType"] = UAAGrantType;
  j["UAAOAuthClient"] = UAAOAuthClient;
  j["UAAOAuthClientSecret"] = UAAOAuthClientSecret;
  return j;
}

Result<std::string> CFConfigData::Marshal() const { return marshalWithExtras(FieldsJSON(), raw); }

void CFConfigData::RefreshRaw() { refreshRaw(FieldsJSON(), &raw); }

Error CFConfigData::Unmarshal(std::string_view bytes) {
  auto json = ParseJSONObject(bytes);
  if (!json.ok()) return json.error();
  Error err = FieldReader(*json, "CFConfigData")
                  .Text("AccessToken", &AccessToken)
                  .Text("APIVersion", &APIVersion)
                  .Uint("AsyncTimeout", &AsyncTimeout)
                  .Text("AuthorizationEndpoint", &AuthorizationEndpoint)
                  .Text("ColorEnabled", &ColorEnabled)
                  .Int("ConfigVersion", &ConfigVersion)
                  .Text("DopplerEndpoint", &DopplerEndpoint)
                  .Text("Locale", &Locale)
                  .Text("LogCacheEndPoint", &LogCacheEndPoint)
                  .Text("MinCLIVersion", &MinCLIVersion)
                  .Text("MinRecommendedCLIVersion", &MinRecommendedCLIVersion)
                  .Nested("OrganizationFields",
                          [&](const Json& v) { return FromJSON(v, &OrganizationFields); })
                  .Nested("PluginRepos", [&](const Json& v) { return FromJSON(v, &PluginRepos); })
                  .Text("RefreshToken", &RefreshToken)
                  .Text("RoutingAPIEndpoint", &RoutingAPIEndpoint)
                  .Nested("SpaceFields", [&](const Json& v) { return FromJSON(v, &SpaceFields); })
                  .Text("SSHOAuthClient", &SSHOAuthClient)
                  .Bool("SSLDisabled", &SSLDisabled)
                  .Text("Target", &Target)
                  .Text("Trace", &Trace)
                  .Text("UaaEndpoint", &UaaEndpoint)
                  .TimeText("LoginAt", &LoginAt)
                  .Text("UAAGrantType", &UAAGrantType)
                  .Text("UAAOAuthClient", &UAAOAuthClient)
                  .Text("UAAOAuthClientSecret", &UAAOAuthClientSecret)
                  .error();
  if (!err.ok()) return err;
  if (ConfigVersion < 3 || ConfigVersion > 4) {
    // Another client generation's format: start from an empty record.
    *this = CFConfigData();
    UAAOAuthClient.clear();
    return Error();
  }
  // The whole object, unknown members included, is kept to be written back.
  raw = KeyMap();
  raw.values = std::move(*json);
  return Error();
}

}  // namespace vaultry::host
