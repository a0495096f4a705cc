// The small records kept in the host's configuration files, with their JSON forms.
// Reading follows FieldReader's rules: missing keys and nulls keep the current values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::host {

// The defaulted comparison covers each member, so a member added later takes part in it without
// further code. The JSON forms do not follow by themselves: ToJSON and FromJSON each need the new
// key.
struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;
  bool operator==(const Account&) const = default;
};

struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;
  bool operator==(const ResourceGroup&) const = default;
};

struct Region {
  std::string ID;
  std::string Name;
  bool operator==(const Region&) const = default;
};

struct PluginRepo {
  std::string Name;
  std::string URL;
  bool operator==(const PluginRepo&) const = default;
};

// Its JSON keys are not the member names; see ToJSON and FromJSON for the pairs, such as
// AppInstanceLimit and app_instance_limit.
struct QuotaFields {
  std::string GUID;  // "guid", left out when empty
  std::string Name;
  int64_t MemoryLimit = 0;
  int64_t InstanceMemoryLimit = 0;
  int64_t RoutesLimit = 0;
  int64_t ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  int64_t AppInstanceLimit = 0;
  bool operator==(const QuotaFields&) const = default;
};

struct OrganizationFields {
  std::string GUID;
  std::string Name;
  // Written even when nothing is set, as an object with zero limits and no guid.
  QuotaFields QuotaDefinition;
  bool operator==(const OrganizationFields&) const = default;
};

struct SpaceFields {
  std::string GUID;
  std::string Name;
  bool AllowSSH = false;
  bool operator==(const SpaceFields&) const = default;
};

// The writers return OrderedJson, so keys come out in the order they were set, not sorted.
OrderedJson ToJSON(const Account& v);
OrderedJson ToJSON(const ResourceGroup& v);
OrderedJson ToJSON(const PluginRepo& v);
OrderedJson ToJSON(const QuotaFields& v);
OrderedJson ToJSON(const OrganizationFields& v);
OrderedJson ToJSON(const SpaceFields& v);
// null when absent.
OrderedJson ToJSON(const std::optional<std::vector<PluginRepo>>& v);

// The record readers need a non-null v and a JSON object; any other type, null included, is an
// error.
Error FromJSON(const Json& json, Account* v);
Error FromJSON(const Json& json, ResourceGroup* v);
Error FromJSON(const Json& json, PluginRepo* v);
Error FromJSON(const Json& json, QuotaFields* v);
Error FromJSON(const Json& json, OrganizationFields* v);
Error FromJSON(const Json& json, SpaceFields* v);
// Differs from the record readers: null is accepted and keeps the current list, and *v changes
// only once all entries have been read.
Error FromJSON(const Json& json, std::optional<std::vector<PluginRepo>>* v);

}  // namespace vaultry::host
