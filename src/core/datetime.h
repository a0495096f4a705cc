// Date-times as the service's documents carry them: RFC 3339 texts, read in several
// looser forms and always written with three fraction digits and the offset the value
// was read with. Values are plain data and may be shared between threads.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vaultry::core {

// A point in time together with the UTC offset it is shown in.
struct DateTime {
  // Seconds since 1970-01-01T00:00:00Z (the instant, independent of the offset).
  int64_t unix_seconds = 0;
  // Nanoseconds within the second, 0 to 999999999.
  int32_t nanoseconds = 0;
  // Offset east of UTC in minutes; 0 is written as "Z".
  int32_t offset_minutes = 0;

  bool operator==(const DateTime&) const = default;
};

// Reads a date-time by trying these forms in order; the first that fits wins:
//   1. date "T" time, six fraction digits, offset ±hh:mm or Z
//   2. the same with ±hhmm or Z
//   3. three fraction digits, ±hh:mm or Z
//   4. three fraction digits, ±hhmm or Z
//   5. no fraction, ±hh:mm or Z
//   6. one to nine fraction digits, ±hh:mm or Z
//   7. no fraction, no offset
//   8. date "T" hh:mm followed by a literal Z
//   9. date "T" hh:mm
//  10. date, a blank, hh:mm:ss
// Forms without an offset are UTC. An empty text is the Unix epoch in UTC. A text that
// fits no form fails with the reason the last form gave.
Result<DateTime> ParseDateTime(std::string_view text);

// RFC 3339 with exactly three fraction digits (truncated) and the value's own offset,
// e.g. "2021-03-04T05:06:07.000+02:00" or "2021-03-04T05:06:07.000Z".
std::string FormatDateTime(const DateTime& value);

// Room for the longest text FormatDateTime gives (a year of up to 20 characters).
using DateTimeText = std::array<char, 48>;
// The same text written into `buffer`, for a caller that needs no string of its own.
std::string_view FormatDateTime(const DateTime& value, DateTimeText& buffer);

// Whether `text` is already what FormatDateTime writes for the value ParseDateTime reads
// from it, so that reading and writing it again would give it back unchanged.
bool IsWrittenDateTime(std::string_view text);

}  // namespace vaultry::core
