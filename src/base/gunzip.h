// Decompression of one gzip stream (RFC 1952), for the embedded catalogues and for
// traces of compressed request bodies.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace vaultry {

// The decompressed text. The error text is the cause alone ("unexpected EOF", or "gzip: "
// and zlib's message).
Result<std::string> Gunzip(std::string_view compressed);

}  // namespace vaultry
