/*
 * Extracts the expiry and issue times from a JWT. The payload is decoded to JSON first, then each
 * claim is read in turn, and the first failure ends the call with its error.
 */
#include "core/jwt_utils.h"

#include "base/format.h"
#include "base/jwt.h"

namespace vaultry::core {
namespace {

// A claim in whole seconds; absent or null reads as 0.
Result<int64_t> IntegerClaim(const Json& claims, const char* name) {
  auto it = claims.find(name);
  if (it == claims.end() || it->is_null()) return int64_t{0};
  // A value written as 1700000000.0 is a float to the JSON library and fails like a string.
  if (it->is_number_integer()) return it->get<int64_t>();
  return Error(
      Format("error unmarshalling token: claim %q is not a whole number of seconds", name));
}

}  // namespace

Result<JWTClaims> parseJWT(std::string_view token) {
  Result<Json> payload = DecodeJWTPayload(token, kFetchedTokenReading);
  if (!payload.ok()) return payload.error();
  Result<int64_t> exp = IntegerClaim(*payload, "exp");
  if (!exp.ok()) return exp.error();
  Result<int64_t> iat = IntegerClaim(*payload, "iat");
  if (!iat.ok()) return iat.error();
  return JWTClaims{*exp, *iat};
}

}  // namespace vaultry::core
