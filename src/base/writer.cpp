#include "base/writer.h"

#include <unistd.h>

#include <cerrno>

namespace vaultry {

void FileWriter::Write(std::string_view text) {
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    NoteFailure(errno);
  }
}

void FileWriter::Flush() {
  if (std::fflush(file_) != 0) NoteFailure(errno);
}

void FileWriter::WriteAtOnce(std::string_view text) {
  // Past stdio, whose buffer would cut a text longer than the buffer into several writes.
  Flush();
  const int fd = fileno(file_);
  while (!text.empty()) {
    ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      NoteFailure(errno);
      return;
    }
    text.remove_prefix(static_cast<size_t>(written));
  }
}

void FileWriter::NoteFailure(int cause) {
  // stdio may fail without saying why; the file still did not get the text.
  if (error_ == 0) error_ = cause != 0 ? cause : EIO;
}

Writer& StandardOutput() {
  static FileWriter writer(stdout);
  return writer;
}

Writer& StandardError() {
  static FileWriter writer(stderr);
  return writer;
}

int FlushStandardOutput() {
  auto& out = static_cast<FileWriter&>(StandardOutput());
  out.Flush();
  if (out.error() != 0) return out.error();
  // Written through stdio by something else, and failed there.
  return std::ferror(stdout) ? EIO : 0;
}

}  // namespace vaultry
