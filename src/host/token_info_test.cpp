/*
 * Checks the claim records built from unsigned tokens, and the RFC 3339 reading and writing they
 * share a time type with. Tokens are made on the spot from JSON text, so each case shows its
 * claims in the clear.
 */
#include "host/token_info.h"

#include <gtest/gtest.h>

#include "host/test_support.h"

namespace vaultry::host {
namespace {

using testing::UnsignedJwt;

// The token keeps its "Bearer " prefix to show that decoding accepts it, and the unknown array
// claim must not disturb the others.
TEST(TokenInfoTest, DecodesClaimsOfABearerToken) {
  std::string token = "Bearer " + UnsignedJwt(R"({"iam_id":"user-0001","email":"a@b.c","sub":"S",
      "sub_type":"ServiceId","account":{"bss":"acc","valid":true},"exp":1700000000,
      "iat":1699990000,"unknown":[1,2]})");
  IAMTokenInfo info = NewIAMTokenInfo(token);
  EXPECT_EQ("user-0001", info.IAMID);
  EXPECT_EQ("a@b.c", info.UserEmail);
  EXPECT_EQ("S", info.Subject);
  EXPECT_EQ("ServiceId", info.SubjectType);
  EXPECT_EQ("acc", info.Accounts.AccountID);
  EXPECT_TRUE(info.Accounts.Valid);
  EXPECT_EQ(1700000000, info.Expiry.Time().seconds);
  // The offset depends on the machine's time zone, so it is compared with LocalOffset and not with
  // a fixed number.
  EXPECT_EQ(LocalOffset(1700000000), info.Expiry.Time().offset);
  EXPECT_EQ(1699990000, info.IssueAt.Time().seconds);

  UAATokenInfo uaa = NewUAATokenInfo(UnsignedJwt(R"({"user_name":"u","email":"e","user_id":"g"})"));
  EXPECT_EQ("u", uaa.Username);
  EXPECT_EQ("e", uaa.Email);
  EXPECT_EQ("g", uaa.UserGUID);
  // This token has no "exp", which leaves the zero time and is not an error.
  EXPECT_TRUE(uaa.Expiry.Time().IsZero());
}

TEST(TokenInfoTest, UndecodableTokensGiveTheEmptyRecord) {
  const std::string cases[] = {
      "Bearer abc.def",                                    // two pieces
      "",                                                  // nothing
      "a.!!!.c",                                           // not base64url
      "a.e30=.c",                                          // padded
      UnsignedJwt("[1]"),                                  // not an object
      UnsignedJwt(R"({"email":"x","exp":1700000000.5})"),  // a fractional time
      UnsignedJwt(R"({"email":3})"),                       // a claim of the wrong kind
  };
  // "email" and "exp" stand for the whole record. In the fractional-time case the email itself is
  // valid, so an empty result proves that the record was discarded as a whole.
  for (const auto& token : cases) {
    IAMTokenInfo info = NewIAMTokenInfo(token);
    EXPECT_EQ("", info.UserEmail) << token;
    EXPECT_TRUE(info.Expiry.Time().IsZero()) << token;
  }
}

// The first table must survive parsing and formatting unchanged, including a leap day, a negative
// half-hour offset and a time before the epoch.
TEST(TimeTest, RFC3339KeepsFractionAndOffset) {
  const char* cases[] = {
      "0001-01-01T00:00:00Z",
      "2024-02-29T23:59:59.123456789+02:00",
      "2021-03-04T05:06:07.5-07:30",
      "1969-12-31T23:59:59Z",
  };
  for (const char* text : cases) {
    auto t = ParseRFC3339(text);
    ASSERT_TRUE(t.ok()) << text;
    EXPECT_EQ(text, FormatRFC3339(*t));
  }
  EXPECT_TRUE(ParseRFC3339("0001-01-01T00:00:00Z")->IsZero());
  EXPECT_EQ(1700000000, ParseRFC3339("2023-11-14T22:13:20Z")->seconds);
  // The same instant as the line above, written two hours east of UTC.
  EXPECT_EQ(1700000000, ParseRFC3339("2023-11-15T00:13:20+02:00")->seconds);
  // Trailing zeros are not preserved: ".100" comes back as ".1".
  EXPECT_EQ("2023-11-14T22:13:20.1Z", FormatRFC3339(*ParseRFC3339("2023-11-14T22:13:20.100Z")));
  // In order: a day missing from a common year, a space instead of "T", no zone, a dot without
  // digits, and no date at all.
  for (const char* bad : {"2023-02-29T00:00:00Z", "2023-11-14 22:13:20Z", "2023-11-14T22:13:20",
                          "2023-11-14T22:13:20.Z", "yesterday"}) {
    EXPECT_FALSE(ParseRFC3339(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace vaultry::host
