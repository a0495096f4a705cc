/*
 * Implements the body streams: over an owned string, a shared text, a file, and an answer that
 * broke off. Callers either pull chunks with Read until it returns 0, or take all that is left
 * with ReadToEnd or ReadText. The in-memory streams override the latter to hand over their text,
 * after which they are empty and refuse to rewind.
 */
#include "http/body_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/format.h"

namespace vaultry::http {

Result<size_t> StringReader::Read(char* buffer, size_t size) {
  size_t n = std::min(size, data_.size() - offset_);
  std::memcpy(buffer, data_.data() + offset_, n);
  offset_ += n;
  return n;
}

bool StringReader::Rewind() {
  if (handed_over_) return false;
  offset_ = 0;
  return true;
}

Result<size_t> CutOffReader::Read(char* buffer, size_t size) {
  // The stored error takes the place of the end of stream, so a truncated body cannot pass for a
  // complete one.
  if (offset_ == received_.size()) return error_;
  size_t n = std::min(size, received_.size() - offset_);
  std::memcpy(buffer, received_.data() + offset_, n);
  offset_ += n;
  return n;
}

Result<std::shared_ptr<FileReader>> FileReader::Open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return Error(Format("open %s: %s", path, std::strerror(errno)));
  }
  return std::shared_ptr<FileReader>(new FileReader(file, path));
}

FileReader::~FileReader() { Close(); }

Result<size_t> FileReader::Read(char* buffer, size_t size) {
  if (file_ == nullptr) {
    return Error(Format("read %s: file already closed", path_));
  }
  size_t n = std::fread(buffer, 1, size, file_);
  // Bytes read before a failure are delivered first; the error surfaces on a call that gets
  // nothing.
  if (n == 0 && std::ferror(file_)) {
    return Error(Format("read %s: %s", path_, std::strerror(errno)));
  }
  return n;
}

bool FileReader::Rewind() { return file_ != nullptr && std::fseek(file_, 0, SEEK_SET) == 0; }

void FileReader::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

namespace {

Error TooLarge(size_t limit) {
  return Error(Format("body larger than %d bytes", static_cast<uint64_t>(limit)));
}

}  // namespace

Result<std::string> Reader::ReadToEnd(size_t limit) {
  std::string out;
  char buffer[16384];
  for (;;) {
    Result<size_t> n = Read(buffer, sizeof buffer);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    // Checked before appending: with a limit of 10 and 8 bytes held, a chunk of 2 fits and one of
    // 3 fails.
    if (out.size() + *n > limit) return TooLarge(limit);
    out.append(buffer, *n);
  }
}

Result<SharedText> Reader::ReadText(size_t limit) {
  Result<std::string> text = ReadToEnd(limit);
  if (!text.ok()) return text.error();
  return SharedText(std::move(*text));
}

Result<std::string> StringReader::ReadToEnd(size_t limit) {
  if (data_.size() - offset_ > limit) return TooLarge(limit);
  // An unread stream gives its string away without copying; after 3 of 10 bytes were read, the
  // last 7 are copied.
  std::string rest = offset_ == 0 ? std::move(data_) : data_.substr(offset_);
  data_.clear();
  // Size() subtracts the offset from the now empty data_, so an old offset would wrap around.
  offset_ = 0;
  handed_over_ = true;
  return rest;
}

Result<size_t> TextReader::Read(char* buffer, size_t size) {
  const std::string_view rest = text_.view().substr(offset_);
  const size_t n = std::min(size, rest.size());
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) std::memcpy(buffer, rest.data(), n);
  offset_ += n;
  return n;
}

Result<std::string> TextReader::ReadToEnd(size_t limit) {
  Result<SharedText> text = ReadText(limit);
  if (!text.ok()) return text.error();
  return std::string(text->view());
}

void TextReader::Close() {
  text_ = SharedText();
  offset_ = 0;
  closed_ = true;
}

bool TextReader::Rewind() {
  if (closed_) return false;
  offset_ = 0;
  return true;
}

Result<SharedText> TextReader::ReadText(size_t limit) {
  const std::string_view rest = text_.view().substr(offset_);
  if (rest.size() > limit) return TooLarge(limit);
  // Taken before Close(), which drops text_ while `rest` still points into it.
  SharedText taken = text_.Part(rest);
  Close();
  return taken;
}

}  // namespace vaultry::http
