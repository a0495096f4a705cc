// The width of text on a terminal, in cells.
#pragma once

#include <cstddef>
#include <string_view>

namespace vaultry::terminal {

// Cells the text occupies once its colour sequences are removed: two for East Asian wide
// characters, none for zero-width and combining characters and control characters, one for
// everything else (ambiguous-width characters included). A byte that is not part of valid
// UTF-8 counts one cell.
size_t DisplayWidth(std::string_view text);

}  // namespace vaultry::terminal
