// Letter case in the ASCII range only: option values, settings, format names, header
// and media-type names are compared this way, whatever the user's locale says about
// other letters. Every byte outside A-Z and a-z is left as it is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vaultry {

constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with A-Z turned into a-z.
inline std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// `text` with a-z turned into A-Z.
inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// True when both texts are equal once A-Z are read as a-z.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// True when every byte is printable ASCII (a blank to a tilde): text that a terminal
// shows as it is, one column a byte.
//
// Tables ask this of every cell several times, so it reads eight bytes at a time, the
// last eight of a longer text overlapping the ones before, and a shorter text padded with
// blanks. With ones in every byte, (x - 0x20 * ones) & ~x has a top bit set if x has a
// byte below 0x20, and (x + ones) | x if it has one from 0x7F up; a borrow or carry can
// set further top bits only beside a byte that sets one itself, so both tell exactly
// whether there is one.
inline bool IsPrintableAscii(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  const auto printable = [](uint64_t x) {
    return ((((x - 0x20 * kOnes) & ~x) | (x + kOnes) | x) & kTops) == 0;
  };
  uint64_t x = 0x20 * kOnes;
  if (text.size() < 8) {
    if (!text.empty()) std::memcpy(&x, text.data(), text.size());
    return printable(x);
  }
  for (size_t i = 0; i + 8 < text.size(); i += 8) {
    std::memcpy(&x, text.data() + i, 8);
    if (!printable(x)) return false;
  }
  std::memcpy(&x, text.data() + text.size() - 8, 8);
  return printable(x);
}

}  // namespace vaultry
