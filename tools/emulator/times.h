// Points in time as milliseconds since 1970-01-01T00:00:00Z, their RFC 3339 text, and
// the clock the emulator reads them from (tests hand in their own).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vaultry::emulator {

inline constexpr int64_t kMillisPerDay = 86400000;

// Returns the current time in milliseconds since the Unix epoch. Must be safe to call
// from several threads.
using Clock = std::function<int64_t()>;

// The system clock.
int64_t SystemMillis();

// UTC with exactly three fraction digits: 2021-03-04T05:06:07.000Z.
std::string FormatTimestamp(int64_t millis);

// Reads date "T" time, optional fraction of up to nine digits (kept to the millisecond,
// truncated) and an offset "Z"/"z" or ±hh:mm. Anything else, and impossible dates such
// as February 30, give nothing.
std::optional<int64_t> ParseTimestamp(std::string_view text);

// The same wall-clock time `months` calendar months later (UTC), the day clamped to
// the last day of the target month (January 31 + 1 month = February 28 or 29).
int64_t AddMonths(int64_t millis, int months);

}  // namespace vaultry::emulator
