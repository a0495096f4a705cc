/*
 * Checks the reading of JWT times with tokens built on the spot around a given claims text, both
 * for well-formed claims and for input broken at each stage: segment count, base64, JSON and claim
 * type.
 */
#include "core/jwt_utils.h"

#include <gtest/gtest.h>

#include "base/base64.h"

namespace vaultry::core {
namespace {

// A token whose claims segment is `claims`, base64url without padding.
std::string Token(const std::string& claims) {
  // JWT segments carry no padding, so the loop strips it: the 7 bytes of {"a":1} encode to 12
  // characters, 10 without the two '='.
  std::string segment = EncodeBase64(claims, Base64Alphabet::kURLSafe);
  while (!segment.empty() && segment.back() == '=') segment.pop_back();
  return "eyJhbGciOiJIUzI1NiJ9." + segment + ".c2ln";
}

TEST(JWTTest, ReadsExpiryAndIssueTime) {
  Result<JWTClaims> claims = parseJWT(Token(R"({"exp":1700003600,"iat":1700000000,"sub":"x"})"));
  ASSERT_TRUE(claims.ok()) << claims.error().message();
  EXPECT_EQ(1700003600, claims->ExpiresAt);
  EXPECT_EQ(1700000000, claims->IssuedAt);

  Result<JWTClaims> none = parseJWT(Token(R"({"a":1})"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(0, none->ExpiresAt);
  EXPECT_EQ(0, none->IssuedAt);
}

TEST(JWTTest, Malformed) {
  const std::string segments = "token contains an invalid number of segments";
  struct Case {
    std::string token, error_prefix;
  } cases[] = {
      {"only.two", segments},
      {"a.b.c.d", segments},
      {"", segments},
      {"a.!!!.c", "error decoding claims segment: "},
      {"a.a.c", "error decoding claims segment: "},
      {Token("not json"), "error unmarshalling token: "},
      {Token(R"({"exp":)"), "error unmarshalling token: "},
      {Token("[1]"), "error unmarshalling token: "},
      {Token(R"({"exp":"soon"})"), "error unmarshalling token: "},
      {Token(std::string(100000, '[')), "error unmarshalling token: "},
  };
  // Only the start of each message is compared, which tells the failing stage. The 100000 open
  // brackets check that deep nesting ends in an error and does not exhaust the stack.
  for (const Case& c : cases) {
    Result<JWTClaims> claims = parseJWT(c.token);
    ASSERT_FALSE(claims.ok()) << c.token;
    EXPECT_EQ(0u, claims.error().message().find(c.error_prefix)) << claims.error().message();
  }
}

}  // namespace
}  // namespace vaultry::core
