#include "host/cf_config.h"

#include <utility>

#include "host/json_fields.h"

namespace vaultry::host {
namespace {

// The record's fields in the order of its file; reading and writing both walk this list.
template <typename Record, typename Visit>
void CFConfigFields(Record& r, Visit&& visit) {
  visit("AccessToken", r.AccessToken);
  visit("APIVersion", r.APIVersion);
  visit("AsyncTimeout", r.AsyncTimeout);
  visit("AuthorizationEndpoint", r.AuthorizationEndpoint);
  visit("ColorEnabled", r.ColorEnabled);
  visit("ConfigVersion", r.ConfigVersion);
  visit("DopplerEndpoint", r.DopplerEndpoint);
  visit("Locale", r.Locale);
  visit("LogCacheEndPoint", r.LogCacheEndPoint);
  visit("MinCLIVersion", r.MinCLIVersion);
  visit("MinRecommendedCLIVersion", r.MinRecommendedCLIVersion);
  visit("OrganizationFields", r.OrganizationFields);
  visit("PluginRepos", r.PluginRepos);
  visit("RefreshToken", r.RefreshToken);
  visit("RoutingAPIEndpoint", r.RoutingAPIEndpoint);
  visit("SpaceFields", r.SpaceFields);
  visit("SSHOAuthClient", r.SSHOAuthClient);
  visit("SSLDisabled", r.SSLDisabled);
  visit("Target", r.Target);
  visit("Trace", r.Trace);
  visit("UaaEndpoint", r.UaaEndpoint);
  visit("LoginAt", r.LoginAt);
  visit("UAAGrantType", r.UAAGrantType);
  visit("UAAOAuthClient", r.UAAOAuthClient);
  visit("UAAOAuthClientSecret", r.UAAOAuthClientSecret);
}

}  // namespace

OrderedJson CFConfigData::FieldsJSON() const {
  OrderedJson j = OrderedJson::object();
  CFConfigFields(*this, [&j](const char* key, const auto& value) { j[key] = FieldJSON(value); });
  // Every version but 3 is written as the current one.
  j["ConfigVersion"] = ConfigVersion == 3 ? int64_t{3} : int64_t{4};
  return j;
}

Result<std::string> CFConfigData::Marshal() const { return MarshalRecord(FieldsJSON(), raw); }

// Brings `raw` up to date after fields were changed in memory; Marshal does not need it, as it
// takes the fields afresh.
void CFConfigData::RefreshRaw() { StoreFields(FieldsJSON(), raw); }

Error CFConfigData::Unmarshal(std::string_view bytes) {
  auto json = ParseJSONObject(bytes);
  if (!json.ok()) return json.error();
  FieldReader reader(*json, "CFConfigData");
  CFConfigFields(*this, [&reader](const char* key, auto& value) { reader.Field(key, &value); });
  Error err = reader.error();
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
