/*
 * Splits both texts at their dots into numbers and compares these position by position, so every
 * text has a place in the order and none is refused.
 */
#include "host/version.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace vaultry::host {
namespace {

std::vector<uint64_t> parts(std::string_view text) {
  std::vector<uint64_t> out;
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view piece =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // from_chars stops at the first character that is no digit, so "1x" would give 1 without the
    // end check; overflow and an empty piece also become 0.
    if (ec != std::errc() || end != piece.data() + piece.size()) value = 0;
    out.push_back(value);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

}  // namespace

int CompareVersions(std::string_view left, std::string_view right) {
  std::vector<uint64_t> l = parts(left);
  std::vector<uint64_t> r = parts(right);
  for (size_t i = 0; i < l.size() || i < r.size(); ++i) {
    uint64_t a = i < l.size() ? l[i] : 0;
    uint64_t b = i < r.size() ? r[i] : 0;
    if (a != b) return a > b ? 1 : -1;
  }
  return 0;
}

}  // namespace vaultry::host
