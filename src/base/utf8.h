// Minimal UTF-8 decoding shared by the formatters and writers.
#pragma once

#include <cstddef>
#include <string_view>

namespace vaultry {

// Decodes the code point at the start of `text` into *cp and returns its length in
// bytes, or 0 when the text is empty or does not start with a valid, shortest-form
// UTF-8 sequence (surrogates and values above U+10FFFF are invalid).
size_t DecodeUTF8(std::string_view text, char32_t* cp);

}  // namespace vaultry
