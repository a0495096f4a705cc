#include "read_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/format.h"

namespace vaultry::render {
namespace {

Error TooLarge(size_t limit) { return Error(Format("the input is larger than %d bytes", limit)); }

}  // namespace

Result<std::string> ReadDocument(int fd, size_t limit) {
  std::string text;
  // A regular file says its size: too large a file fails before any read, and the first
  // read fills the text at once. Input of unknown size (a pipe, a terminal, a file that
  // grew) is read into a buffer and appended, so that the text grows geometrically and
  // each byte costs the same however small the pieces come. Reading at most one byte past
  // the limit tells a document at the limit from a larger one.
  size_t size_told = 0;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<size_t>(info.st_size) > limit) return TooLarge(limit);
    size_told = static_cast<size_t>(info.st_size);
  }
  constexpr size_t kChunk = 64 * 1024;
  std::vector<char> buffer;
  for (;;) {
    const size_t used = text.size();
    ssize_t got;
    if (used == 0 && size_told > 0) {
      text.resize(size_told + 1);
      got = read(fd, text.data(), text.size());
      text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    } else {
      buffer.resize(std::min(kChunk, limit + 1 - used));
      got = read(fd, buffer.data(), buffer.size());
      if (got > 0) text.append(buffer.data(), static_cast<size_t>(got));
    }
    if (got < 0) {
      if (errno == EINTR) continue;
      return Error(std::strerror(errno));
    }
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
