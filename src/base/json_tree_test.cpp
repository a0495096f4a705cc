#include "base/json_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/json_parser.h"
#include "base/json_writer.h"

namespace vaultry {
namespace {

TEST(JsonTreeTest, ObjectsAreSortedAndSearchable) {
  Result<JsonTree> tree = ParseJsonTree(R"({"b": 2, "a": 1, "c": {"d": "x"}, "a": 3})");
  // The tree is moved before any node is referenced; everything below then shows that the nodes
  // and the texts they point to are still usable through the new owner.
  const JsonTree moved = std::move(*tree);
  const JsonNode& root = moved.root();
  // Four members were given, but the first "a" gives way to the last, leaving a = 3, b = 2 and c
  // in this order.
  ASSERT_EQ(3u, root.size());
  EXPECT_EQ("a", root[0].key());
  EXPECT_EQ(3, root[0].integer());
  EXPECT_EQ("b", root[1].key());
  EXPECT_EQ(nullptr, root.Find("z"));
  EXPECT_EQ("x", root.Find("c")->Find("d")->string());
  // "d" holds a string, so a search in it must give nullptr and not treat its characters as
  // members.
  EXPECT_EQ(nullptr, root.Find("c")->Find("d")->Find("e"));
}

TEST(JsonTreeTest, KeysOrderAsTheirBytes) {
  // Bytes from 0x80 up sort after ASCII, as unsigned values; a prefix sorts first.
  std::vector<std::string> keys = {
      "",         "a",    "ab",         "abc",           "b",  "B", "a\x7f", "a\x80",
      "\xc3\xa9", "\xff", "created_by", "creation_date", "crn"};
  // Keys of eight bytes and more that differ at every place, above ASCII too, or where one
  // ends.
  const std::string long_key = "secret_group_identifier";
  for (size_t size : {7, 8, 9, 15, 16, 17, 23}) {
    const std::string key = long_key.substr(0, size);
    keys.push_back(key);
    for (size_t at = 0; at < size; ++at) {
      for (const char c : {'a', 'z', '\x80'}) {
        std::string changed = key;
        changed[at] = c;
        keys.push_back(changed);
      }
    }
  }
  for (const std::string& a : keys) {
    for (const std::string& b : keys) {
      EXPECT_EQ(a < b, KeyLess(a, b)) << a << " " << b;
      EXPECT_EQ(a.compare(b) < 0 ? -1 : a == b ? 0 : 1, KeyOrder(a, b)) << a << " " << b;
    }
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

// Members are sorted as KeyLess orders their keys, the last of equal keys kept: among keys
// that share eight bytes or more, that hold zero bytes, that end where others go on and
// that have bytes from 0x80 up, in small objects and large ones.
TEST(JsonTreeTest, MembersSortByTheirWholeKeys) {
  const std::vector<std::string> keys = {"secret_group_id",
                                         "secret_type",
                                         "secret_g",
                                         "secret_",
                                         "secret",
                                         "s",
                                         "",
                                         std::string("ab\0", 3),
                                         std::string("ab\0c", 4),
                                         "ab",
                                         std::string("abcdefgh\0", 9),
                                         "abcdefgh",
                                         "abcdefghi",
                                         "abcdefgg",
                                         "\xff",
                                         "\xc3\xa9",
                                         "a\x80",
                                         "a\x7f",
                                         "secret_type"};
  for (const size_t copies : {1, 2}) {  // 19 and 38 members, each side of the sort's switch
    std::vector<std::string> texts;
    std::vector<JsonNode> members;
    for (size_t c = 0; c < copies; ++c) {
      for (size_t i = 0; i < keys.size(); ++i) texts.push_back(keys[(i * 7 + c) % keys.size()]);
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      members.push_back(JsonNode::Integer(static_cast<int64_t>(i)).WithKey(texts[i]));
    }
    std::map<std::string, int64_t> expected;  // ordered as KeyLess orders; the last stays
    for (size_t i = 0; i < texts.size(); ++i) expected[texts[i]] = static_cast<int64_t>(i);
    const size_t kept = SortMembers(members);
    ASSERT_EQ(expected.size(), kept) << copies;
    size_t i = 0;
    for (const auto& [key, value] : expected) {
      EXPECT_EQ(key, members[i].key()) << copies << " " << i;
      EXPECT_EQ(value, members[i].integer()) << copies << " " << i;
      ++i;
    }
  }
}

// Small objects are scanned and large ones searched: both find every member and nothing
// else, among keys of the same length and keys that are prefixes of others.
TEST(JsonTreeTest, MembersAreFoundInObjectsOfAnySize) {
  for (size_t n :
       {size_t{1}, JsonNode::kScannedMembers, JsonNode::kScannedMembers + 1, size_t{80}}) {
    Json object = Json::object();
    for (size_t i = 0; i < n; ++i) object["k" + std::to_string(i * 2)] = i;
    const JsonTree tree = ToJsonTree(object);
    ASSERT_EQ(n, tree.root().size());
    for (size_t i = 0; i < n; ++i) {
      const JsonNode* member = tree.root().Find("k" + std::to_string(i * 2));
      ASSERT_NE(nullptr, member) << n << " " << i;
      EXPECT_EQ(static_cast<int64_t>(i), member->integer());
      EXPECT_EQ(nullptr, tree.root().Find("k" + std::to_string(i * 2 + 1))) << n << " " << i;
    }
    EXPECT_EQ(nullptr, tree.root().Find("k"));
    EXPECT_EQ(nullptr, tree.root().Find(""));
    EXPECT_EQ(nullptr, tree.root().Find("k00"));
  }
}

TEST(JsonTreeTest, RecordsWrittenFieldByFieldBecomeSortedObjects) {
  // OrderedJson keeps members as they were added, "b" before "a" and "d" before "c", so the sorted
  // output below can only come from the conversion.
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

TEST(JsonTreeTest, TypeNamesAreTheGenericValuesNames) {
  // One element for each name, plus the cases where several node types share one: true and false
  // are both "boolean", and the whole number and the two doubles are all "number".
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
  // As a double, 18446744073709551615 rounds to 2^64, which is also what 1.8446744073709552e19
  // reads as, so the two count as equal by value although one is stored exactly.
  EXPECT_TRUE(n[2] == n[4]);
  EXPECT_EQ(JsonType::kUnsigned, n[2].type());
  EXPECT_EQ(-1.0, n[3].number());
  EXPECT_TRUE(JsonNode::Integer(5) == JsonNode::Unsigned(5));
  // Converted to uint64_t, -1 becomes UINT64_MAX. Comparing the raw bits or casting without a look
  // at the sign would wrongly call these equal.
  EXPECT_FALSE(JsonNode::Integer(-1) == JsonNode::Unsigned(UINT64_MAX));
}

}  // namespace
}  // namespace vaultry
