// The host's own configuration record, kept in ConfigDir/config.json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/config_records.h"
#include "host/persistor.h"
#include "host/time.h"

namespace vaultry::host {

// The version of this record's writer, stamped into SDKVersion on every full write.
inline constexpr const char* kConfigSDKVersion = "0.5.0";

// The fields are the file's keys, written in this order with two-space indentation. `raw`
// holds every key of the file as loaded (the host may keep keys this program does not
// know); a full write writes the fields and then those other keys, so nothing of the
// host's is lost.
struct CVConfigData : DataInterface {
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string CloudType;
  std::string CloudName;
  std::string Region;
  std::string RegionID;
  std::string IAMEndpoint;
  std::string IAMToken;  // token type, a blank, the token: "Bearer <JWT>"
  std::string IAMRefreshToken;
  host::Account Account;
  host::ResourceGroup ResourceGroup;
  Time LoginAt;
  std::optional<std::vector<PluginRepo>> PluginRepos;  // null when absent
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  bool UsageStatsEnabled = false;
  Time UsageStatsEnabledLastUpdate;
  std::string SDKVersion;
  int64_t UpdateCheckInterval = 0;  // nanoseconds
  int64_t UpdateRetryCheckInterval = 0;
  int64_t UpdateNotificationInterval = 0;

  KeyMap raw;

  // The fields, then the file's other keys in ascending order.
  Result<std::string> Marshal() const override;
  // Reads the fields (missing keys keep their values; stops at the first bad one), then
  // keeps every key of the file in `raw`.
  Error Unmarshal(std::string_view bytes) override;

  // The fields as JSON, in the order above.
  OrderedJson FieldsJSON() const;
  // `raw` with every field's current value.
  void RefreshRaw();
};

}  // namespace vaultry::host
