#include "host/cv_config.h"

#include <utility>

#include "host/json_fields.h"

namespace vaultry::host {
namespace {

// The record's fields in the order of its file; reading and writing both walk this list.
template <typename Record, typename Visit>
void CVConfigFields(Record& r, Visit&& visit) {
  visit("APIEndpoint", r.APIEndpoint);
  visit("ConsoleEndpoint", r.ConsoleEndpoint);
  visit("CloudType", r.CloudType);
  visit("CloudName", r.CloudName);
  visit("Region", r.Region);
  visit("RegionID", r.RegionID);
  visit("IAMEndpoint", r.IAMEndpoint);
  visit("IAMToken", r.IAMToken);
  visit("IAMRefreshToken", r.IAMRefreshToken);
  visit("Account", r.Account);
  visit("ResourceGroup", r.ResourceGroup);
  visit("LoginAt", r.LoginAt);
  visit("PluginRepos", r.PluginRepos);
  visit("SSLDisabled", r.SSLDisabled);
  visit("Locale", r.Locale);
  visit("Trace", r.Trace);
  visit("ColorEnabled", r.ColorEnabled);
  visit("HTTPTimeout", r.HTTPTimeout);
  visit("CLIInfoEndpoint", r.CLIInfoEndpoint);
  visit("CheckCLIVersionDisabled", r.CheckCLIVersionDisabled);
  visit("UsageStatsDisabled", r.UsageStatsDisabled);
  visit("UsageStatsEnabled", r.UsageStatsEnabled);
  visit("UsageStatsEnabledLastUpdate", r.UsageStatsEnabledLastUpdate);
  visit("SDKVersion", r.SDKVersion);
  visit("UpdateCheckInterval", r.UpdateCheckInterval);
  visit("UpdateRetryCheckInterval", r.UpdateRetryCheckInterval);
  visit("UpdateNotificationInterval", r.UpdateNotificationInterval);
}

}  // namespace

OrderedJson CVConfigData::FieldsJSON() const {
  OrderedJson j = OrderedJson::object();
  CVConfigFields(*this, [&j](const char* key, const auto& value) { j[key] = FieldJSON(value); });
  return j;
}

// Leaves `raw` unchanged. It is passed along for the keys that have no field; for the others the
// current fields count.
Result<std::string> CVConfigData::Marshal() const { return MarshalRecord(FieldsJSON(), raw); }

// For code that looks at `raw` directly after changing a field; until this runs, `raw` shows the
// values as last loaded or refreshed.
void CVConfigData::RefreshRaw() { StoreFields(FieldsJSON(), raw); }

Error CVConfigData::Unmarshal(std::string_view bytes) {
  auto json = ParseJSONObject(bytes);
  if (!json.ok()) return json.error();
  FieldReader reader(*json, "CVConfigData");
  CVConfigFields(*this, [&reader](const char* key, auto& value) { reader.Field(key, &value); });
  Error err = reader.error();
  if (!err.ok()) return err;
  // The whole object, unknown members included, is kept to be written back.
  raw = KeyMap();
  raw.values = std::move(*json);
  return Error();
}

}  // namespace vaultry::host
