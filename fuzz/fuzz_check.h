// What the harnesses share: a failed expectation prints what was expected and the values
// involved, then aborts, so libFuzzer records the input as a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vaultry::fuzz {

// The fuzzer's bytes as text.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Aborts with `what` and the two texts, shown with non-printable bytes escaped.
[[noreturn]] inline void Fail(std::string_view what, std::string_view first = {},
                              std::string_view second = {}) {
  auto show = [](std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
      if (c < 0x20 || c >= 0x7f) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
        out += escaped;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  };
  std::fprintf(stderr, "\n*** %.*s\n", static_cast<int>(what.size()), what.data());
  if (!first.empty()) std::fprintf(stderr, "  first:  %s\n", show(first).c_str());
  if (!second.empty()) std::fprintf(stderr, "  second: %s\n", show(second).c_str());
  std::abort();
}

inline void Check(bool condition, std::string_view what, std::string_view first = {},
                  std::string_view second = {}) {
  if (!condition) Fail(what, first, second);
}

// The part of `text` before the first `separator`, and the rest after it (empty when
// there is no separator).
inline std::pair<std::string_view, std::string_view> SplitAt(std::string_view text,
                                                             char separator) {
  const size_t at = text.find(separator);
  if (at == std::string_view::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace vaultry::fuzz
