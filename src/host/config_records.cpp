/*
 * Maps the small configuration records to JSON and back, one ToJSON and one FromJSON overload for
 * each. The larger records call these for their nested members, and OrganizationFields in turn
 * calls those of QuotaFields. Writers set keys in a fixed order; readers check the JSON type
 * first, then let FieldReader fill the caller's record in place. A key must be spelled the same in
 * both directions, or a saved value is not read back.
 */
#include "host/config_records.h"

#include "host/json_fields.h"

namespace vaultry::host {
namespace {

// Names both the JSON type found and the record wanted: an array given for an Account yields
// "json: cannot unmarshal array into Account".
Error NotAnObject(const Json& json, const char* record) {
  return Error("json: cannot unmarshal " + std::string(json.type_name()) + " into " + record);
}

}  // namespace

OrderedJson ToJSON(const Account& v) {
  OrderedJson j = OrderedJson::object();
  j["GUID"] = v.GUID;
  j["Name"] = v.Name;
  j["Owner"] = v.Owner;
  return j;
}

OrderedJson ToJSON(const ResourceGroup& v) {
  OrderedJson j = OrderedJson::object();
  j["GUID"] = v.GUID;
  j["Name"] = v.Name;
  j["State"] = v.State;
  j["Default"] = v.Default;
  j["QuotaID"] = v.QuotaID;
  return j;
}

OrderedJson ToJSON(const PluginRepo& v) {
  OrderedJson j = OrderedJson::object();
  j["Name"] = v.Name;
  j["URL"] = v.URL;
  return j;
}

// The keys here are snake case and some differ from the members: RoutesLimit is total_routes and
// ServicesLimit is total_services.
OrderedJson ToJSON(const QuotaFields& v) {
  OrderedJson j = OrderedJson::object();
  // Just the guid is left out when empty; zero limits and false are still written.
  if (!v.GUID.empty()) j["guid"] = v.GUID;
  j["name"] = v.Name;
  j["memory_limit"] = v.MemoryLimit;
  j["instance_memory_limit"] = v.InstanceMemoryLimit;
  j["total_routes"] = v.RoutesLimit;
  j["total_services"] = v.ServicesLimit;
  j["non_basic_services_allowed"] = v.NonBasicServicesAllowed;
  j["app_instance_limit"] = v.AppInstanceLimit;
  return j;
}

OrderedJson ToJSON(const OrganizationFields& v) {
  OrderedJson j = OrderedJson::object();
  j["GUID"] = v.GUID;
  j["Name"] = v.Name;
  j["QuotaDefinition"] = ToJSON(v.QuotaDefinition);
  return j;
}

OrderedJson ToJSON(const SpaceFields& v) {
  OrderedJson j = OrderedJson::object();
  j["GUID"] = v.GUID;
  j["Name"] = v.Name;
  j["AllowSSH"] = v.AllowSSH;
  return j;
}

OrderedJson ToJSON(const std::optional<std::vector<PluginRepo>>& v) {
  // Keeps "no list" apart from an empty list, which is written as [].
  if (!v) return nullptr;
  OrderedJson j = OrderedJson::array();
  for (const auto& repo : *v) j.push_back(ToJSON(repo));
  return j;
}

Error FromJSON(const Json& json, Account* v) {
  // A JSON null is refused here as well, since it is not an object. A caller that wants null to
  // mean "keep the current value" has to handle it before the call.
  if (!json.is_object()) return NotAnObject(json, "Account");
  return FieldReader(json, "Account")
      .Text("GUID", &v->GUID)
      .Text("Name", &v->Name)
      .Text("Owner", &v->Owner)
      .error();
}

Error FromJSON(const Json& json, ResourceGroup* v) {
  if (!json.is_object()) return NotAnObject(json, "ResourceGroup");
  return FieldReader(json, "ResourceGroup")
      .Text("GUID", &v->GUID)
      .Text("Name", &v->Name)
      .Text("State", &v->State)
      .Bool("Default", &v->Default)
      .Text("QuotaID", &v->QuotaID)
      .error();
}

Error FromJSON(const Json& json, PluginRepo* v) {
  if (!json.is_object()) return NotAnObject(json, "PluginRepo");
  return FieldReader(json, "PluginRepo").Text("Name", &v->Name).Text("URL", &v->URL).error();
}

// Fields are written straight into *v, so after an error some may already hold new values. A
// missing guid, as ToJSON leaves it for an empty one, keeps what v had.
Error FromJSON(const Json& json, QuotaFields* v) {
  if (!json.is_object()) return NotAnObject(json, "QuotaFields");
  return FieldReader(json, "QuotaFields")
      .Text("guid", &v->GUID)
      .Text("name", &v->Name)
      .Int("memory_limit", &v->MemoryLimit)
      .Int("instance_memory_limit", &v->InstanceMemoryLimit)
      .Int("total_routes", &v->RoutesLimit)
      .Int("total_services", &v->ServicesLimit)
      .Bool("non_basic_services_allowed", &v->NonBasicServicesAllowed)
      .Int("app_instance_limit", &v->AppInstanceLimit)
      .error();
}

Error FromJSON(const Json& json, OrganizationFields* v) {
  if (!json.is_object()) return NotAnObject(json, "OrganizationFields");
  // The quota is read into the existing member, so keys missing from the nested object keep their
  // values there too.
  return FieldReader(json, "OrganizationFields")
      .Text("GUID", &v->GUID)
      .Text("Name", &v->Name)
      .Nested("QuotaDefinition", [&](const Json& q) { return FromJSON(q, &v->QuotaDefinition); })
      .error();
}

Error FromJSON(const Json& json, SpaceFields* v) {
  if (!json.is_object()) return NotAnObject(json, "SpaceFields");
  return FieldReader(json, "SpaceFields")
      .Text("GUID", &v->GUID)
      .Text("Name", &v->Name)
      .Bool("AllowSSH", &v->AllowSSH)
      .error();
}

Error FromJSON(const Json& json, std::optional<std::vector<PluginRepo>>* v) {
  // Null succeeds and leaves *v alone: a list already held is kept, not reset to absent.
  if (json.is_null()) return Error();
  if (!json.is_array()) {
    return Error("json: cannot unmarshal " + std::string(json.type_name()) + " into []PluginRepo");
  }
  // Entries are gathered in a local list and handed over at the end, so a bad entry leaves the
  // caller's list as it was. On success the old list is replaced, not extended.
  std::vector<PluginRepo> repos;
  for (const auto& item : json) {
    PluginRepo repo;
    // A null entry still takes its place as a blank record: [null] gives one PluginRepo with empty
    // Name and URL.
    if (!item.is_null()) {
      if (Error err = FromJSON(item, &repo); !err.ok()) return err;
    }
    repos.push_back(std::move(repo));
  }
  *v = std::move(repos);
  return Error();
}

}  // namespace vaultry::host
