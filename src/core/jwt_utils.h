// Reading the claims of a JWT. No signature is checked: the token is only inspected
// for its times, never trusted for anything else.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::core {

struct JWTClaims {
  int64_t ExpiresAt = 0;  // "exp", Unix seconds; 0 when absent
  int64_t IssuedAt = 0;   // "iat", Unix seconds; 0 when absent
};

// "exp" and "iat" of the token.
Result<JWTClaims> parseJWT(std::string_view token);

}  // namespace vaultry::core
