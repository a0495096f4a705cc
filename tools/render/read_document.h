// Reading the document vaultry-render prints, from a file or standard input of any kind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "base/error.h"

namespace vaultry::render {

// The largest document read. The compact tree takes about three times its text, so this
// keeps the program within a few gigabytes; no answer of the service comes near it.
inline constexpr size_t kMaxDocumentSize = size_t{1} << 30;

// Everything readable from `fd` up to its end: a regular file, a pipe, a FIFO, a
// terminal or a device. Reading stops early after the first NUL byte, which no JSON text
// holds anywhere: the parser refuses the text there in the same words as it would the
// whole, and an endless source such as /dev/zero ends at once. Errors: the cause as
// strerror gives it ("Is a directory"), or "the input is larger than LIMIT bytes".
Result<std::string> ReadDocument(int fd, size_t limit = kMaxDocumentSize);

// The document in the file named `file` (opened directly by its name; FIFOs and
// /dev/stdin included), or on standard input for none or "-".
Result<std::string> ReadDocumentFile(const std::optional<std::string>& file,
                                     size_t limit = kMaxDocumentSize);

}  // namespace vaultry::render
