// YAML text of a JSON value, in block style with the keys of every mapping sorted.
//
// Every value reads back as the same data in YAML 1.1 and 1.2 readers: a text that a
// reader could resolve to anything else (a boolean such as yes or off, null, a number in
// any base, a date, .inf, a merge key; anything starting with a digit, sign or dot), that
// has blanks at either end, starts with an indicator character, holds line breaks,
// control or non-ASCII characters is written double-quoted with escapes; numbers in
// exponent form always carry a fraction and a signed exponent ("1.0e+21"), which both
// versions read as floating point. A key longer than readers take for one (1024
// characters as written) is written in the explicit form "? key" / ": value".
#pragma once

#include <string>
#include <string_view>

#include "base/json_tree.h"

namespace vaultry::plugin {

// The document, ending with a line break. Empty collections are written as {} and [].
std::string WriteYAML(const JsonNode& value);

// True when `text` must be quoted to read back as that text (exposed for tests).
bool YAMLNeedsQuotes(std::string_view text);

}  // namespace vaultry::plugin
