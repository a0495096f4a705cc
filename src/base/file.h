// Whole-file reading without iostreams (see writer.h for why the program avoids them),
// and path joining without std::filesystem, which would link in the same machinery.
#pragma once

#include <cstddef>
#include <string>

#include "base/error.h"

namespace vaultry {

// A bound on the configuration files the program reads (the host's files, the
// credentials file). No real one comes near it; a larger file is refused before it is
// read, so a mistaken or hostile path cannot make the program read gigabytes.
inline constexpr size_t kMaxConfigFileSize = size_t{16} << 20;

// The bytes of the file at `path`, whatever kind of file it is (a FIFO such as a shell's
// process substitution waits for its writer, a device is read as it comes), at most
// `max_size` of them: reading stops one byte past the bound, so a file that never ends
// costs no more than that. Errors name the file: "open <path>: <cause>",
// "read <path>: <cause>" (the cause as strerror gives it) and
// "read <path>: the file is larger than <max_size>".
Result<std::string> ReadWholeFile(const std::string& path, size_t max_size);

// "16 MiB", "64 KiB" or "100 bytes": a bound as a reader of a message thinks of it.
std::string SizeText(size_t size);

// The bytes of the regular file at `path` (a symbolic link is followed), at most
// `max_size` of them. Anything that is not a regular file (a directory, a FIFO, a
// device) is refused without waiting for a writer or reading it. Errors name the file:
// "open <path>: <cause>" (kind ErrorKind::kFileNotFound when there is no such file),
// "read <path>: <cause>", "read <path>: not a regular file" and
// "read <path>: the file is larger than <max_size>".
Result<std::string> ReadRegularFile(const std::string& path, size_t max_size);

// `dir` and `name` joined with one "/"; `name` alone when `dir` is empty.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace vaultry
