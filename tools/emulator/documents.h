// The JSON documents the service answers with, built from the stored records. Members
// come in the order clients document them; times are RFC 3339 with milliseconds.
#pragma once

#include <vector>

#include "base/json.h"
#include "emulator/state.h"

namespace vaultry::emulator {

// Collection types: the vendor media types naming what an envelope lists.
inline constexpr char kSecretCollection[] = "application/vnd.zelvor.vaultry.secret+json";
inline constexpr char kGroupCollection[] = "application/vnd.zelvor.vaultry.secret.group+json";
inline constexpr char kPolicyCollection[] = "application/vnd.zelvor.vaultry.secret.policy+json";
inline constexpr char kConfigCollection[] = "application/vnd.zelvor.vaultry.config+json";

// {"metadata":{"collection_type":TYPE,"collection_total":TOTAL},"resources":[...]}
OrderedJson Envelope(const char* collection_type, int64_t total,
                     std::vector<OrderedJson> resources);

OrderedJson GroupDocument(const SecretGroup& group);

// The secret resource; `with_secret_data` adds the secret values (payload, password,
// API key) that only reading one secret shows.
OrderedJson SecretDocument(const Secret& secret, bool with_secret_data);

OrderedJson SecretMetadataDocument(const Secret& secret);

OrderedJson PolicyDocument(const Secret& secret, const RotationPolicy& policy);

OrderedJson EngineConfigDocument(const EngineConfig& config);

// The resource name clients see: crn:v1:emulator:vaultry:local:KIND:ID.
std::string ResourceName(const std::string& kind, const std::string& id);

}  // namespace vaultry::emulator
