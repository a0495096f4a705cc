// Letter case in the ASCII range only: option values, settings and format names are
// compared this way, whatever the user's locale says about other letters.
#pragma once

#include <string>
#include <string_view>

namespace vaultry {

// `text` with A-Z turned into a-z; every other byte unchanged.
inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace vaultry
