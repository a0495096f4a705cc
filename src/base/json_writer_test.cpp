/*
 * Checks that the streaming overload, the string overload and the generic value's writer give
 * identical text for one array of 5000 small objects.
 */
#include "base/json_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "base/json_parser.h"

namespace vaultry {
namespace {

TEST(JsonWriterTest, StreamedTextIsTheWholeText) {
  // Large enough to be handed on in several pieces.
  std::string text = "[";
  for (int i = 0; i < 5000; ++i) {
    text += (i ? "," : "") + std::string(R"({"name": "secret-<)") + std::to_string(i) +
            R"(>", "n": )" + std::to_string(i * 0.5) + "}";
  }
  text += "]";
  Result<JsonTree> tree = ParseJsonTree(text);
  ASSERT_TRUE(tree.ok()) << tree.error().message();
  StringWriter streamed;
  WriteJSON(tree->root(), {"  ", true}, streamed);
  // More than three pieces of 65536 bytes (196608 in total), so the sink must flush during the
  // walk.
  EXPECT_GT(streamed.str().size(), size_t{200000});
  EXPECT_EQ(WriteIndentedJSON(tree->root()), streamed.str());
  EXPECT_EQ(WriteIndentedJSON(*ParseJSON(text)), streamed.str());
}

}  // namespace
}  // namespace vaultry
