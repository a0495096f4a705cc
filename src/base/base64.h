// Base64 in the standard and the URL-safe alphabet.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vaultry {

enum class Base64Alphabet { kStandard, kURLSafe };

// With "=" padding.
std::string EncodeBase64(std::string_view data,
                         Base64Alphabet alphabet = Base64Alphabet::kStandard);

// Accepts the text with or without padding; anything else than the alphabet's
// characters (and trailing "=") is an error.
Result<std::string> DecodeBase64(std::string_view text,
                                 Base64Alphabet alphabet = Base64Alphabet::kStandard);

}  // namespace vaultry
