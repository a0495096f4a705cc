/*
 * Reads the sequence length from the lead byte, folds in six bits per continuation byte and checks
 * the range last, so a failure leaves *cp untouched.
 */
#include "base/utf8.h"

namespace vaultry {

size_t DecodeUTF8(std::string_view text, char32_t* cp) {
  if (text.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  size_t len;
  char32_t value;
  char32_t min;
  if ((c & 0xe0) == 0xc0) {
    len = 2, value = c & 0x1f, min = 0x80;
  } else if ((c & 0xf0) == 0xe0) {
    len = 3, value = c & 0x0f, min = 0x800;
  } else if ((c & 0xf8) == 0xf0) {
    len = 4, value = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((b(i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (b(i) & 0x3f);
  }
  // The bytes c0 80 fold to 0, below the two-byte minimum of 0x80, so this overlong form is
  // refused.
  if (value < min || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
  *cp = value;
  return len;
}

}  // namespace vaultry
