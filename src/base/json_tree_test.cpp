#include "base/json_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "base/page_buffer.h"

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
TEST(JsonTreeTest, ReadsDocumentsAsTheGenericParserDoes) {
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

TEST(JsonTreeTest, RefusesWhatTheGenericParserRefuses) {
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
TEST(JsonTreeTest, BothParsersFollowOneSetOfRules) {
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

TEST(JsonTreeTest, ErrorsNameTheLineAndColumn) {
  Result<JsonTree> tree = ParseJsonTree("{\n  \"a\": [1,\n  2,,]\n}");
  ASSERT_FALSE(tree.ok());
  EXPECT_EQ("invalid JSON at line 3, column 5: unexpected character", tree.error().message());
  EXPECT_EQ(ErrorKind::kJson, tree.error().kind());
}

// Parsing never changes the text: a tree keeps it as it came, shared where it stands, and
// the text outlives the tree for whoever still holds it.
TEST(JsonTreeTest, TextIsKeptAsItCame) {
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
// the parser and the element finder stop at the text's end, whatever the document ends
// with.
TEST(JsonTreeTest, TextEndingWhereItsMemoryEndsIsReadToItsEnd) {
  const size_t page = 4096;
  for (const std::string& document :
       {std::string(page - 5, ' ') + "12345", '"' + std::string(page - 2, 'a') + '"',
        R"({"a":[)" + std::string(page - 11, ' ') + "true]}"}) {
    std::shared_ptr<PageBuffer> buffer = PageBuffer::Make(document.size());
    ASSERT_TRUE(buffer && buffer->Append(document));
    Result<JsonTree> tree = ParseJsonTree(SharedText(buffer, buffer->view()));
    ASSERT_TRUE(tree.ok()) << tree.error().message();
    EXPECT_EQ(*GenericParse(document), ToJson(tree->root()));
    if (tree->root().is_object()) {
      EXPECT_EQ(std::vector<std::string_view>{"true"}, ArrayMemberElements(buffer->view(), "a"));
    }
  }
}

// Plain text is passed over several bytes at a time: a byte that ends it must be seen
// wherever it falls in such a block, and at the very end of the text.
TEST(JsonTreeTest, StringsEndWhereverTheirLastByteFalls) {
  const struct {
    std::string in_text;  // as it stands in the JSON text
    std::string read;     // what the string reads as; empty for a refused text
  } specials[] = {
      {"\\\"", "\""}, {"\\\\", "\\"}, {"\xc3\xa9", "\xc3\xa9"}, {"\x01", ""}, {"\x1f", ""}};
  for (size_t before = 0; before <= 17; ++before) {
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

TEST(JsonTreeTest, NestingIsBounded) {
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

TEST(JsonTreeTest, ObjectsAreSortedAndSearchable) {
  Result<JsonTree> tree = ParseJsonTree(R"({"b": 2, "a": 1, "c": {"d": "x"}, "a": 3})");
  const JsonTree moved = std::move(*tree);
  const JsonNode& root = moved.root();
  ASSERT_EQ(3u, root.size());
  EXPECT_EQ("a", root[0].key());
  EXPECT_EQ(3, root[0].integer());
  EXPECT_EQ("b", root[1].key());
  EXPECT_EQ(nullptr, root.Find("z"));
  EXPECT_EQ("x", root.Find("c")->Find("d")->string());
  EXPECT_EQ(nullptr, root.Find("c")->Find("d")->Find("e"));
}

TEST(JsonTreeTest, KeysOrderAsTheirBytes) {
  // Bytes from 0x80 up sort after ASCII, as unsigned values; a prefix sorts first.
  const std::vector<std::string_view> keys = {
      "",         "a",    "ab",         "abc",           "b",  "B", "a\x7f", "a\x80",
      "\xc3\xa9", "\xff", "created_by", "creation_date", "crn"};
  for (std::string_view a : keys) {
    for (std::string_view b : keys) EXPECT_EQ(a < b, KeyLess(a, b)) << a << " " << b;
  }
  Result<JsonTree> tree =
      ParseJsonTree(R"({"ab": 2, "a": 1, "\u00e9": 4, "abc": 3, "": 0, "B": 5})");
  ASSERT_TRUE(tree.ok());
  const JsonNode& root = tree->root();
  ASSERT_EQ(6u, root.size());
  for (size_t i = 0; i < root.size(); ++i) EXPECT_EQ(&root[i], root.Find(root[i].key()));
  EXPECT_EQ(nullptr, root.Find("abcd"));
  EXPECT_EQ(nullptr, root.Find("aa"));
  EXPECT_EQ(nullptr, root.Find("\xc3"));
}

TEST(JsonTreeTest, RecordsWrittenFieldByFieldBecomeSortedObjects) {
  OrderedJson record = OrderedJson::object();
  record["b"] = 1;
  record["a"] = OrderedJson::object();
  record["a"]["d"] = 1.5;
  record["a"]["c"] = OrderedJson::array({true, "x"});
  const JsonTree tree = ToJsonTree(record);
  EXPECT_EQ(R"({"a":{"c":[true,"x"],"d":1.5},"b":1})", WriteJSON(tree.root()));
  EXPECT_EQ(1.5, tree.root().Find("a")->Find("d")->number());
  EXPECT_EQ(JsonType::kDouble, tree.root().Find("a")->Find("d")->type());
}

// Events for `json` as a writer gives them: objects in the order they keep.
void Build(const OrderedJson& json, JsonTreeBuilder& b) {
  switch (json.type()) {
    case OrderedJson::value_t::object:
      b.BeginObject();
      for (auto it = json.begin(); it != json.end(); ++it) {
        b.Key(it.key());
        Build(it.value(), b);
      }
      b.EndObject();
      return;
    case OrderedJson::value_t::array:
      b.BeginArray();
      for (const OrderedJson& element : json) Build(element, b);
      b.EndArray();
      return;
    case OrderedJson::value_t::string:
      b.String(json.get_ref<const std::string&>());
      return;
    case OrderedJson::value_t::boolean:
      b.Boolean(json.get<bool>());
      return;
    case OrderedJson::value_t::number_integer:
      b.Integer(json.get<int64_t>());
      return;
    case OrderedJson::value_t::number_unsigned:
      b.Unsigned(json.get<uint64_t>());
      return;
    case OrderedJson::value_t::number_float:
      b.Double(json.get<double>());
      return;
    default:
      b.Null();
      return;
  }
}

TEST(JsonTreeTest, BuiltTreesEqualConvertedOnes) {
  const char* documents[] = {
      "null",
      "\"text\"",
      "[]",
      "{}",
      "[[], {}, [[]], {\"e\": {}}]",
      R"({"z": 1, "a": {"y": [1, -2, 18446744073709551615, 9223372036854775807, 0.5]},
          "m": [{"b": true, "a": false}, null, "s"], "": ""})",
  };
  for (const char* text : documents) {
    const OrderedJson json = OrderedJson::parse(text);
    JsonTreeBuilder b;
    Build(json, b);
    const JsonTree built = b.Finish();
    const JsonTree converted = ToJsonTree(json);
    EXPECT_TRUE(converted.root() == built.root()) << text;
    EXPECT_EQ(WriteJSON(converted.root()), WriteJSON(built.root())) << text;
  }
}

TEST(JsonTreeTest, ArrayMemberElementsAreTheTextsOfTheListsElements) {
  using Elements = std::optional<std::vector<std::string_view>>;
  const struct {
    const char* text;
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
    ASSERT_TRUE(ParseJsonTree(c.text).ok()) << c.text;
    EXPECT_EQ(c.elements, ArrayMemberElements(c.text, "a")) << c.text;
  }
}

// Keys are copied once each, up to a bound; past it, and for keys given from a buffer
// that is then reused, every key must still come out as it was given.
TEST(JsonTreeTest, BuiltKeysSurviveTheirSourcesAndManyDistinctKeys) {
  OrderedJson list = OrderedJson::array();
  for (int i = 0; i < 3; ++i) {
    OrderedJson record = OrderedJson::object();
    for (int k = 0; k < 400; ++k) record["key-" + std::to_string(k % (i == 1 ? 7 : 400))] = k;
    list.push_back(std::move(record));
  }
  JsonTreeBuilder b;
  b.BeginArray();
  std::string key;  // one buffer for every key
  for (const OrderedJson& record : list) {
    b.BeginObject();
    for (auto it = record.begin(); it != record.end(); ++it) {
      key = it.key();
      b.Key(key);
      key.assign(key.size(), '?');
      b.Integer(it.value().get<int64_t>());
    }
    b.EndObject();
  }
  b.EndArray();
  const JsonTree built = b.Finish();
  EXPECT_EQ(WriteJSON(ToJsonTree(list).root()), WriteJSON(built.root()));
}

TEST(JsonTreeTest, BuiltObjectsAreSortedAndKeepTheLastOfEqualKeys) {
  JsonTreeBuilder b;
  b.BeginObject();
  const std::string keys[] = {"k", "b", "k", "a"};
  for (size_t i = 0; i < std::size(keys); ++i) {
    b.Key(keys[i]);
    if (keys[i] == "b") {
      // A nested object whose own keys come between its key and its value's end.
      b.BeginObject();
      b.Key("y");
      b.Integer(2);
      b.Key("x");
      b.BeginArray();
      b.Unsigned(7);
      b.EndArray();
      b.EndObject();
    } else {
      b.String(keys[i] + std::to_string(i));
    }
  }
  b.EndObject();
  const JsonTree tree = b.Finish();
  EXPECT_EQ(R"({"a":"a3","b":{"x":[7],"y":2},"k":"k2"})", WriteJSON(tree.root()));
  EXPECT_EQ(JsonType::kInteger, tree.root().Find("b")->Find("x")->children()[0].type());
}

TEST(JsonTreeTest, TypeNamesAreTheGenericValuesNames) {
  Result<JsonTree> tree = ParseJsonTree(R"([null, true, false, 1, 1e30, 1.5, "s", [], {}])");
  std::vector<std::string> names;
  for (const JsonNode& node : tree->root().children()) names.push_back(TypeName(node));
  EXPECT_EQ((std::vector<std::string>{"null", "boolean", "boolean", "number", "number", "number",
                                      "string", "array", "object"}),
            names);
}

TEST(JsonTreeTest, NumbersCompareByValue) {
  Result<JsonTree> tree =
      ParseJsonTree(R"([1, 1.0, 18446744073709551615, -1, 1.8446744073709552e19])");
  const JsonNode& n = tree->root();
  EXPECT_TRUE(n[0] == n[1]);
  EXPECT_FALSE(n[2] == n[3]);
  EXPECT_TRUE(n[2] == n[4]);
  EXPECT_EQ(JsonType::kUnsigned, n[2].type());
  EXPECT_EQ(-1.0, n[3].number());
  EXPECT_TRUE(JsonNode::Integer(5) == JsonNode::Unsigned(5));
  EXPECT_FALSE(JsonNode::Integer(-1) == JsonNode::Unsigned(UINT64_MAX));
}

TEST(JsonTreeTest, StreamedTextIsTheWholeText) {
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
  EXPECT_GT(streamed.str().size(), size_t{200000});
  EXPECT_EQ(WriteIndentedJSON(tree->root()), streamed.str());
  EXPECT_EQ(WriteIndentedJSON(*ParseJSON(text)), streamed.str());
}

}  // namespace
}  // namespace vaultry
