/*
 * Checks the token functions against published results, then checks that tokens signed here verify
 * only with the same key and unchanged text. The fixed vectors matter because signing and
 * verifying share their helpers, and an error common to both would pass a round trip.
 */
#include "emulator/jwt.h"

#include <gtest/gtest.h>

namespace vaultry::emulator {
namespace {

TEST(Jwt, KnownVectors) {
  // HMAC-SHA256 test case 2 of RFC 4231.
  std::string mac = HmacSHA256("Jefe", "what do ya want for nothing?");
  std::string hex;
  for (unsigned char c : mac) {
    hex += "0123456789abcdef"[c >> 4];
    hex += "0123456789abcdef"[c & 15];
  }
  EXPECT_EQ("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843", hex);
  // A widely published HS256 example token, signed by another implementation.
  const std::string token =
      "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
      "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ."
      "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
  Result<Json> claims = VerifyJWT(token, "your-256-bit-secret");
  ASSERT_TRUE(claims.ok()) << claims.error().message();
  EXPECT_EQ(Json({{"sub", "1234567890"}, {"name", "John Doe"}, {"iat", 1516239022}}), *claims);
}

TEST(Jwt, SignedTokensVerifyOnlyUnchanged) {
  const Json claims = {{"sub", "me"}, {"exp", 10}};
  const std::string token = SignJWT(claims, "key");
  EXPECT_EQ(std::string::npos, token.find('='));
  ASSERT_TRUE(VerifyJWT(token, "key").ok());
  EXPECT_EQ(claims, *VerifyJWT(token, "key"));

  const std::string other_claims = SignJWT({{"sub", "admin"}, {"exp", 10}}, "key");
  // Joins the header and signature of one token with the claims of another. Each part is valid by
  // itself, so only the signature check can refuse the result.
  const std::string spliced =
      token.substr(0, token.find('.')) +
      other_claims.substr(other_claims.find('.'),
                          other_claims.rfind('.') - other_claims.find('.')) +
      token.substr(token.rfind('.'));
  // Besides the splice, these are a longer signature, two segments, four segments, no segment, and
  // a token signed with another key. All must fail with the same error kind.
  for (const std::string& bad :
       {spliced, token + "x", token.substr(0, token.rfind('.')), std::string("a.b.c.d"),
        std::string(""), SignJWT(claims, "other key")}) {
    Result<Json> verified = VerifyJWT(bad, "key");
    EXPECT_FALSE(verified.ok()) << bad;
    EXPECT_EQ(ErrorKind::kInvalidToken, verified.error().kind()) << bad;
  }
  EXPECT_FALSE(VerifyJWT(token, "").ok());
  EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
  // One text is the beginning of the other here, so a comparison limited to the shorter length
  // would wrongly succeed.
  EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
}

}  // namespace
}  // namespace vaultry::emulator
