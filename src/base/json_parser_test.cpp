#include "base/json_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/json_writer.h"
#include "base/page_buffer.h"
#include "base/smaps_testing.h"

namespace vaultry {
namespace {

// The generic library's own parser, the reference for what a document means.
Result<Json> GenericParse(std::string_view text) {
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::exception& e) {
    return Error(e.what(), ErrorKind::kJson);
  }
}

// The tree must accept exactly what the generic parser accepts and read it as the same
// value; ParseJSON, which reads through the tree, must agree with both.
TEST(JsonParserTest, ReadsDocumentsAsTheGenericParserDoes) {
  const char* documents[] = {
      "null",
      "true",
      "false",
      "0",
      "-0",
      "12",
      "-9223372036854775808",
      "9223372036854775807",
      "9223372036854775808",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775809",
      "1.5",
      "-2.25e-3",
      "1E+2",
      "1e-7",
      "0.1",
      "\"\"",
      "[]",
      "{}",
      R"("a\"b\\c\/d\b\f\n\r\t")",
      R"("\u0041\u00e9\u20ac\ud83d\ude00")",
      "\"h\xc3\xa9 \xe2\x82\xac\"",
      R"("<tag> & \u2028")",
      " \t\r\n[1, [2, [3, {}]], \"x\"] \n",
      R"({"b": 1, "a": {"z": [true, null], "y": "text"}, "c": []})",
      R"({"k": 1, "k": 2, "j": 0, "k": 3})",
      R"({"m":1,"l":2,"k":3,"j":4,"i":5,"h":6,"g":7,"f":8,"e":9,"d":10,"c":11,"b":12,"a":13,
          "z":14,"y":15,"x":16,"w":17,"v":18,"u":19,"t":20,"s":21,"r":22,"q":23,"p":24,"o":25,
          "n":26,"a":27})",
  };
  for (const char* text : documents) {
    Result<Json> expected = GenericParse(text);
    ASSERT_TRUE(expected.ok()) << text;
    EXPECT_EQ(*expected, *ParseJSON(text)) << text;
    Result<JsonTree> tree = ParseJsonTree(text);
    ASSERT_TRUE(tree.ok()) << text << ": " << tree.error().message();
    for (const std::string& indent : {std::string(), std::string("  ")}) {
      EXPECT_EQ(WriteJSON(*expected, {indent, true}), WriteJSON(tree->root(), {indent, true}))
          << text;
    }
    EXPECT_EQ(*expected, ToJson(tree->root())) << text;
    EXPECT_TRUE(ToJsonTree(*expected).root() == tree->root()) << text;
  }
}

TEST(JsonParserTest, RefusesWhatTheGenericParserRefuses) {
  const char* documents[] = {
      "",
      " ",
      "nul",
      "tru",
      "True",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "+1",
      "0x10",
      "1e400",
      "[1,]",
      "[1 2]",
      "{\"a\" 1}",
      "{\"a\":1,}",
      "{a:1}",
      "{\"a\":}",
      "[",
      "]",
      "\"abc",
      "\"a\\x\"",
      "\"\\u12g4\"",
      "\"\\ud800\"",
      "\"\\udc00\"",
      "\"\\ud800\\u0041\"",
      "\"tab\there\"",
      "\"\xff\"",
      "\"\xc3\"",
      "\"\xed\xa0\x80\"",
      "1 2",
      "{} x",
      "[\"a\"]]",
  };
  for (const char* text : documents) {
    EXPECT_FALSE(GenericParse(text).ok()) << text;
    EXPECT_FALSE(ParseJsonTree(text).ok()) << text;
    // ParseJSON refuses it in the same words as the tree, never the library's own.
    Result<Json> parsed = ParseJSON(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(ParseJsonTree(text).error().message(), parsed.error().message()) << text;
    EXPECT_EQ(0u, parsed.error().message().find("invalid JSON at line ")) << text;
  }
}

// Where the library's parser is lenient (a NUL ends its input, it skips a byte-order
// mark) or reads a number otherwise, both of ours follow one rule: the same verdict, the
// same message, the same value.
TEST(JsonParserTest, BothParsersFollowOneSetOfRules) {
  using namespace std::string_literals;
  const std::string huge = "1" + std::string(400, '0') + "e-10";
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const struct {
    std::string text;
    const char* error;  // nullptr: accepted
    double number;      // the value of an accepted number
  } cases[] = {
      {"{\"a\":1}\0garbage"s, "line 1, column 8: unexpected text after the document", 0},
      {"[1]\0"s, "line 1, column 4: unexpected text after the document", 0},
      {"\0"s, "line 1, column 1: unexpected character", 0},
      {"[\"a\0\"]"s, "line 1, column 4: control character in a string", 0},
      {"\xEF\xBB\xBF{\"a\":1}", "line 1, column 1: unexpected byte-order mark", 0},
      {"\xFE\xFF", "line 1, column 1: unexpected byte-order mark", 0},
      {"\xFF\xFE[]", "line 1, column 1: unexpected byte-order mark", 0},
      {"\xEF\xBB\xBF", "line 1, column 1: unexpected byte-order mark", 0},
      {" \xEF\xBB\xBF{}", "line 1, column 2: unexpected character", 0},
      {"{}\xEF\xBB\xBF", "line 1, column 3: unexpected text after the document", 0},
      {"1e400", "line 1, column 1: number out of range", 0},
      {"[-1.5e309]", "line 1, column 2: number out of range", 0},
      {huge, "line 1, column 1: number out of range", 0},
      {"1e-400", nullptr, 0.0},
      {"-1e-400", nullptr, -0.0},
      {"2e-324", nullptr, 0.0},
      {"1000000e-330", nullptr, 0.0},
      {"1e-99999999999999999999999", nullptr, 0.0},
      {tiny, nullptr, 0.0},
      {"3e-324", nullptr, 4.9406564584124654e-324},
      {"1e-310", nullptr, 1e-310},
      {"0e99999", nullptr, 0.0},
  };
  for (const auto& c : cases) {
    Result<JsonTree> tree = ParseJsonTree(c.text);
    Result<Json> json = ParseJSON(c.text);
    if (c.error != nullptr) {
      const std::string expected = std::string("invalid JSON at ") + c.error;
      EXPECT_EQ(expected, tree.error().message()) << c.text;
      EXPECT_EQ(expected, json.error().message()) << c.text;
      continue;
    }
    ASSERT_TRUE(tree.ok()) << c.text << ": " << tree.error().message();
    ASSERT_TRUE(json.ok()) << c.text << ": " << json.error().message();
    EXPECT_EQ(c.number, tree->root().number()) << c.text;
    EXPECT_EQ(std::signbit(c.number), std::signbit(tree->root().number())) << c.text;
    EXPECT_EQ(c.number, json->get<double>()) << c.text;
    EXPECT_EQ(std::signbit(c.number), std::signbit(json->get<double>())) << c.text;
  }
}

TEST(JsonParserTest, ErrorsNameTheLineAndColumn) {
  Result<JsonTree> tree = ParseJsonTree("{\n  \"a\": [1,\n  2,,]\n}");
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ("invalid JSON at line 3, column 5: unexpected character", tree.error().message());
  EXPECT_EQ(ErrorKind::kJson, tree.error().kind());
}

// Parsing never changes the text: a tree keeps it as it came, shared where it stands, and
// the text outlives the tree for whoever still holds it.
TEST(JsonParserTest, TextIsKeptAsItCame) {
  const std::string document = R"({"a":"x\ty\u00e9\"","b":["\ud83d\ude00",2]})";
  SharedText shared;
  {
    const SharedText text(std::string{document});
    Result<JsonTree> tree = ParseJsonTree(text);
    ASSERT_TRUE(tree.ok());
    EXPECT_EQ(text.view().data(), tree->text().data());
    EXPECT_EQ(document, tree->text());
    EXPECT_EQ("x\ty\u00e9\"", tree->root().Find("a")->string());
    EXPECT_EQ("\U0001F600", tree->root().Find("b")->children()[0].string());
    shared = tree->shared_text();
  }
  EXPECT_EQ(document, shared.view());
}

// An answer's body may end at the very end of its memory, with nothing readable after it:
// the parser stops at the text's end, whatever the document ends with.
TEST(JsonParserTest, TextEndingWhereItsMemoryEndsIsReadToItsEnd) {
  const size_t page = 4096;
  for (const std::string& document :
       {std::string(page - 5, ' ') + "12345", '"' + std::string(page - 2, 'a') + '"',
        R"({"a":[)" + std::string(page - 11, ' ') + "true]}"}) {
    std::shared_ptr<PageBuffer> buffer = PageBuffer::Make(document.size());
    ASSERT_TRUE(buffer && buffer->Append(document));
    Result<JsonTree> tree = ParseJsonTree(SharedText(buffer, buffer->view()));
    ASSERT_TRUE(tree.ok()) << tree.error().message();
    EXPECT_EQ(*GenericParse(document), ToJson(tree->root()));
  }
}

// Plain text is passed over sixteen or eight bytes at a time: a byte that ends it must be
// seen wherever it falls in such a block, and at the very end of the text.
TEST(JsonParserTest, StringsEndWhereverTheirLastByteFalls) {
  const struct {
    std::string in_text;  // as it stands in the JSON text
    std::string read;     // what the string reads as; empty for a refused text
  } specials[] = {{"\\\"", "\""},
                  {"\\\\", "\\"},
                  {"\xc3\xa9", "\xc3\xa9"},
                  {"\x01", ""},
                  {"\x1f", ""},
                  // Bytes next to those that end plain text, which are plain themselves.
                  {"#", "#"},
                  {"]", "]"},
                  {" ", " "},
                  {"\x7f", "\x7f"},
                  {"!\\n", "!\n"}};
  for (size_t before = 0; before <= 41; ++before) {
    const std::string plain(before, 'a');
    Result<JsonTree> unquoted = ParseJsonTree("\"" + plain + "\"");
    ASSERT_TRUE(unquoted.ok());
    EXPECT_EQ(plain, unquoted->root().string());
    EXPECT_FALSE(ParseJsonTree("\"" + plain).ok()) << before;
    for (const auto& special : specials) {
      Result<JsonTree> tree = ParseJsonTree("\"" + plain + special.in_text + "bcdefghij\"");
      ASSERT_EQ(!special.read.empty(), tree.ok()) << before << " " << special.in_text;
      if (tree.ok()) {
        EXPECT_EQ(plain + special.read + "bcdefghij", tree->root().string());
      }
    }
  }
}

TEST(JsonParserTest, NestingIsBounded) {
  const auto nested = [](size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_TRUE(ParseJsonTree(nested(kMaxJSONDepth)).ok());
  Result<JsonTree> deep = ParseJsonTree(nested(kMaxJSONDepth + 1));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(std::string::npos, deep.error().message().find("nesting deeper than 1000 levels"));
  // Far past the bound the parser stops early instead of exhausting the stack.
  EXPECT_FALSE(ParseJsonTree(nested(1000000)).ok());
  EXPECT_FALSE(ParseJsonTree("[[1]]", 1).ok());
}

// A large document's nodes go into one room taken from the system, where huge pages may
// back it; a document denser in values than that room allows goes on in ordinary blocks.
TEST(JsonParserTest, LargeDocumentsAreLaidOutInRoomOfHugePages) {
  std::string records = "[";
  constexpr int kRecords = 40000;  // some 3 MB
  for (int i = 0; i < kRecords; ++i) {
    records += i == 0 ? "" : ",";
    records += R"({"id":"0b9e5c1a-)" + std::to_string(100000 + i) +
               R"(","name":"secret","state":1,"labels":["a"]})";
  }
  records += "]";
  Result<JsonTree> tree = ParseJsonTree(records);
  ASSERT_TRUE(tree.ok()) << tree.error().message();
  ASSERT_EQ(size_t{kRecords}, tree->root().size());
  for (int i : {0, kRecords / 2, kRecords - 1}) {
    EXPECT_EQ("0b9e5c1a-" + std::to_string(100000 + i), tree->root()[i].Find("id")->string());
    EXPECT_EQ(1, tree->root()[i].Find("state")->integer());
  }
  if (OffersHugePages()) {
    // The first nodes laid out are the first record's members; the last, the list's.
    EXPECT_EQ("1", SmapsField(tree->root()[0].children().data(), "THPeligible"));
    EXPECT_EQ("1", SmapsField(tree->root().children().data(), "THPeligible"));
  }

  std::string zeros = "[0";
  for (int i = 1; i < 500000; ++i) zeros += ",0";
  zeros += "]";
  tree = ParseJsonTree(zeros);
  ASSERT_TRUE(tree.ok()) << tree.error().message();
  ASSERT_EQ(500000u, tree->root().size());
  for (const JsonNode& zero : tree->root().children()) ASSERT_EQ(0, zero.integer());
}

}  // namespace
}  // namespace vaultry
