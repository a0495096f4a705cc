// Whole-file reading without iostreams (see writer.h for why the program avoids them),
// and path joining without std::filesystem, which would link in the same machinery.
#pragma once

#include <string>

#include "base/error.h"

namespace vaultry {

// The bytes of the file at `path`. Errors: "open <path>: <cause>" and
// "read <path>: <cause>", the cause as strerror gives it.
Result<std::string> ReadWholeFile(const std::string& path);

// `dir` and `name` joined with one "/"; `name` alone when `dir` is empty.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace vaultry
