/*
 * Runs the scanner over a table of documents: each text is first confirmed to parse, as the
 * scanner requires, and the element texts found under the key "a" are then compared with the
 * expected ones.
 */
#include "base/json_scanner.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "base/json_parser.h"

namespace vaultry {
namespace {

TEST(JsonScannerTest, ArrayMemberElementsAreTheTextsOfTheListsElements) {
  using Elements = std::optional<std::vector<std::string_view>>;
  const struct {
    const char* text;
    // An empty vector expects an array without elements, while nullopt expects that no array is
    // found at all.
    Elements elements;
  } cases[] = {
      {R"({"a":[1,"x",null]})", Elements({"1", R"("x")", "null"})},
      {" {\n\"b\" : { \"a\" : [ 2 ] } ,\t\"a\" :\r[ { \"k\" : \"]}\\\"[{\" } , [ [ ] , { } ] , "
       "-1.5e3 , true ] } ",
       Elements({R"({ "k" : "]}\"[{" })", "[ [ ] , { } ]", "-1.5e3", "true"})},
      {R"({"a":[]})", Elements(std::vector<std::string_view>())},
      {R"({"a":["\\","\"\\",{"\\\"":"\\\\"}]})",
       Elements({R"("\\")", R"("\"\\")", R"({"\\\"":"\\\\"})"})},
      {R"({"\u0061":[1],"a":[2],"b":3})", Elements({"2"})},
      {R"({"a":[1],"\u0061":[2]})", Elements({"2"})},
      {R"({"a":[1],"a":{}})", std::nullopt},
      {R"({"b":[1]})", std::nullopt},
      {R"({})", std::nullopt},
      {R"([{"a":[1]}])", std::nullopt},
      {R"("a")", std::nullopt},
  };
  for (const auto& c : cases) {
    // Ends the test at a text the parser rejects, since the scanner relies on every string and
    // bracket being closed.
    ASSERT_TRUE(ParseJsonTree(c.text).ok()) << c.text;
    EXPECT_EQ(c.elements, ArrayMemberElements(c.text, "a")) << c.text;
  }
}

}  // namespace
}  // namespace vaultry
