// Byte streams used for request and answer bodies.
//
// A Reader is read by one thread at a time; nothing here is safe for concurrent use of
// one object unless stated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/shared_text.h"

namespace vaultry::http {

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at most `size` bytes into `buffer` and returns how many were read; 0 means
  // the end of the stream. A failure is reported once and may repeat on later calls.
  virtual Result<size_t> Read(char* buffer, size_t size) = 0;
  // The number of bytes left, when the stream knows it in advance.
  virtual std::optional<int64_t> Size() const { return std::nullopt; }
  // Releases what the stream holds. Reading afterwards reports an error or the end.
  // Calling it more than once is harmless.
  virtual void Close() {}
  // Goes back to the first byte, so that the stream can be sent again (after a 307 or
  // 308 redirect, or on a fresh connection when a kept-alive one turned out dead).
  // False when it cannot: the stream was handed over or closed, or cannot seek.
  virtual bool Rewind() { return false; }
  // Reads the stream to its end; more than `limit` bytes is an error. A stream that holds
  // its text already hands it over instead of copying it.
  virtual Result<std::string> ReadToEnd(size_t limit);
  // The same as a text that may be shared: a stream over a shared text hands that over.
  virtual Result<SharedText> ReadText(size_t limit);
};

// A stream over a text it owns.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(char* buffer, size_t size) override;
  std::optional<int64_t> Size() const override {
    return static_cast<int64_t>(data_.size() - offset_);
  }
  Result<std::string> ReadToEnd(size_t limit) override;
  bool Rewind() override;

 private:
  std::string data_;
  size_t offset_ = 0;
  bool handed_over_ = false;  // ReadToEnd gave data_ away
};

// A stream over a shared text, such as a large answer's body held in a PageBuffer.
class TextReader : public Reader {
 public:
  explicit TextReader(SharedText text) : text_(std::move(text)) {}
  Result<size_t> Read(char* buffer, size_t size) override;
  std::optional<int64_t> Size() const override {
    return static_cast<int64_t>(text_.view().size() - offset_);
  }
  void Close() override;
  Result<std::string> ReadToEnd(size_t limit) override;
  Result<SharedText> ReadText(size_t limit) override;
  bool Rewind() override;

 private:
  SharedText text_;
  size_t offset_ = 0;
  bool closed_ = false;
};

// A stream over an open file; knows the path it was opened from.
class FileReader : public Reader {
 public:
  static Result<std::shared_ptr<FileReader>> Open(const std::string& path);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  Result<size_t> Read(char* buffer, size_t size) override;
  void Close() override;
  // Seeks to the file's start; false for a pipe or a closed file.
  bool Rewind() override;
  const std::string& path() const { return path_; }

 private:
  FileReader(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
  std::FILE* file_;
  std::string path_;
};

// An answer's body that broke off: gives the bytes that arrived, then fails with `error`
// on every later read.
class CutOffReader : public Reader {
 public:
  CutOffReader(std::string received, Error error)
      : received_(std::move(received)), error_(std::move(error)) {}
  Result<size_t> Read(char* buffer, size_t size) override;

 private:
  std::string received_;
  size_t offset_ = 0;
  Error error_;
};

inline std::shared_ptr<Reader> NewStringReader(std::string data) {
  return std::make_shared<StringReader>(std::move(data));
}

// Reads the stream to its end. More than `limit` bytes is an error, so that a hostile
// peer cannot make the process hold an unbounded body.
inline Result<std::string> ReadAll(Reader& reader,
                                   size_t limit = std::numeric_limits<size_t>::max()) {
  return reader.ReadToEnd(limit);
}
inline Result<SharedText> ReadAllText(Reader& reader,
                                      size_t limit = std::numeric_limits<size_t>::max()) {
  return reader.ReadText(limit);
}

}  // namespace vaultry::http
