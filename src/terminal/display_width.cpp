#include "terminal/display_width.h"

#include <utf8proc.h>

#include <string>

#include "base/ascii.h"
#include "base/utf8.h"
#include "terminal/color.h"

namespace vaultry::terminal {

size_t DisplayWidth(std::string_view text) {
  // Printable ASCII, most of what tables show, takes one column a byte and holds no
  // colour codes.
  if (IsPrintableAscii(text)) return text.size();
  std::string visible = Decolorize(text);
  std::string_view rest = visible;
  size_t width = 0;
  while (!rest.empty()) {
    char32_t cp = 0;
    size_t len = DecodeUTF8(rest, &cp);
    if (len == 0) {
      width += 1;
      rest.remove_prefix(1);
      continue;
    }
    int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
    if (w > 0) width += static_cast<size_t>(w);
    rest.remove_prefix(len);
  }
  return width;
}

}  // namespace vaultry::terminal
