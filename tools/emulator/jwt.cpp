/*
 * Signs and checks HS256 tokens, and provides the encoding and hashing helpers they rest on.
 * SignJWT joins the encoded header and claims with a dot and appends the MAC of that text.
 * VerifyJWT goes the other way: it splits the token, recomputes the MAC, and decodes the header
 * and claims only once the signature matches. The functions share no state besides the constant
 * header.
 */
#include "emulator/jwt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <vector>

#include "base/base64.h"

namespace vaultry::emulator {
namespace {

// Verification compares the decoded header with these exact bytes, so a header with other spacing
// or member order is refused even under a matching signature.
const char kHeader[] = R"({"alg":"HS256","typ":"JWT"})";

Error Invalid(const std::string& why) {
  return Error("invalid token: " + why, ErrorKind::kInvalidToken);
}

}  // namespace

std::string Base64URL(std::string_view data) {
  // The 32 bytes of a MAC, for example, encode to 44 characters ending in one '=', which leaves
  // 43.
  std::string text = EncodeBase64(data, Base64Alphabet::kURLSafe);
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

std::string HmacSHA256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length);
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string HexSHA256(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : digest) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  // Comparing digests keeps the time independent of the lengths as well.
  std::string da = HmacSHA256("compare", a);
  std::string db = HmacSHA256("compare", b);
  // Both digests have 32 bytes whatever the inputs, so the comparison stays within both buffers.
  return CRYPTO_memcmp(da.data(), db.data(), da.size()) == 0 && a.size() == b.size();
}

std::string SignJWT(const Json& claims, std::string_view key) {
  std::string signing_input = Base64URL(kHeader) + "." + Base64URL(WriteJSON(claims));
  return signing_input + "." + Base64URL(HmacSHA256(key, signing_input));
}

Result<Json> VerifyJWT(std::string_view token, std::string_view key) {
  size_t first = token.find('.');
  // Without a first dot, `second` becomes npos too, so one test below covers both missing dots.
  // The further search refuses a fourth segment.
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return Invalid("not three segments");
  }
  // The MAC covers the text as received, so the claims need not serialize to the same bytes again.
  std::string_view signing_input = token.substr(0, second);
  std::string expected = Base64URL(HmacSHA256(key, signing_input));
  if (!ConstantTimeEquals(expected, token.substr(second + 1))) {
    return Invalid("signature mismatch");
  }
  Result<std::string> header = DecodeBase64(token.substr(0, first), Base64Alphabet::kURLSafe);
  if (!header.ok() || *header != kHeader) return Invalid("unexpected header");
  Result<std::string> payload =
      DecodeBase64(token.substr(first + 1, second - first - 1), Base64Alphabet::kURLSafe);
  if (!payload.ok()) return Invalid("claims are not base64");
  Result<Json> claims = ParseJSON(*payload);
  if (!claims.ok() || !claims->is_object()) return Invalid("claims are not a JSON object");
  return std::move(claims).value();
}

}  // namespace vaultry::emulator
