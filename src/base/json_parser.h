// The one JSON parser of the program: text in, compact tree out (json_tree.h). Strings
// without escapes stay where they are in the text, which the tree keeps; the generic
// value of ParseJSON (json.h) is read through it too, so both accept exactly the same
// documents and fail with the same texts.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "base/json_tree.h"
#include "base/shared_text.h"

namespace vaultry {

// Parses `text` into a tree that keeps it. Strict JSON in valid UTF-8 without a
// byte-order mark, nothing but blanks after the document (a NUL byte is no end), at most
// `max_depth` levels of nesting. A number too close to zero for a double reads as zero
// of its sign, as rounding gives; one beyond the largest double is refused. An error
// reads "invalid JSON at line L, column C: " and the cause in plain words ("unexpected
// byte-order mark", "unexpected text after the document", "number out of range"), L and
// C counted from 1, C in bytes; a caller adds what was read (a file's name) in front.
Result<JsonTree> ParseJsonTree(std::string text, size_t max_depth = kMaxJSONDepth);
// The same over a shared text, which the tree shares instead of copying it.
Result<JsonTree> ParseJsonTree(SharedText text, size_t max_depth = kMaxJSONDepth);

}  // namespace vaultry
