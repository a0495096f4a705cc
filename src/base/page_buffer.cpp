#include "base/page_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace vaultry {
namespace {

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

void* Map(size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// `size` bytes of whole pages starting on a huge-page boundary: a huge page more is
// mapped, and what lies before the boundary and after the size is given back.
char* MapAligned(size_t size) {
  const size_t slack = PageBuffer::kHugePage;
  char* mapped = static_cast<char*>(Map(size + slack));
  if (mapped == nullptr) return nullptr;
  const auto address = reinterpret_cast<uintptr_t>(mapped);
  char* aligned = mapped + (RoundUp(address, slack) - address);
  if (aligned > mapped) munmap(mapped, static_cast<size_t>(aligned - mapped));
  char* end = mapped + size + slack;
  if (end > aligned + size) munmap(aligned + size, static_cast<size_t>(end - (aligned + size)));
  return aligned;
}

}  // namespace

std::unique_ptr<PageBuffer> PageBuffer::Make(size_t capacity) {
  if (capacity == 0) return std::unique_ptr<PageBuffer>(new PageBuffer(nullptr, 0, 0));
  const long page = sysconf(_SC_PAGESIZE);
  const size_t mapped = RoundUp(capacity, page > 0 ? static_cast<size_t>(page) : 4096);
  if (mapped < capacity || mapped > SIZE_MAX - kHugePage) return nullptr;  // beyond any memory
  const size_t huge = capacity / kHugePage * kHugePage;
  char* data = huge > 0 ? MapAligned(mapped) : static_cast<char*>(Map(mapped));
  if (data == nullptr) return nullptr;
  // Advice only: a system without huge pages refuses it, and the pages stay small.
  if (huge > 0) madvise(data, huge, MADV_HUGEPAGE);
  return std::unique_ptr<PageBuffer>(new PageBuffer(data, capacity, mapped));
}

PageBuffer::~PageBuffer() {
  if (mapped_ > 0) munmap(data_, mapped_);
}

bool PageBuffer::Append(std::string_view bytes) {
  if (bytes.size() > capacity_ - size_) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

char* PageBuffer::Extend(size_t size) {
  if (size > capacity_ - size_) return nullptr;
  char* room = data_ + size_;
  size_ += size;
  return room;
}

}  // namespace vaultry
