// Whole-file reading without iostreams (see writer.h for why the program avoids them).
#pragma once

#include <string>

#include "base/error.h"

namespace vaultry {

// The bytes of the file at `path`. Errors: "open <path>: <cause>" and
// "read <path>: <cause>", the cause as strerror gives it.
Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace vaultry
