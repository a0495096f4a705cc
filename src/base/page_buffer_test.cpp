#include "base/page_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace vaultry {
namespace {

TEST(PageBufferTest, HoldsWhatFitsAndRefusesMore) {
  for (size_t capacity : {size_t{0}, size_t{1}, size_t{5000}, PageBuffer::kHugePage + 3}) {
    std::unique_ptr<PageBuffer> buffer = PageBuffer::Make(capacity);
    ASSERT_NE(nullptr, buffer) << capacity;
    EXPECT_EQ(capacity, buffer->capacity());
    const std::string bytes(capacity, 'x');
    EXPECT_TRUE(buffer->Append(""));
    EXPECT_TRUE(buffer->Append(std::string_view(bytes).substr(0, capacity / 2)));
    EXPECT_TRUE(buffer->Append(std::string_view(bytes).substr(capacity / 2)));
    EXPECT_EQ(bytes, buffer->view()) << capacity;
    EXPECT_FALSE(buffer->Append("y")) << capacity;
    EXPECT_EQ(bytes, buffer->view()) << capacity;
  }
  EXPECT_EQ(nullptr, PageBuffer::Make(SIZE_MAX));
}

// The value of the field `field` of /proc/self/smaps in the entry of the mapping that
// starts at `start`; empty when there is none.
std::string SmapsField(const void* start, const std::string& field) {
  std::ifstream smaps("/proc/self/smaps");
  std::ostringstream prefix;
  prefix << std::hex << reinterpret_cast<uintptr_t>(start) << '-';
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.find('-') != std::string::npos && line.find(' ') > line.find('-')) {
      inside = line.rfind(prefix.str(), 0) == 0;
    } else if (inside && line.rfind(field + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', field.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

// Huge pages are what the buffer is for: its whole 2 MiB stretches start on a huge-page
// boundary and carry the advice, so that the system may back them with huge pages.
TEST(PageBufferTest, WholeHugePagesAreAlignedAndOffered) {
  std::unique_ptr<PageBuffer> buffer = PageBuffer::Make(2 * PageBuffer::kHugePage + 5000);
  ASSERT_NE(nullptr, buffer);
  ASSERT_TRUE(buffer->Append("x"));
  const char* data = buffer->view().data();
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % PageBuffer::kHugePage);

  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  const std::string eligible = SmapsField(data, "THPeligible");
  if (modes.find("[never]") != std::string::npos || modes.empty() || eligible.empty()) {
    GTEST_SKIP() << "this system offers no transparent huge pages";
  }
  EXPECT_EQ("1", eligible);
}

}  // namespace
}  // namespace vaultry
