// Comparing dotted version texts such as "0.5.0".
#pragma once

#include <string_view>

namespace vaultry::host {

// -1 when `left` is older than `right`, 1 when newer, 0 when equal. Parts are compared
// as numbers, position by position; a missing part, or one that is not a decimal
// integer, counts as 0 ("0.1.10" is newer than "0.1.1"; "" is older than "0.1.1").
int CompareVersions(std::string_view left, std::string_view right);

}  // namespace vaultry::host
