/*
 * Converts the host's configuration record to and from JSON while keeping keys it has no field
 * for. Unmarshal parses the text, fills the fields and then stores the parsed object in `raw`;
 * Marshal and RefreshRaw both start from FieldsJSON and combine it with `raw`. A new setting
 * therefore needs a member, a line in FieldsJSON and a reader in Unmarshal under the same key.
 */
#include "host/cv_config.h"

#include <utility>

#include "host/json_fields.h"

namespace vaultry::host {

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
  // Inside this record `Account` is the member, not the type, which is why the header spells the
  // type host::Account; ResourceGroup is the same.
  j["Account"] = ToJSON(Account);
  j["ResourceGroup"] = ToJSON(ResourceGroup);
  j["LoginAt"] = FormatRFC3339(LoginAt);
  // Null when there is no list, [] when the list is empty.
  j["PluginRepos"] = ToJSON(PluginRepos);
  j["SSLDisabled"] = SSLDisabled;
  j["Locale"] = Locale;
  j["Trace"] = Trace;
  j["ColorEnabled"] = ColorEnabled;
  j["HTTPTimeout"] = HTTPTimeout;
  j["CLIInfoEndpoint"] = CLIInfoEndpoint;
  j["CheckCLIVersionDisabled"] = CheckCLIVersionDisabled;
  // The two usage flags are separate keys, each written as it stands; neither is derived from the
  // other.
  j["UsageStatsDisabled"] = UsageStatsDisabled;
  j["UsageStatsEnabled"] = UsageStatsEnabled;
  j["UsageStatsEnabledLastUpdate"] = FormatRFC3339(UsageStatsEnabledLastUpdate);
  j["SDKVersion"] = SDKVersion;
  // A plain integer, not a text such as "1h": one hour is 3600000000000 nanoseconds.
  j["UpdateCheckInterval"] = UpdateCheckInterval;
  j["UpdateRetryCheckInterval"] = UpdateRetryCheckInterval;
  j["UpdateNotificationInterval"] = UpdateNotificationInterval;
  return j;
}

// Leaves `raw` unchanged. It is passed along for the keys that have no field; for the others the
// current fields count.
Result<std::string> CVConfigData::Marshal() const { return MarshalRecord(FieldsJSON(), raw); }

// For code that looks at `raw` directly after changing a field; until this runs, `raw` shows the
// values as last loaded or refreshed.
void CVConfigData::RefreshRaw() { StoreFields(FieldsJSON(), raw); }

// Loads over the current values and does not reset them first, so a key missing from the text
// keeps what an earlier load set. Start from a new record to get the defaults.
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
  // Returning here keeps the old `raw`, though fields read before the bad one have already
  // changed.
  if (!err.ok()) return err;
  // The whole object, unknown members included, is kept to be written back.
  raw = KeyMap();
  // This has to follow the readers, since the move takes away the object they read from.
  raw.values = std::move(*json);
  return Error();
}

}  // namespace vaultry::host
