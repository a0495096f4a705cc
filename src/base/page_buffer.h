// Room for a large text that arrives once and is then only read, such as an answer's body
// of some megabytes, taken straight from the system in whole pages; Extend hands out the
// room itself, for other data laid out once (a large document's nodes, json_tree.h).
//
// Where the system offers transparent huge pages, each whole 2 MiB stretch of the room
// is aligned and offered for one: writing the stretch for the first time then costs one
// page fault instead of 512, which on some virtual machines is most of the time spent
// receiving a large answer. Only stretches that lie wholly inside the room are offered,
// so a buffer filled to its capacity uses no more memory than one from the heap.
//
//   std::unique_ptr<PageBuffer> body = PageBuffer::Make(announced_length);
//   if (body && body->Append(bytes)) ...
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace vaultry {

class PageBuffer {
 public:
  static constexpr size_t kHugePage = size_t{2} << 20;

  // An empty buffer with room for `capacity` bytes; null when the system refuses the
  // memory.
  static std::unique_ptr<PageBuffer> Make(size_t capacity);
  ~PageBuffer();
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Adds `bytes` at the end; false, adding nothing, when they do not fit.
  bool Append(std::string_view bytes);
  // Adds `size` bytes at the end, left as they are (zero where never written), and
  // returns them; null, adding nothing, when they do not fit.
  char* Extend(size_t size);

  std::string_view view() const { return {data_, size_}; }
  size_t capacity() const { return capacity_; }

 private:
  PageBuffer(char* data, size_t capacity, size_t mapped)
      : data_(data), capacity_(capacity), mapped_(mapped) {}

  char* data_;
  size_t size_ = 0;
  size_t capacity_;
  size_t mapped_;  // bytes mapped at data_, whole pages
};

}  // namespace vaultry
