#include "read_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/format.h"

namespace vaultry::render {
namespace {

Error TooLarge(size_t limit) { return Error(Format("the input is larger than %d bytes", limit)); }

}  // namespace

Result<std::string> ReadDocument(int fd, size_t limit) {
  std::string text;
  // A regular file says its size: one read, and too large a file fails before any.
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<size_t>(info.st_size) > limit) return TooLarge(limit);
    text.reserve(static_cast<size_t>(info.st_size) + 1);
  }
  constexpr size_t kChunk = 64 * 1024;
  for (;;) {
    const size_t used = text.size();
    // Room that is already there is filled in one read (a regular file whole); reading
    // at most one byte past the limit tells a document at the limit from a larger one.
    const size_t want = std::min(std::max(kChunk, text.capacity() - used), limit + 1 - used);
    text.resize(used + want);
    const ssize_t got = read(fd, text.data() + used, want);
    if (got < 0) {
      text.resize(used);
      if (errno == EINTR) continue;
      return Error(std::strerror(errno));
    }
    text.resize(used + static_cast<size_t>(got));
    if (got == 0) return text;
    const void* nul = std::memchr(text.data() + used, '\0', static_cast<size_t>(got));
    if (nul != nullptr) {
      text.resize(static_cast<size_t>(static_cast<const char*>(nul) - text.data()) + 1);
    }
    if (text.size() > limit) return TooLarge(limit);
    if (nul != nullptr) return text;
  }
}

Result<std::string> ReadDocumentFile(const std::optional<std::string>& file, size_t limit) {
  if (!file || *file == "-") return ReadDocument(STDIN_FILENO, limit);
  const int fd = open(file->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error(std::strerror(errno));
  Result<std::string> text = ReadDocument(fd, limit);
  close(fd);
  return text;
}

}  // namespace vaultry::render
