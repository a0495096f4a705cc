// Points in time as the host's files carry them: RFC 3339 texts (with their own offset,
// up to nine fraction digits) and Unix seconds (`UnixTime`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::host {

// Seconds from 0001-01-01T00:00:00Z to the Unix epoch, negated: the zero time.
inline constexpr int64_t kZeroTimeUnixSeconds = -62135596800;

struct Time {
  int64_t seconds = kZeroTimeUnixSeconds;  // since 1970-01-01T00:00:00Z
  int32_t nanos = 0;                       // 0 to 999999999
  int32_t offset = 0;                      // seconds east of UTC, for display only

  // Midnight UTC of 1 January of year 1: an unset time.
  bool IsZero() const { return seconds == kZeroTimeUnixSeconds && nanos == 0; }
  // The same instant; the offset does not count.
  bool operator==(const Time& other) const {
    return seconds == other.seconds && nanos == other.nanos;
  }
};

using Clock = std::function<Time()>;

// The current time in the local time zone.
Time Now();

// The local time zone's offset at `seconds`.
int32_t LocalOffset(int64_t seconds);

// "2006-01-02T15:04:05.999999999+07:00": the fraction without trailing zeros (none when
// zero), "Z" for a zero offset.
std::string FormatRFC3339(const Time& time);
// Reads the form above (any number of fraction digits up to nine, "Z" or an offset).
Result<Time> ParseRFC3339(std::string_view text);

// A time carried in JSON as whole seconds since the Unix epoch, read into the local zone.
struct UnixTime {
  host::Time time;
  host::Time Time() const { return time; }
};

// Encodes the whole seconds as a JSON integer.
Json UnixTimeToJSON(const UnixTime& value);
// Only a JSON integer is a UnixTime.
Result<UnixTime> UnixTimeFromJSON(const Json& value);

}  // namespace vaultry::host
