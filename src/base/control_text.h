// Control characters in text shown on a terminal.
//
// Text that came from outside the program (service answers, token-service errors, traced
// headers and bodies) may hold bytes a terminal obeys instead of showing: an escape
// sequence can set the window title, clear the screen or move the cursor back over
// "FAILED". Everything such text passes through on its way to a terminal goes through
// here, so tables, failures and traces show the same escapes.
#pragma once

#include <string>
#include <string_view>

namespace vaultry {

// Which of the two harmless layout controls stay as they are.
struct KeptControls {
  bool line_feed = true;
  bool tab = true;
};

// `text` with every control character made visible: C0 controls, DEL and C1 controls
// (U+0080 to U+009F, written in UTF-8) become "\n", "\r", "\t" or "\u001b" and the like,
// the bidirectional embeddings, overrides, isolates and marks "\u202e" and the like,
// and a byte that is not part of valid UTF-8 becomes "\xff" and the like (a lone 0x9b is
// a control introducer to a terminal that does not decode UTF-8). Line feeds and tabs
// stay where `kept` says so. Every other character is left as it is.
std::string EscapeControls(std::string_view text, KeptControls kept);

// The same, keeping line feeds and tabs.
std::string EscapeControls(std::string_view text);

}  // namespace vaultry
