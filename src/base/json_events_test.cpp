#include "base/json_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_parser.h"
#include "base/json_writer.h"

namespace vaultry {
namespace {

TEST(JsonEventsTest, GenericValuesReachBothFormsUnchanged) {
  const char* documents[] = {
      "null",
      "-3",
      "18446744073709551615",
      "\"s\"",
      "[]",
      "{}",
      R"({"z": [1, 2.5, {"b": null, "a": [[], {}]}], "a": true, "m": "x", "": -9})",
  };
  for (const char* text : documents) {
    const Json json = Json::parse(text);
    OrderedJsonSink ordered;
    WriteJsonEvents(json, ordered);
    // Same members in the generic value's key order, same kinds of number.
    EXPECT_EQ(json.dump(), ordered.Finish().dump()) << text;
    JsonTreeSink tree;
    WriteJsonEvents(json, tree);
    EXPECT_TRUE(ToJsonTree(json).root() == tree.Finish().root()) << text;
  }
}

TEST(JsonEventsTest, OrderedValuesKeepTheOrderOfTheKeys) {
  OrderedJsonSink out;
  out.BeginObject();
  out.Key("b");
  out.BeginArray();
  out.Integer(1);
  out.BeginObject();
  out.Key("y");
  out.Null();
  out.Key("x");
  out.Boolean(false);
  out.EndObject();
  out.EndArray();
  out.Key("a");
  out.String("t");
  out.Key("b");  // again: replaces the value in its first place
  out.Double(0.5);
  out.EndObject();
  EXPECT_EQ(R"({"b":0.5,"a":"t"})", out.Finish().dump());
}

// Far deeper than any stack would hold if the walk were recursive.
TEST(JsonEventsTest, DeepValuesAreWalkedWithoutRecursion) {
  constexpr size_t kDepth = 200000;
  Json value;
  Json* innermost = &value;
  for (size_t i = 0; i < kDepth; ++i) {
    *innermost = Json::array({nullptr});
    innermost = &(*innermost)[0];
  }
  JsonTreeSink out;
  WriteJsonEvents(value, out);
  const JsonTree tree = out.Finish();
  size_t depth = 0;
  for (const JsonNode* node = &tree.root(); node->is_array(); node = &(*node)[0]) ++depth;
  EXPECT_EQ(kDepth, depth);
}

// Events for `json` as a writer gives them: objects in the order they keep.
void Build(const OrderedJson& json, JsonTreeSink& b) {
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

TEST(JsonEventsTest, BuiltTreesEqualConvertedOnes) {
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
    JsonTreeSink b;
    Build(json, b);
    const JsonTree built = b.Finish();
    const JsonTree converted = ToJsonTree(json);
    EXPECT_TRUE(converted.root() == built.root()) << text;
    EXPECT_EQ(WriteJSON(converted.root()), WriteJSON(built.root())) << text;
  }
}

// Keys are copied once each, up to a bound; past it, and for keys given from a buffer
// that is then reused, every key must still come out as it was given.
TEST(JsonEventsTest, BuiltKeysSurviveTheirSourcesAndManyDistinctKeys) {
  OrderedJson list = OrderedJson::array();
  for (int i = 0; i < 3; ++i) {
    OrderedJson record = OrderedJson::object();
    for (int k = 0; k < 400; ++k) record["key-" + std::to_string(k % (i == 1 ? 7 : 400))] = k;
    list.push_back(std::move(record));
  }
  JsonTreeSink b;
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

TEST(JsonEventsTest, BuiltObjectsAreSortedAndKeepTheLastOfEqualKeys) {
  JsonTreeSink b;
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

// Events match a node only when the tree they make is written as the node is.
TEST(JsonEventsTest, MatchSinkTellsWhetherEventsAreTheNode) {
  std::string wide = "{";
  for (int i = 0; i < 65; ++i) wide += (i > 0 ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  wide += "}";
  struct Case {
    const char* events;  // written as events through the generic value
    std::string node;    // parsed into the node they are matched against
    bool matched;
  };
  const Case cases[] = {
      {R"({"b":[1,"x",null],"a":{"c":true}})", R"({"a":{"c":true},"b":[1,"x",null]})", true},
      {"18446744073709551615", "18446744073709551615", true},
      {"2.5", "2.5", true},
      {"[]", "[]", true},
      {"{}", "{}", true},
      // Numbers of another kind or sign are written otherwise.
      {"1", "1.0", false},
      {"1.0", "1", false},
      {"0.0", "-0.0", false},
      {"false", "true", false},
      {"null", "false", false},
      {R"("x")", R"("y")", false},
      {R"("x")", R"(["x"])", false},
      // A member or element missing, added, or in another place.
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1})", false},
      {R"({"a":1,"c":2})", R"({"a":1,"b":2})", false},
      {"[1]", "[1,2]", false},
      {"[1,2]", "[1]", false},
      {"[1,2]", "[2,1]", false},
      {wide.c_str(), wide, false},
  };
  for (const Case& c : cases) {
    const Result<JsonTree> node = ParseJsonTree(c.node);
    ASSERT_TRUE(node.ok()) << c.node;
    JsonMatchSink same(node->root());
    WriteJsonEvents(Json::parse(c.events), same);
    EXPECT_EQ(c.matched, same.matched()) << c.events << " against " << c.node;
  }

  const Result<JsonTree> node = ParseJsonTree(R"({"a":1,"b":2})");
  // A key given twice, its value first wrong, then right: the tree would keep the last.
  JsonMatchSink twice(node->root());
  twice.BeginObject();
  twice.Key("a");
  twice.Integer(1);
  twice.Key("a");
  twice.Integer(1);
  twice.EndObject();
  EXPECT_FALSE(twice.matched());
  // An unfinished value, and a value after the first, are no match.
  JsonMatchSink open(node->root());
  open.BeginObject();
  open.Key("a");
  open.Integer(1);
  open.Key("b");
  open.Integer(2);
  EXPECT_FALSE(open.matched());
  open.EndObject();
  EXPECT_TRUE(open.matched());
  open.Null();
  EXPECT_FALSE(open.matched());
}

}  // namespace
}  // namespace vaultry
