// Everything the emulated service keeps: secret groups, secrets with their versions and
// rotation policies, and the iam_credentials engine configuration. Plain values; the
// service guards one State with its lock and replaces it as a whole after each change.
// With a data file the State is also written there, as JSON, after every change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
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
  std::vector<Secret> secrets;      // in creation order
  std::optional<EngineConfig> iam_engine;
};

// The data file's JSON form, and back. Reading fails on a document of another shape.
Json StateToJSON(const State& state);
Result<State> StateFromJSON(const Json& document);

// A missing file is an empty State; an unreadable or malformed one is an error.
Result<State> LoadStateFile(const std::string& path);

// Replaces the file atomically: a temporary file in the same directory, readable by the
// owner only, is written, flushed to disk and renamed over `path`. On failure the old
// file is left as it was.
Error SaveStateFile(const std::string& path, const State& state);

}  // namespace vaultry::emulator
