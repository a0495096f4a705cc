// JSON Web Tokens signed with HMAC-SHA256, the form of every access token the emulator's
// token endpoints issue and its API accepts. The key never leaves the process.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::emulator {

// header.claims.signature, each URL-safe base64 without padding; the header is
// {"alg":"HS256","typ":"JWT"}.
std::string SignJWT(const Json& claims, std::string_view key);

// The claims of a token whose signature matches `key`. Fails, with kind
// ErrorKind::kInvalidToken, for anything else: not three segments, bad base64, a header
// other than HS256, a signature that does not match, claims that are not a JSON object.
// Expiry is the caller's concern.
Result<Json> VerifyJWT(std::string_view token, std::string_view key);

// Standard and URL-safe base64 without padding, shared with the token endpoints.
std::string Base64URL(std::string_view data);

// HMAC-SHA256 of `data` under `key`, 32 raw bytes.
std::string HmacSHA256(std::string_view key, std::string_view data);

// Lower-case hexadecimal SHA-256 of `data`.
std::string HexSHA256(std::string_view data);

// Compares two texts in time independent of where they differ.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

}  // namespace vaultry::emulator
