/*
 * Converts the Cloud Foundry client's record to and from JSON. Unmarshal parses the text, fills
 * the fields, checks the version and then keeps the whole object in `raw`; Marshal combines the
 * current fields with `raw`, so keys without a field here survive a load and save. FieldsJSON is
 * the one list of keys to write, shared by Marshal and RefreshRaw, and has to match the chain of
 * readers in Unmarshal.
 */
#include "host/cf_config.h"

#include <utility>

#include "host/json_fields.h"

namespace vaultry::host {

OrderedJson CFConfigData::FieldsJSON() const {
  OrderedJson j = OrderedJson::object();
  j["AccessToken"] = AccessToken;
  j["APIVersion"] = APIVersion;
  j["AsyncTimeout"] = AsyncTimeout;
  j["AuthorizationEndpoint"] = AuthorizationEndpoint;
  j["ColorEnabled"] = ColorEnabled;
  // Anything but 3 is written as 4, so a new record, whose ConfigVersion is 0, gets a version that
  // Unmarshal accepts. The field itself is not changed.
  j["ConfigVersion"] = ConfigVersion == 3 ? int64_t{3} : int64_t{4};
  j["DopplerEndpoint"] = DopplerEndpoint;
  j["Locale"] = Locale;
  j["LogCacheEndPoint"] = LogCacheEndPoint;
  j["MinCLIVersion"] = MinCLIVersion;
  j["MinRecommendedCLIVersion"] = MinRecommendedCLIVersion;
  j["OrganizationFields"] = ToJSON(OrganizationFields);
  // An absent list is written as null, an empty one as [].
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

Result<std::string> CFConfigData::Marshal() const { return MarshalRecord(FieldsJSON(), raw); }

// Brings `raw` up to date after fields were changed in memory; Marshal does not need it, as it
// takes the fields afresh.
void CFConfigData::RefreshRaw() { StoreFields(FieldsJSON(), raw); }

Error CFConfigData::Unmarshal(std::string_view bytes) {
  // Text that does not parse returns here, with the record untouched.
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
  // On a bad field the record may be partly filled: fields read earlier keep their new values,
  // while `raw` still holds the previous load.
  if (!err.ok()) return err;
  // A file without the key leaves ConfigVersion as it was, so loading one into a new record (0)
  // also ends here. This counts as success, and since the reset clears `raw` too, none of the
  // file's keys are carried into a later write.
  if (ConfigVersion < 3 || ConfigVersion > 4) {
    // Another client generation's format: start from an empty record.
    *this = CFConfigData();
    // The reset brings back the default "cf", which has to go for the record to be truly empty.
    UAAOAuthClient.clear();
    return Error();
  }
  // The whole object, unknown members included, is kept to be written back.
  raw = KeyMap();
  // Moved last, because the readers above work on *json.
  raw.values = std::move(*json);
  return Error();
}

}  // namespace vaultry::host
