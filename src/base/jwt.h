// The claims piece of a JWT, decoded without checking any signature: callers only read
// times and descriptive claims from it, never trust it for anything else.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vaultry {

// The two readings of a token in use. The request core checks a token it has just been
// sent: it must be exactly three pieces, and a padded claims piece is accepted. The
// session's stored token is read leniently where pieces are concerned (any count from
// three on) but strictly about the alphabet: the claims piece is unpadded base64url, so
// an "=" in it makes the token unreadable.
struct JWTReading {
  bool exactly_three_pieces;
  bool padding_allowed;
};
inline constexpr JWTReading kFetchedTokenReading{true, true};
inline constexpr JWTReading kStoredTokenReading{false, false};

// The JSON object of the second "."-separated piece. A "Bearer " prefix is harmless: it
// only lengthens the first piece. Fails with "token contains an invalid number of
// segments", "error decoding claims segment: %s" or "error unmarshalling token: %s".
Result<Json> DecodeJWTPayload(std::string_view token, JWTReading reading);

}  // namespace vaultry
