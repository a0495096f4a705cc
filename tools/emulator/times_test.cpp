/*
 * Checks formatting, parsing and month arithmetic against fixed instants, without reading a clock.
 * The expected numbers are written out, so formatting and parsing are each tested on their own;
 * the month tests then use both to keep their cases readable.
 */
#include "emulator/times.h"

#include <gtest/gtest.h>

namespace vaultry::emulator {
namespace {

TEST(Timestamps, FormatAndParse) {
  EXPECT_EQ("1970-01-01T00:00:00.000Z", FormatTimestamp(0));
  EXPECT_EQ("2021-03-04T05:06:07.089Z", FormatTimestamp(1614834367089));
  // One millisecond before the epoch has to land on the previous day, which fails if the division
  // into days truncates towards zero.
  EXPECT_EQ("1969-12-31T23:59:59.999Z", FormatTimestamp(-1));
  EXPECT_EQ("2024-02-29T00:00:00.000Z", FormatTimestamp(1709164800000));

  struct Case {
    const char* text;
    std::optional<int64_t> millis;
  } cases[] = {
      {"2021-03-04T05:06:07Z", 1614834367000},
      {"2021-03-04t05:06:07z", 1614834367000},
      {"2021-03-04T05:06:07.089Z", 1614834367089},
      {"2021-03-04T05:06:07.1Z", 1614834367100},
      {"2021-03-04T05:06:07.123456789Z", 1614834367123},
      {"2021-03-04T07:06:07+02:00", 1614834367000},
      {"2021-03-04T00:06:07.5-05:00", 1614834367500},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2021-03-04T05:06:07", std::nullopt},
      {"2021-03-04 05:06:07Z", std::nullopt},
      {"2021-03-04T05:06:07.Z", std::nullopt},
      {"2021-03-04T05:06:07.1234567890Z", std::nullopt},
      {"2021-03-04T24:00:00Z", std::nullopt},
      {"2021-13-04T05:06:07Z", std::nullopt},
      {"2021-03-04T05:06:07+0200", std::nullopt},
      {"2021-03-04T05:06:07Z ", std::nullopt},
      {"", std::nullopt},
  };
  // Comparing optionals covers both outcomes: a refused text equals nullopt, and an accepted one
  // must match to the millisecond.
  for (const auto& c : cases) EXPECT_EQ(c.millis, ParseTimestamp(c.text)) << c.text;
}

TEST(Timestamps, AddMonthsClampsTheDay) {
  // Dereferences without a check, so pass valid timestamps only.
  auto at = [](const char* text) { return *ParseTimestamp(text); };
  EXPECT_EQ("2024-02-29T10:00:00.000Z", FormatTimestamp(AddMonths(at("2024-01-31T10:00:00Z"), 1)));
  EXPECT_EQ("2023-02-28T10:00:00.000Z", FormatTimestamp(AddMonths(at("2023-01-31T10:00:00Z"), 1)));
  // November plus 2 carries into the next year.
  EXPECT_EQ("2025-01-15T00:00:00.000Z", FormatTimestamp(AddMonths(at("2024-11-15T00:00:00Z"), 2)));
  EXPECT_EQ("2026-03-15T00:00:00.000Z", FormatTimestamp(AddMonths(at("2024-03-15T00:00:00Z"), 24)));
}

}  // namespace
}  // namespace vaultry::emulator
