#include "plugin/output/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace vaultry::plugin {
namespace {

Json Doc(std::string_view text) { return *ParseJSON(text); }

TEST(YAMLTest, BlockStyleWithSortedKeys) {
  const Json doc = Doc(R"({
    "name": "db",
    "count": 3,
    "ratio": 0.25,
    "big": 1e21,
    "tiny": 1.5e-7,
    "on": true,
    "gone": null,
    "empty": {},
    "none": [],
    "labels": ["a", "b"],
    "nested": {"z": 1, "a": {"deep": "x"}},
    "rows": [{"id": 1, "tags": ["t"]}, [1, 2], "s"]
  })");
  EXPECT_EQ(
      "big: 1.0e+21\n"
      "count: 3\n"
      "empty: {}\n"
      "gone: null\n"
      "labels:\n"
      "  - a\n"
      "  - b\n"
      "name: db\n"
      "nested:\n"
      "  a:\n"
      "    deep: x\n"
      "  z: 1\n"
      "none: []\n"
      "\"on\": true\n"
      "ratio: 0.25\n"
      "rows:\n"
      "  - id: 1\n"
      "    tags:\n"
      "      - t\n"
      "  - - 1\n"
      "    - 2\n"
      "  - s\n"
      "tiny: 1.5e-7\n",
      WriteYAML(doc));
}

TEST(YAMLTest, Scalars) {
  EXPECT_EQ("\"\"\n", WriteYAML(Json("")));
  EXPECT_EQ("null\n", WriteYAML(Json()));
  EXPECT_EQ("plain text\n", WriteYAML(Json("plain text")));
  EXPECT_EQ("- 1\n- \"2\"\n", WriteYAML(Doc(R"([1, "2"])")));
  EXPECT_EQ("\"a\\nb\\t\\\"c\\\\\"\n", WriteYAML(Json("a\nb\t\"c\\")));
}

// Texts that readers of one YAML version or another take for something else, or that
// need escapes; each must come back as the same text, marked as a string.
TEST(YAMLTest, TrickyTextsRoundTrip) {
  const char* texts[] = {
      "true",
      "True",
      "yes",
      "Yes",
      "NO",
      "on",
      "OFF",
      "y",
      "n",
      "~",
      "null",
      "Null",
      "",
      "123",
      "-1",
      "+1",
      "0x1f",
      "0o17",
      "017",
      "0b101",
      "1_000",
      "1e3",
      "1.5",
      ".5",
      "-.5",
      "2021-03-04",
      "2021-03-04T05:06:07Z",
      "12:30:45",
      ".inf",
      "-.inf",
      ".NaN",
      "<<",
      "=",
      " leading",
      "trailing ",
      "a: b",
      "a #b",
      "#c",
      "- x",
      "-",
      "?",
      ":",
      "[x]",
      "{y}",
      "*ref",
      "&anchor",
      "!tag",
      "|",
      ">",
      "'q'",
      "\"dq\"",
      "%d",
      "@at",
      "`bt",
      "line1\nline2",
      "tab\there",
      "bell\x07",
      "caf\xc3\xa9",
      "\xe6\x97\xa5\xe6\x9c\xac",
      "\xe2\x80\xa8sep",
      "\xef\xbb\xbf\x62om",
      "back\\slash",
      "a,b",
  };
  for (const char* text : texts) {
    const Json doc = {{"k", text}, {text, "v"}};
    const std::string yaml = WriteYAML(doc);
    YAML::Node node;
    try {
      node = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << text << ": " << e.what() << "\n" << yaml;
      continue;
    }
    EXPECT_EQ(text, node["k"].Scalar()) << yaml;
    EXPECT_EQ("!", node["k"].Tag()) << "not quoted: " << yaml;
    EXPECT_EQ("v", node[text].Scalar()) << yaml;
  }
}

TEST(YAMLTest, PlainTextsStayPlain) {
  for (const char* text : {"db", "hello world", "arn-1.2", "secret_group", "a-b", "x.y"}) {
    EXPECT_FALSE(YAMLNeedsQuotes(text)) << text;
    const YAML::Node node = YAML::Load(WriteYAML(Json(text)));
    EXPECT_EQ(text, node.Scalar());
  }
}

}  // namespace
}  // namespace vaultry::plugin
