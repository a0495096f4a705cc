#include "plugin/output/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <regex>

#include "base/json_testing.h"

namespace vaultry::plugin {
namespace {

std::string Yaml(const Json& value) { return WriteYAML(ToJsonTree(value).root()); }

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
      Yaml(doc));
}

TEST(YAMLTest, Scalars) {
  EXPECT_EQ("\"\"\n", Yaml(Json("")));
  EXPECT_EQ("null\n", Yaml(Json()));
  EXPECT_EQ("plain text\n", Yaml(Json("plain text")));
  EXPECT_EQ("- 1\n- \"2\"\n", Yaml(Doc(R"([1, "2"])")));
  EXPECT_EQ("\"a\\nb\\t\\\"c\\\\\"\n", Yaml(Json("a\nb\t\"c\\")));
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
      "+.inf",
      "+.INF",
      "+.Inf",
      "+.",
      "+1:30",
      "+0x1F",
  };
  for (const char* text : texts) {
    const Json doc = {{"k", text}, {text, "v"}};
    const std::string yaml = Yaml(doc);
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

// Would some YAML 1.1 or 1.2 reader resolve this plain scalar to anything but a text?
// The implicit types of both versions (1.1's boolean, null, integer, float, timestamp,
// merge and value; 1.2's core schema), independently of the writer's own rule.
bool ResolvesToNonText(const std::string& plain) {
  static const std::regex kImplicitTypes(
      // YAML 1.1
      "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF"
      "|~|null|Null|NULL|"
      "|[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+"
      "|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+"
      "|[-+]?([0-9][0-9_]*)?\\.[0-9._]*([eE][-+][0-9]+)?|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)"
      "|[0-9]{4}-[0-9]{2}-[0-9]{2}"
      "|[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
      "(([ \t]*)Z|[-+][0-9]{1,2}(:[0-9]{2})?)?"
      "|<<|="
      // YAML 1.2 core schema
      "|[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+"
      "|[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?"
      "|\\.nan|\\.NaN|\\.NAN");
  return std::regex_match(plain, kImplicitTypes);
}

// Every sign, dot and case of the special floats, and of the numbers of every base,
// alone and together: whatever a reader resolves must come back quoted, and every text
// must come back as itself.
TEST(YAMLTest, NumberLikeFamilyRoundTrips) {
  const char* cores[] = {"inf",  "Inf",    "INF", "iNf", "nan", "NaN",  "NAN",    "infinity", "1",
                         "1_0",  "0x1F",   "0o7", "0b1", "017", "1:30", "1:30.5", "1.5",      "1e5",
                         "1e+5", "1.0e-5", "e5",  "",    ".",   "_1",   "0",      "x"};
  for (const char* sign : {"", "+", "-"}) {
    for (const char* dot : {"", "."}) {
      for (const char* core : cores) {
        const std::string text = std::string(sign) + dot + core;
        const std::string yaml = Yaml(Json{{"k", text}});
        const YAML::Node node = YAML::Load(yaml);
        EXPECT_EQ(text, node["k"].Scalar()) << yaml;
        if (ResolvesToNonText(text)) {
          EXPECT_EQ("!", node["k"].Tag()) << "not quoted: " << yaml;
        }
      }
    }
  }
  // The oracle itself tells the families apart.
  for (const char* text :
       {"+.inf", "-.INF", ".NaN", "+.", "+1_0", "0o7", "+1:30", "1.0e-5", "Off"}) {
    EXPECT_TRUE(ResolvesToNonText(text)) << text;
  }
  for (const char* text : {"+inf", "+.nan", "iNf", "e5", "_1", "+", "x"}) {
    EXPECT_FALSE(ResolvesToNonText(text)) << text;
  }
}

// Converts what yaml-cpp read back into the generic value, reading plain scalars as the
// writer writes non-texts (null, booleans, JSON numbers); quoted scalars are texts.
Json FromYAML(const YAML::Node& node) {
  if (node.IsMap()) {
    Json object = Json::object();
    for (const auto& member : node) object[member.first.Scalar()] = FromYAML(member.second);
    return object;
  }
  if (node.IsSequence()) {
    Json array = Json::array();
    for (const auto& element : node) array.push_back(FromYAML(element));
    return array;
  }
  const std::string& scalar = node.Scalar();
  if (node.Tag() == "!") return scalar;
  if (node.IsNull() || scalar == "null") return nullptr;
  if (scalar == "true" || scalar == "false") return scalar == "true";
  Result<Json> number = ParseJSON(scalar);
  return number.ok() ? *number : Json(scalar);
}

// Whole documents read back by yaml-cpp as the same data, long keys included: a key
// longer than readers accept for a plain or quoted one is written in the explicit form.
TEST(YAMLTest, DocumentsReadBackAsTheSameData) {
  const std::string long_key(1025, 'k');
  const std::string longest_plain(1024, 'p');
  const std::string escaped_key(300, '\x01');  // 300 characters, 1202 as written
  std::string wide_key;
  for (int i = 0; i < 600; ++i) wide_key += "\xc3\xa9";
  const Json documents[] = {
      *ParseJSON(R"({"a": [1, 2.5, 1e21, -3e-7, null, true, "+.inf", "+.INF", "+.Inf", "+."],
                     "b": {"c": {}, "d": [], "e": ""}, "on": "yes"})"),
      Json{{long_key, "v"}, {"short", 1}},
      Json{{longest_plain, "v"}},
      Json{{long_key, Json{{"nested", long_key}}}, {"z", Json::array({1, 2})}},
      Json{{long_key, Json::array({Json{{long_key, 1}}, "x"})}},
      Json::array({Json{{long_key, 1}, {"b", 2}}, Json{{escaped_key, Json::object()}}}),
      Json{{escaped_key, "1"}, {wide_key, "+.inf"}},
      Json{{std::string(2000, '1'), 1}},
  };
  for (const Json& document : documents) {
    const std::string yaml = Yaml(document);
    YAML::Node node;
    try {
      node = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << e.what() << "\n" << yaml.substr(0, 200);
      continue;
    }
    EXPECT_EQ(document, FromYAML(node)) << yaml.substr(0, 200);
  }
  EXPECT_EQ(std::string(1024, 'p') + ": v\n", Yaml(documents[2]));
  EXPECT_EQ("? " + long_key + "\n:\n  nested: " + long_key + "\nz:\n  - 1\n  - 2\n",
            Yaml(documents[3]));
}

TEST(YAMLTest, PlainTextsStayPlain) {
  for (const char* text : {"db", "hello world", "arn-1.2", "secret_group", "a-b", "x.y"}) {
    EXPECT_FALSE(YAMLNeedsQuotes(text)) << text;
    const YAML::Node node = YAML::Load(Yaml(Json(text)));
    EXPECT_EQ(text, node.Scalar());
  }
}

}  // namespace
}  // namespace vaultry::plugin
