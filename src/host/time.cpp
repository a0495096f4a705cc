/*
 * Converts instants between RFC 3339 text, JSON Unix seconds and the system clock. The conversions
 * meet in one form, UTC seconds plus an offset: the parser subtracts the offset to reach UTC, and
 * the formatter adds it back before splitting the value into date and clock. A parsed text keeps
 * its own offset, while clock readings and JSON values take the local zone's offset for that
 * instant.
 */
#include "host/time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "base/civil_date.h"

namespace vaultry::host {
namespace {

// Reads exactly `count` ASCII digits starting at `pos`. A text that is too short fails before it
// is indexed, and `*out` is written only on success.
bool digits(std::string_view text, size_t pos, size_t count, int64_t* out) {
  if (pos + count > text.size()) return false;
  int64_t value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  *out = value;
  return true;
}

}  // namespace

int32_t LocalOffset(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  // localtime_r gives null when the year does not fit in std::tm; such instants are treated as
  // UTC.
  if (localtime_r(&t, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

Time Now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  Time t;
  // Flooring keeps nanos within 0 to 999999999 before the epoch too: -1 ns becomes second -1 with
  // nanos 999999999.
  t.seconds = FloorDiv(ns, 1000000000);
  t.nanos = static_cast<int32_t>(ns - t.seconds * 1000000000);
  t.offset = LocalOffset(t.seconds);
  return t;
}

std::string FormatRFC3339(const Time& time) {
  int64_t local = time.seconds + time.offset;
  // Flooring matters for local times before 1970: -1 gives day -1 and second 86399, which prints
  // as 1969-12-31T23:59:59.
  int64_t days = FloorDiv(local, 86400);
  int64_t secs = local - days * 86400;
  const CivilDate date = CivilFromDays(days);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02lld:%02lld:%02lld",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(secs / 3600), static_cast<long long>(secs / 60 % 60),
                static_cast<long long>(secs % 60));
  std::string out = buf;
  if (time.nanos != 0) {
    // Padding to nine digits keeps leading zeros, so 500000000 becomes ".500000000" and is trimmed
    // to ".5". Since nanos is not zero, the trimming stops at a nonzero digit.
    std::snprintf(buf, sizeof buf, ".%09d", time.nanos);
    std::string fraction = buf;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  if (time.offset == 0) {
    out += 'Z';
  } else {
    // The sign is printed separately, so the divisions work on a positive number: -27000 gives
    // "-07:30".
    int32_t off = time.offset < 0 ? -time.offset : time.offset;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", time.offset < 0 ? '-' : '+', off / 3600,
                  off / 60 % 60);
    out += buf;
  }
  return out;
}

Result<Time> ParseRFC3339(std::string_view text) {
  auto bad = [&] { return Error("parsing time \"" + std::string(text) + "\" as RFC 3339"); };
  int64_t y, mo, d, h, mi, s;
  // The shortest valid text has 20 characters, 19 for date and clock plus "Z". The size test comes
  // before the direct indexing that follows it.
  if (!digits(text, 0, 4, &y) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, &mo) ||
      text[7] != '-' || !digits(text, 8, 2, &d) || (text[10] != 'T' && text[10] != 't') ||
      !digits(text, 11, 2, &h) || text[13] != ':' || !digits(text, 14, 2, &mi) || text[16] != ':' ||
      !digits(text, 17, 2, &s)) {
    return bad();
  }
  if (mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, static_cast<int>(mo)) || h > 23 || mi > 59 ||
      s > 59) {
    return bad();
  }
  size_t pos = 19;
  Time t;
  t.nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    size_t start = ++pos;
    int64_t nanos = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits after the ninth are consumed but not added, which keeps the value below one second.
      if (pos - start < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++pos;
    }
    size_t count = pos - start;
    if (count == 0) return bad();
    // Scales a short fraction to nanoseconds: ".5" is read as 5 and multiplied by ten eight times,
    // giving 500000000.
    for (size_t i = count; i < 9; ++i) nanos *= 10;
    t.nanos = static_cast<int32_t>(nanos);
  }
  if (pos >= text.size()) return bad();
  if ((text[pos] == 'Z' || text[pos] == 'z') && pos + 1 == text.size()) {
    t.offset = 0;
  } else {
    int64_t oh, om;
    // An offset must be the last six characters, which rejects trailing text and keeps the
    // indexing below in range.
    if (pos + 6 != text.size() || (text[pos] != '+' && text[pos] != '-') ||
        !digits(text, pos + 1, 2, &oh) || text[pos + 3] != ':' || !digits(text, pos + 4, 2, &om) ||
        oh > 23 || om > 59) {
      return bad();
    }
    t.offset = static_cast<int32_t>((oh * 3600 + om * 60) * (text[pos] == '-' ? -1 : 1));
  }
  // Local clock minus offset gives UTC: 2023-11-15T00:13:20+02:00 loses 7200 seconds and becomes
  // 1700000000.
  t.seconds = DaysFromCivil(y, static_cast<int>(mo), static_cast<int>(d)) * 86400 + h * 3600 +
              mi * 60 + s - t.offset;
  return t;
}

Json UnixTimeToJSON(const UnixTime& value) { return Json(value.time.seconds); }

Result<UnixTime> UnixTimeFromJSON(const Json& value) {
  if (!value.is_number_integer()) {
    return Error("cannot read " + std::string(value.type_name()) + " as Unix seconds");
  }
  int64_t seconds = 0;
  if (value.is_number_unsigned()) {
    uint64_t u = value.get<uint64_t>();
    // Values above INT64_MAX are refused here because the cast to int64_t could not represent
    // them.
    if (u > static_cast<uint64_t>(INT64_MAX)) return Error("Unix seconds out of range");
    seconds = static_cast<int64_t>(u);
  } else {
    seconds = value.get<int64_t>();
  }
  UnixTime out;
  out.time.seconds = seconds;
  out.time.nanos = 0;
  out.time.offset = LocalOffset(seconds);
  return out;
}

}  // namespace vaultry::host
