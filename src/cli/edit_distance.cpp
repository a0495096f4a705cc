#include "cli/edit_distance.h"

#include <algorithm>
#include <vector>

#include "base/ascii.h"

namespace vaultry::cli {

// The classic dynamic programme over the (|a|+1) x (|b|+1) table of distances between
// prefixes. Each row depends only on the one above it, so a single row is kept and
// updated in place, with `diagonal` holding the value it overwrote one column back.
std::size_t EditDistance(std::string_view a, std::string_view b, bool ignore_case) {
  auto fold = [ignore_case](char c) { return ignore_case ? AsciiLower(c) : c; };
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      std::size_t replace = diagonal + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace vaultry::cli
