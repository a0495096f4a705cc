// Everything the emulated service keeps: secret groups, secrets with their versions and
// rotation policies, and the iam_credentials engine configuration. Plain values; the
// service guards one State with its lock, and with a data file mirrors each change into
// it (store.h).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json.h"

namespace vaultry::emulator {

enum class SecretType { kArbitrary, kUsernamePassword, kIamCredentials };

// "arbitrary", "username_password", "iam_credentials".
std::string SecretTypeName(SecretType type);
std::optional<SecretType> SecretTypeFromName(std::string_view name);

// Secrets that belong to no group carry this group ID.
inline constexpr char kDefaultGroupID[] = "default";

// All times are milliseconds since the Unix epoch.
struct SecretGroup {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  int64_t creation_date = 0;
  int64_t last_update_date = 0;
};

struct SecretVersion {
  std::string id;
  int64_t creation_date = 0;
  std::string created_by;
  bool auto_rotated = false;
};

struct RotationPolicy {
  std::string id;
  int64_t interval = 0;
  std::string unit;  // "day" or "month"
  int64_t creation_date = 0;
  std::string created_by;
  int64_t last_update_date = 0;
  std::string updated_by;
};

struct Secret {
  std::string id;
  SecretType type = SecretType::kArbitrary;
  std::string name;
  std::optional<std::string> description;
  std::string secret_group_id = kDefaultGroupID;
  std::vector<std::string> labels;
  int64_t creation_date = 0;
  std::string created_by;
  int64_t last_update_date = 0;
  // Oldest first; the last one is the current version.
  std::vector<SecretVersion> versions;
  std::optional<int64_t> expiration_date;  // arbitrary and username_password
  std::string payload;                     // arbitrary
  std::string username;                    // username_password
  std::string password;                    // username_password
  std::optional<int64_t> next_rotation_date;
  std::optional<RotationPolicy> policy;
  // iam_credentials. `ttl` is kept as the client wrote it (a number of seconds or a text
  // such as "1h"); `api_key` is empty after delete_credentials until the next read.
  Json ttl;
  std::vector<std::string> access_groups;
  std::string service_id;
  bool reuse_api_key = false;
  std::string api_key;
};

struct EngineConfig {
  std::string api_key;
};

struct State {
  std::vector<SecretGroup> groups;  // in creation order
  // In creation order. Changed only through AddSecret, RemoveSecret and ReplaceSecret,
  // which keep the two lookups below, so that finding a secret or checking a name costs
  // the same with ten secrets or ten thousand. A deque, so that growing never moves them.
  std::deque<Secret> secrets;
  std::unordered_map<std::string, size_t> secret_positions;         // ID → index
  std::unordered_map<std::string, std::string> secret_ids_by_name;  // SecretNameKey → ID
  std::optional<EngineConfig> iam_engine;
};

// What makes a secret's name unique: its type, group and name.
std::string SecretNameKey(const Secret& secret);
// The secret with that ID, or null.
const Secret* FindSecretByID(const State& state, const std::string& id);
Secret* FindSecretByID(State& state, const std::string& id);
void AddSecret(State& state, Secret secret);
// Removes the secret with that ID; costs a pass over the secrets after it.
void RemoveSecret(State& state, const std::string& id);
// Replaces a secret by a changed copy of itself (same ID), renamed or not.
void ReplaceSecret(State& state, const Secret& changed);

}  // namespace vaultry::emulator
