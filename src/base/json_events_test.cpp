#include "base/json_events.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vaultry
