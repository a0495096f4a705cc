// The one reading of a boolean written as text, shared by option values, service
// properties and plug-in configuration values.
#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace vaultry {

// "1", "t", "T", "TRUE", "true", "True" are true and "0", "f", "F", "FALSE", "false",
// "False" are false; anything else is unreadable (nullopt).
inline std::optional<bool> ParseBool(std::string_view text) {
  static constexpr std::string_view kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::string_view kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  if (std::find(std::begin(kTrue), std::end(kTrue), text) != std::end(kTrue)) return true;
  if (std::find(std::begin(kFalse), std::end(kFalse), text) != std::end(kFalse)) return false;
  return std::nullopt;
}

}  // namespace vaultry
