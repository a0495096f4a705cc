#include "base/writer.h"

namespace vaultry {

void FileWriter::Write(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file_);
}

void FileWriter::Flush() { std::fflush(file_); }

Writer& StandardOutput() {
  static FileWriter writer(stdout);
  return writer;
}

Writer& StandardError() {
  static FileWriter writer(stderr);
  return writer;
}

}  // namespace vaultry
