/*
 * Reads bytes from memory or a stdio file and gathers them into a bounded string. Get returns
 * nothing for both end and error, so ReadToEnd asks Failed afterwards.
 */
#include "base/reader.h"

#include <cerrno>
#include <utility>

#include "base/file.h"

namespace vaultry {

std::optional<char> StringReader::Get() {
  if (next_ >= text_.size()) return std::nullopt;
  return text_[next_++];
}

void StringReader::str(std::string text) {
  text_ = std::move(text);
  next_ = 0;
}

std::optional<char> FileReader::Get() {
  for (;;) {
    int c = std::getc(file_);
    if (c != EOF) return static_cast<char>(c);
    // A signal handled while waiting for input is not the end of the input: wait on.
    if (std::ferror(file_) && errno == EINTR) {
      // The error flag is sticky: left set, it would make Failed report an error after a later,
      // normal end.
      std::clearerr(file_);
      continue;
    }
    return std::nullopt;
  }
}

bool FileReader::Failed() const { return std::ferror(file_) != 0; }

Reader& StandardInput() {
  static FileReader reader(stdin);
  return reader;
}

Result<std::string> ReadToEnd(Reader& reader, const std::string& name, size_t max_size) {
  std::string text;
  while (std::optional<char> c = reader.Get()) {
    // Tested before appending, so with max_size 3 "abc" passes and "abcd" fails at "d", already
    // consumed.
    if (text.size() == max_size) {
      return Error("read " + name + ": the input is larger than " + SizeText(max_size));
    }
    text += *c;
  }
  if (reader.Failed()) {
    return Error("read " + name + ": input/output error");
  }
  return text;
}

}  // namespace vaultry
