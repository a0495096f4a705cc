#pragma once

#include <cstddef>
#include <string_view>

namespace vaultry::cli {

// Levenshtein distance between two texts, counted in bytes: the least number of
// single-byte insertions, deletions and replacements that turn one into the other.
// With `ignore_case` ASCII letters are compared without regard to case.
std::size_t EditDistance(std::string_view a, std::string_view b, bool ignore_case);

}  // namespace vaultry::cli
