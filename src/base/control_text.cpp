#include "base/control_text.h"

#include "base/utf8.h"

namespace vaultry {
namespace {

// The bidirectional formatting characters: the embeddings and overrides (U+202A to
// U+202E) and isolates (U+2066 to U+2069), which reorder everything after them up to the
// end of the line, other columns of a table included, and the marks (U+200E, U+200F,
// U+061C), which move the neutral characters around them. Invisible, they can make a
// name display as another; shown as escapes, they cannot.
bool IsBidiControl(char32_t cp) {
  return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E ||
         cp == 0x200F || cp == 0x061C;
}

}  // namespace

std::string EscapeControls(std::string_view text, KeptControls kept) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const unsigned char byte = static_cast<unsigned char>(text.front());
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      text.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    const size_t length = DecodeUTF8(text, &cp);
    if (length == 0) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
      text.remove_prefix(1);
      continue;
    }
    if ((cp == '\n' && kept.line_feed) || (cp == '\t' && kept.tab)) {
      out += static_cast<char>(cp);
    } else if (cp == '\n' || cp == '\r' || cp == '\t') {
      out += cp == '\n' ? "\\n" : cp == '\r' ? "\\r" : "\\t";
    } else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || IsBidiControl(cp)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

std::string EscapeControls(std::string_view text) { return EscapeControls(text, KeptControls{}); }

}  // namespace vaultry
