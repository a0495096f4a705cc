#include "core/jwt_utils.h"

#include "base/base64.h"
#include "base/format.h"

namespace vaultry::core {
namespace {

// A claim in whole seconds; absent or null reads as 0.
Result<int64_t> IntegerClaim(const Json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || it->is_null()) return int64_t{0};
  if (it->is_number_integer()) return it->get<int64_t>();
  return Error(
      Format("error unmarshalling token: claim %q is not a whole number of seconds", name));
}

}  // namespace

Result<Json> DecodeJWTPayload(std::string_view token) {
  size_t first = token.find('.');
  size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return Error("token contains an invalid number of segments");
  }
  std::string segment(token.substr(first + 1, second - first - 1));
  while (segment.size() % 4 != 0) segment += '=';
  Result<std::string> bytes = DecodeBase64(segment, Base64Alphabet::kURLSafe);
  if (!bytes.ok())
    return Error(Format("error decoding claims segment: %s", bytes.error().message()));
  // Claims are a flat object; a small depth limit keeps a hostile token cheap.
  Result<Json> claims = ParseJSON(*bytes, 64);
  if (!claims.ok()) return Error(Format("error unmarshalling token: %s", claims.error().message()));
  if (!claims->is_object()) {
    return Error(Format("error unmarshalling token: the claims are a JSON %s, not an object",
                        claims->type_name()));
  }
  return claims;
}

Result<JWTClaims> parseJWT(std::string_view token) {
  Result<Json> payload = DecodeJWTPayload(token);
  if (!payload.ok()) return payload.error();
  Result<int64_t> exp = IntegerClaim(*payload, "exp");
  if (!exp.ok()) return exp.error();
  Result<int64_t> iat = IntegerClaim(*payload, "iat");
  if (!iat.ok()) return iat.error();
  return JWTClaims{*exp, *iat};
}

}  // namespace vaultry::core
