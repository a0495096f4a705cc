/*
 * Exercises PageBuffer at its edges: filling to capacity, refusing what does not fit, handing out
 * raw room, and aligning large buffers. The last test also asks the kernel, through smaps, whether
 * the mapping can take huge pages.
 */
#include "base/page_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/smaps_testing.h"

namespace vaultry {
namespace {

TEST(PageBufferTest, HoldsWhatFitsAndRefusesMore) {
  // Zero maps nothing, 1 and 5000 take the plain mapping, and kHugePage + 3 takes the aligned one
  // with a tail past the last whole huge page.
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
  // Rounding SIZE_MAX up to whole pages wraps around to a smaller number, which Make detects
  // before mapping anything.
  EXPECT_EQ(nullptr, PageBuffer::Make(SIZE_MAX));
}

TEST(PageBufferTest, ExtendsByRoomLeftAsItWas) {
  std::unique_ptr<PageBuffer> buffer = PageBuffer::Make(5000);
  ASSERT_NE(nullptr, buffer);
  ASSERT_TRUE(buffer->Append("abc"));
  char* room = buffer->Extend(4000);
  ASSERT_NE(nullptr, room);
  EXPECT_EQ(buffer->view().data() + 3, room);
  EXPECT_EQ(std::string(4000, '\0'), std::string(room, 4000));
  // 5000 - 3 - 4000 leaves 997 bytes: 998 is refused without using any, so 997 still fits exactly.
  EXPECT_EQ(nullptr, buffer->Extend(998));
  EXPECT_NE(nullptr, buffer->Extend(997));
  EXPECT_EQ(5000u, buffer->view().size());
}

// Huge pages are what the buffer is for: its whole 2 MiB stretches start on a huge-page
// boundary and carry the advice, so that the system may back them with huge pages.
TEST(PageBufferTest, WholeHugePagesAreAlignedAndOffered) {
  std::unique_ptr<PageBuffer> buffer = PageBuffer::Make(2 * PageBuffer::kHugePage + 5000);
  ASSERT_NE(nullptr, buffer);
  ASSERT_TRUE(buffer->Append("x"));
  const char* data = buffer->view().data();
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data) % PageBuffer::kHugePage);

  const std::string eligible = SmapsField(data, "THPeligible");
  if (!OffersHugePages() || eligible.empty()) {
    GTEST_SKIP() << "this system offers no transparent huge pages";
  }
  EXPECT_EQ("1", eligible);
}

}  // namespace
}  // namespace vaultry
