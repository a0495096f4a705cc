/*
 * Runs texts through the parser and the writer in turn and compares what comes out with the
 * expected text, then compares the instants behind different offsets and the exact wording of
 * refusals. The writer is also fed values built by hand, without any parsing before it.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>

namespace vaultry::core {
namespace {

// The offset survives the round trip but its spelling does not: -0130 comes back as -01:30, and
// +0000 as Z.
TEST(DateTime, ReadsEveryFormAndWritesThreeDigitsWithOwnOffset) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2021-03-04T05:06:07.123456Z", "2021-03-04T05:06:07.123Z"},
      {"2021-03-04T05:06:07.123456+02:00", "2021-03-04T05:06:07.123+02:00"},
      {"2021-03-04T05:06:07.123456-0130", "2021-03-04T05:06:07.123-01:30"},
      {"2021-03-04T05:06:07.999-07:00", "2021-03-04T05:06:07.999-07:00"},
      {"2021-03-04T05:06:07.120+0000", "2021-03-04T05:06:07.120Z"},
      {"2021-03-04T05:06:07+02:00", "2021-03-04T05:06:07.000+02:00"},
      {"2021-03-04T05:06:07Z", "2021-03-04T05:06:07.000Z"},
      {"2021-03-04T05:06:07.9Z", "2021-03-04T05:06:07.900Z"},
      {"2021-03-04T05:06:07.123456789+05:45", "2021-03-04T05:06:07.123+05:45"},
      {"2021-03-04T05:06:07", "2021-03-04T05:06:07.000Z"},
      {"2021-03-04T05:06Z", "2021-03-04T05:06:00.000Z"},
      {"2021-03-04T05:06", "2021-03-04T05:06:00.000Z"},
      {"2021-03-04 05:06:07", "2021-03-04T05:06:07.000Z"},
      {"", "1970-01-01T00:00:00.000Z"},
      {"2020-02-29T23:59:59-12:00", "2020-02-29T23:59:59.000-12:00"},
      {"1969-12-31T23:59:59.5Z", "1969-12-31T23:59:59.500Z"},
  };
  for (const Case& c : cases) {
    Result<DateTime> parsed = ParseDateTime(c.in);
    ASSERT_TRUE(parsed.ok()) << c.in << ": " << parsed.error().message();
    EXPECT_EQ(c.out, FormatDateTime(*parsed)) << c.in;
  }
  // Years outside four digits, as a value built in code may hold.
  EXPECT_EQ("10000-01-01T00:00:00.000Z", FormatDateTime({253402300800, 0, 0}));
  // This is 365 days (31536000 seconds) before the start of year 0; the minus sign counts towards
  // the four places of the year.
  EXPECT_EQ("-001-01-01T00:00:00.000Z", FormatDateTime({-62198755200, 0, 0}));
  // The instant lies 1800 seconds before year 0, and the 30 minutes of offset bring the shown time
  // back into it, so the offset must be added before the year is worked out.
  EXPECT_EQ("0000-01-01T00:00:00.000+00:30", FormatDateTime({-62167219200 - 1800, 0, 30}));
}

TEST(DateTime, OffsetsNameTheSameInstant) {
  EXPECT_EQ(ParseDateTime("2021-03-04T03:06:07Z")->unix_seconds,
            ParseDateTime("2021-03-04T05:06:07+02:00")->unix_seconds);
  // Without an offset the time is UTC: that day begins at 1614816000, and 05:06:07 adds 18367.
  EXPECT_EQ(1614834367, ParseDateTime("2021-03-04 05:06:07")->unix_seconds);
}

TEST(DateTime, RejectsTextsThatFitNoForm) {
  // Four fraction digits fit only the sixth form, which wants a colon in the offset, so .1234+0200
  // is refused.
  for (const char* in : {"2021-03-04", "yesterday", "2021-03-04T05:06:07.1234+0200",
                         "2021-02-30T05:06:07Z", "2021-13-01T00:00:00Z", "2021-03-04T24:00:00Z",
                         "2021-03-04T05:06:07.Z", "2021-03-04T05:06:07.1234567890Z",
                         "2021-03-04T05:06:07+02", "2021-03-04 05:06", " 2021-03-04T05:06:07Z"}) {
    Result<DateTime> parsed = ParseDateTime(in);
    EXPECT_FALSE(parsed.ok()) << in;
  }
  // The reason is that of the last form tried.
  struct Case {
    const char* in;
    const char* reason;
  } cases[] = {
      {"2021-03-04", "text ends too early"},
      {"2021-03-04X05:06:07", "unexpected text \"X05:06:07\""},
      {"2021-03-04 05:06:07Z", "extra text \"Z\""},
      {"2021-02-30 05:06:07", "day out of range"},
      {"2021-03-04 05:60:07", "minute out of range"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string("parsing time \"") + c.in + "\" as \"YYYY-MM-DD hh:mm:ss\": " + c.reason,
              ParseDateTime(c.in).error().message());
  }
}

}  // namespace
}  // namespace vaultry::core
