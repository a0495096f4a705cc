// Streaming gzip compression of a request body.
#pragma once

#include <memory>

#include "http/body_reader.h"

namespace vaultry::core {

// A stream of the gzip compression (default level) of `source`. A producer thread
// compresses as the result is read, handing chunks over through an in-memory pipe, so
// no compressed copy of the whole body is ever built. A read failure of the source
// becomes the read failure of the result. Closing or destroying the result stops the
// producer.
std::shared_ptr<http::Reader> NewGzipCompressionReader(std::shared_ptr<http::Reader> source);

}  // namespace vaultry::core
