#include "base/writer.h"

#include <unistd.h>

#include <cerrno>

namespace vaultry {

void FileWriter::Write(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

void FileWriter::Flush() { std::fflush(file_); }

void FileWriter::WriteAtOnce(std::string_view text) {
  // Past stdio, whose buffer would cut a text longer than the buffer into several writes.
  std::fflush(file_);
  const int fd = fileno(file_);
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // not reported, like the other writes
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

Writer& StandardOutput() {
  static FileWriter writer(stdout);
  return writer;
}

Writer& StandardError() {
  static FileWriter writer(stderr);
  return writer;
}

}  // namespace vaultry
