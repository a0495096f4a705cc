#include "base/writer.h"

#include <ostream>

namespace vaultry {

void FileWriter::Write(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

void FileWriter::Flush() { std::fflush(file_); }

void StreamWriter::Write(std::string_view text) {
  stream_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void StreamWriter::Flush() { stream_->flush(); }

Writer& StandardOutput() {
  static FileWriter writer(stdout);
  return writer;
}

Writer& StandardError() {
  static FileWriter writer(stderr);
  return writer;
}

}  // namespace vaultry
