/*
 * Cuts the claims piece out of a token at its dots, settles its padding, then decodes base64url
 * and parses the JSON, each step returning its own error before the next one runs.
 */
#include "base/jwt.h"

#include <string>

#include "base/base64.h"
#include "base/format.h"

namespace vaultry {

Result<Json> DecodeJWTPayload(std::string_view token, JWTReading reading) {
  const size_t first = token.find('.');
  const size_t second = first == std::string_view::npos ? first : token.find('.', first + 1);
  const bool extra =
      second != std::string_view::npos && token.find('.', second + 1) != std::string_view::npos;
  if (second == std::string_view::npos || (reading.exactly_three_pieces && extra)) {
    return Error("token contains an invalid number of segments");
  }
  // For "a.bcd.e" the dots are at 1 and 5, so this takes 5 - 1 - 1 = 3 characters from position 2.
  std::string segment(token.substr(first + 1, second - first - 1));
  // Filling up to a multiple of four makes padded and unpadded pieces look alike to the decoder: 6
  // characters become 8, and 8 stay 8.
  if (reading.padding_allowed) {
    while (segment.size() % 4 != 0) segment += '=';
  } else if (segment.find('=') != std::string::npos) {
    return Error("error decoding claims segment: illegal base64 data: padding");
  }
  Result<std::string> bytes = DecodeBase64(segment, Base64Alphabet::kURLSafe);
  if (!bytes.ok()) {
    return Error(Format("error decoding claims segment: %s", bytes.error().message()));
  }
  // Claims are a flat object; a small depth limit keeps a hostile token cheap.
  Result<Json> claims = ParseJSON(*bytes, 64);
  if (!claims.ok()) return Error(Format("error unmarshalling token: %s", claims.error().message()));
  if (!claims->is_object()) {
    return Error(Format("error unmarshalling token: the claims are a JSON %s, not an object",
                        claims->type_name()));
  }
  return claims;
}

}  // namespace vaultry
