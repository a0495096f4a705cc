// Where input text comes from, a byte at a time: a prompt takes one line and leaves the
// rest for whoever reads next. Like Writer, it keeps iostreams out of the program, so
// that a run which never reads its input never pays for the C++ locale machinery.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"

namespace vaultry {

class Reader {
 public:
  virtual ~Reader() = default;
  // The next byte; nothing at the end of the input or after a read error.
  virtual std::optional<char> Get() = 0;
  // Whether reading stopped on an error rather than at the end of the input.
  virtual bool Failed() const { return false; }
};

// Reads a text held in memory (tests; answers prepared in advance).
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string text = "") : text_(std::move(text)) {}
  std::optional<char> Get() override;
  // Replaces the text and starts again from its beginning.
  void str(std::string text);

 private:
  std::string text_;
  size_t next_ = 0;
};

// Reads a C stdio file through stdio's own buffer, so text read here and by other stdio
// readers of the same file comes in order.
class FileReader final : public Reader {
 public:
  explicit FileReader(std::FILE* file) : file_(file) {}
  std::optional<char> Get() override;
  bool Failed() const override;

 private:
  std::FILE* file_;
};

// The process's standard input.
Reader& StandardInput();

// Everything left in `reader`, up to its end, at most `max_size` bytes: reading stops one
// byte past the bound with "read <name>: the input is larger than <max_size>";
// "read <name>: input/output error" when reading stops on an error.
Result<std::string> ReadToEnd(Reader& reader, const std::string& name, size_t max_size);

}  // namespace vaultry
