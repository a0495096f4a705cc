/*
 * Turns stored records into the JSON documents of the API, one function for each kind of resource,
 * and wraps lists of them in an envelope. Members appear in the order they are assigned, so moving
 * a line changes the output. Optional fields are left out when unset, and times pass through
 * FormatTimestamp. The full secret document and the metadata document are built separately, so a
 * new common field has to be added to both.
 */
#include "emulator/documents.h"

#include "emulator/jwt.h"
#include "emulator/times.h"

namespace vaultry::emulator {
namespace {

// The state of every stored secret: the emulator has no pre-activation, suspension or
// destruction cycle.
constexpr int kActiveState = 1;
constexpr char kActiveStateDescription[] = "Active";

// An unset value adds no member at all, so clients see a missing key and not a null.
void PutOptionalText(OrderedJson& j, const char* key, const std::optional<std::string>& v) {
  if (v) j[key] = *v;
}

void PutOptionalTime(OrderedJson& j, const char* key, const std::optional<int64_t>& v) {
  if (v) j[key] = FormatTimestamp(*v);
}

// Starts from an explicit array, so a secret without versions gives [] and not null. The items
// describe each version but hold none of its secret values.
OrderedJson Versions(const Secret& secret) {
  OrderedJson list = OrderedJson::array();
  for (const auto& v : secret.versions) {
    OrderedJson item;
    item["id"] = v.id;
    item["creation_date"] = FormatTimestamp(v.creation_date);
    item["created_by"] = v.created_by;
    item["auto_rotated"] = v.auto_rotated;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace

std::string ResourceName(const std::string& kind, const std::string& id) {
  return "crn:v1:emulator:vaultry:local:" + kind + ":" + id;
}

// The total is passed separately and not counted from `resources`, so a caller can report 12
// matches while listing 5.
OrderedJson Envelope(const char* collection_type, int64_t total,
                     std::vector<OrderedJson> resources) {
  OrderedJson metadata;
  metadata["collection_type"] = collection_type;
  metadata["collection_total"] = total;
  OrderedJson document;
  document["metadata"] = std::move(metadata);
  // Set before the loop so that an empty result is still written as [].
  document["resources"] = OrderedJson::array();
  for (auto& r : resources) document["resources"].push_back(std::move(r));
  return document;
}

OrderedJson GroupDocument(const SecretGroup& group) {
  OrderedJson j;
  j["id"] = group.id;
  j["name"] = group.name;
  PutOptionalText(j, "description", group.description);
  j["creation_date"] = FormatTimestamp(group.creation_date);
  j["last_update_date"] = FormatTimestamp(group.last_update_date);
  j["type"] = kGroupCollection;
  return j;
}

// The common members come first, then those of the secret's type. Values that must stay hidden
// belong under the `with_secret_data` checks, since callers rely on false to leave them out.
OrderedJson SecretDocument(const Secret& secret, bool with_secret_data) {
  OrderedJson j;
  j["type"] = kSecretCollection;
  j["id"] = secret.id;
  j["name"] = secret.name;
  PutOptionalText(j, "description", secret.description);
  j["secret_group_id"] = secret.secret_group_id;
  j["labels"] = secret.labels;
  j["state"] = kActiveState;
  j["state_description"] = kActiveStateDescription;
  j["secret_type"] = SecretTypeName(secret.type);
  j["crn"] = ResourceName("secret", secret.id);
  j["creation_date"] = FormatTimestamp(secret.creation_date);
  j["created_by"] = secret.created_by;
  j["last_update_date"] = FormatTimestamp(secret.last_update_date);
  j["versions"] = Versions(secret);
  switch (secret.type) {
    case SecretType::kArbitrary:
      PutOptionalTime(j, "expiration_date", secret.expiration_date);
      if (with_secret_data) {
        // The payload is given twice, at the top level and inside secret_data; keep the two the
        // same.
        j["payload"] = secret.payload;
        j["secret_data"] = {{"payload", secret.payload}};
      }
      break;
    case SecretType::kUsernamePassword:
      // The user name is shown either way; the flag withholds only the password and the
      // secret_data copy.
      j["username"] = secret.username;
      if (with_secret_data) {
        j["password"] = secret.password;
        OrderedJson data;
        data["username"] = secret.username;
        data["password"] = secret.password;
        j["secret_data"] = std::move(data);
      }
      PutOptionalTime(j, "expiration_date", secret.expiration_date);
      PutOptionalTime(j, "next_rotation_date", secret.next_rotation_date);
      break;
    case SecretType::kIamCredentials:
      // The stored ttl is itself a JSON value, so it goes through text to become an OrderedJson; a
      // number stays a number and a string stays a string.
      j["ttl"] = OrderedJson::parse(secret.ttl.dump());
      j["access_groups"] = secret.access_groups;
      // An empty key counts as absent, so the member is left out even when secret data is asked
      // for.
      if (with_secret_data && !secret.api_key.empty()) j["api_key"] = secret.api_key;
      j["service_id"] = secret.service_id;
      j["reuse_api_key"] = secret.reuse_api_key;
      break;
  }
  return j;
}

// Takes no flag because it never includes secret values; the versions, user name, access groups
// and service ID are also left out.
OrderedJson SecretMetadataDocument(const Secret& secret) {
  OrderedJson j;
  j["id"] = secret.id;
  j["labels"] = secret.labels;
  j["name"] = secret.name;
  PutOptionalText(j, "description", secret.description);
  j["secret_group_id"] = secret.secret_group_id;
  j["state"] = kActiveState;
  j["state_description"] = kActiveStateDescription;
  j["secret_type"] = SecretTypeName(secret.type);
  PutOptionalTime(j, "expiration_date", secret.expiration_date);
  // These two members have a meaning only for this type, while the expiration date above is
  // written for any secret that has one.
  if (secret.type == SecretType::kIamCredentials) {
    j["ttl"] = OrderedJson::parse(secret.ttl.dump());
    j["reuse_api_key"] = secret.reuse_api_key;
  }
  j["crn"] = ResourceName("secret", secret.id);
  j["creation_date"] = FormatTimestamp(secret.creation_date);
  j["created_by"] = secret.created_by;
  j["last_update_date"] = FormatTimestamp(secret.last_update_date);
  return j;
}

OrderedJson PolicyDocument(const Secret& secret, const RotationPolicy& policy) {
  OrderedJson j;
  j["id"] = policy.id;
  // A policy is named beneath its secret: secret "s1" with policy "p1" ends in
  // "secret:s1/policy:p1".
  j["crn"] = ResourceName("secret", secret.id) + "/policy:" + policy.id;
  j["creation_date"] = FormatTimestamp(policy.creation_date);
  j["created_by"] = policy.created_by;
  j["last_update_date"] = FormatTimestamp(policy.last_update_date);
  j["updated_by"] = policy.updated_by;
  j["type"] = kPolicyCollection;
  OrderedJson rotation;
  rotation["interval"] = policy.interval;
  rotation["unit"] = policy.unit;
  j["rotation"] = std::move(rotation);
  return j;
}

OrderedJson EngineConfigDocument(const EngineConfig& config) {
  OrderedJson j;
  // The key appears here in full beside its hash, so this document is as sensitive as the key
  // itself.
  j["api_key"] = config.api_key;
  j["api_key_hash"] = HexSHA256(config.api_key);
  return j;
}

}  // namespace vaultry::emulator
