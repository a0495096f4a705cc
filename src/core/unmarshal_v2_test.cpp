#include "core/unmarshal_v2.h"

#include <gtest/gtest.h>

#include "base/json_parser.h"

namespace vaultry::core {
namespace {

// Small stand-ins for service models.
struct Tag {
  // This text appears in the expected errors as it stands, with "[]" or "map[string]" put in front
  // when the destination is a list or a map.
  static constexpr const char* kModelName = "testpkg.Tag";
  std::optional<std::string> name;
  std::optional<int64_t> weight;
};

// Fills a new object and assigns `result` only once both fields have decoded, so a bad "weight"
// returns its error with `result` untouched.
Error UnmarshalTag(const RawObject& m, std::shared_ptr<Tag>& result) {
  auto obj = std::make_shared<Tag>();
  if (Error err = UnmarshalPrimitive(m, "name", obj->name); !err.ok()) return err;
  if (Error err = UnmarshalPrimitive(m, "weight", obj->weight); !err.ok()) return err;
  result = obj;
  return Error();
}

// The virtual destructor makes the type polymorphic, which the dynamic_cast in the list test
// needs. Its own model name lets errors tell the family from the member.
struct ShapeIntf {
  static constexpr const char* kModelName = "testpkg.ShapeIntf";
  virtual ~ShapeIntf() = default;
};
struct Shape : ShapeIntf {
  static constexpr const char* kModelName = "testpkg.Shape";
  std::optional<std::string> kind;
};

// Produces a Shape even when the caller's destination holds ShapeIntf pointers; the derived
// pointer converts to the base one.
Error UnmarshalShape(const RawObject& m, std::shared_ptr<Shape>& result) {
  auto obj = std::make_shared<Shape>();
  if (Error err = UnmarshalPrimitive(m, "kind", obj->kind); !err.ok()) return err;
  result = obj;
  return Error();
}

// Takes the value without checking for a parse failure, so the literal must be valid JSON.
JsonTree Parse(const char* text) { return std::move(ParseJsonTree(text)).value(); }

TEST(UnmarshalPrimitive, ScalarsNullAndMissing) {
  JsonTree doc =
      Parse(R"({"s":"x","i":-5,"big":9223372036854775807,"d":1.5,"b":true,"l":["a","b"],)"
            R"("t":"2021-03-04T05:06:07+02:00","any":{"k":[1,"x"]},"n":null})");
  const RawObject& m = doc.root();
  std::optional<std::string> s;
  std::optional<int64_t> i, big;
  std::optional<double> d;
  std::optional<bool> b;
  std::optional<std::vector<std::string>> l;
  std::optional<DateTime> t;
  std::optional<Json> any;
  EXPECT_TRUE(UnmarshalPrimitive(m, "s", s).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "i", i).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "big", big).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "d", d).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "b", b).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "l", l).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "t", t).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "any", any).ok());
  EXPECT_EQ("x", s);
  EXPECT_EQ(-5, i);
  // 9223372036854775807 has no exact double, so equality here shows that the digits were not
  // rounded through floating point.
  EXPECT_EQ(INT64_MAX, big);
  EXPECT_EQ(1.5, d);
  EXPECT_EQ(true, b);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), *l);
  // The written offset +02:00 survives instead of being converted to UTC, and formatting adds the
  // milliseconds.
  EXPECT_EQ("2021-03-04T05:06:07.000+02:00", FormatDateTime(*t));
  EXPECT_EQ(R"({"k":[1,"x"]})", any->dump());

  // Null makes a field absent; a missing key leaves it alone.
  std::optional<std::string> kept = "old", cleared = "old";
  EXPECT_TRUE(UnmarshalPrimitive(m, "missing", kept).ok());
  EXPECT_TRUE(UnmarshalPrimitive(m, "n", cleared).ok());
  EXPECT_EQ("old", kept);
  EXPECT_FALSE(cleared.has_value());

  // An empty name is an error here, whereas UnmarshalModel takes it to mean the input itself.
  EXPECT_EQ("the 'propertyName' parameter is required", UnmarshalPrimitive(m, "", s).message());
}

TEST(UnmarshalPrimitive, WrongTypesNameTheProperty) {
  JsonTree doc = Parse(R"({"s":5,"i":1.5,"f":3.0,"u":18446744073709551615,"t":"soon","l":[1]})");
  const RawObject& m = doc.root();
  std::optional<std::string> s;
  std::optional<int64_t> i;
  std::optional<DateTime> t;
  std::optional<std::vector<std::string>> l;
  EXPECT_EQ("error unmarshalling property 's': cannot decode JSON number as string",
            UnmarshalPrimitive(m, "s", s).message());
  EXPECT_EQ("error unmarshalling property 'i': cannot decode JSON number 1.5 as int64",
            UnmarshalPrimitive(m, "i", i).message());
  // 3.0 is refused although its value is whole, and the message quotes it as written, not as 3.
  EXPECT_EQ("error unmarshalling property 'f': cannot decode JSON number 3.0 as int64",
            UnmarshalPrimitive(m, "f", i).message());
  // This is 2^64 - 1, an integer that is too large for int64, so it gets the overflow message and
  // not the "cannot decode" one.
  EXPECT_EQ("error unmarshalling property 'u': JSON number 18446744073709551615 overflows int64",
            UnmarshalPrimitive(m, "u", i).message());
  EXPECT_EQ(
      "error unmarshalling property 't': parsing time \"soon\" as \"YYYY-MM-DD hh:mm:ss\": "
      "unexpected text \"soon\"",
      UnmarshalPrimitive(m, "t", t).message());
  // The list itself is fine and its element 1 is not; the message names the property but not the
  // element's position.
  EXPECT_EQ("error unmarshalling property 'l': cannot decode JSON number as string",
            UnmarshalPrimitive(m, "l", l).message());
  EXPECT_FALSE(s.has_value());
}

TEST(UnmarshalModel, OneModel) {
  JsonTree doc =
      Parse(R"({"tag":{"name":"a","weight":2},"nulltag":null,"five":5,"bad":{"weight":"x"}})");
  const RawObject& m = doc.root();
  std::shared_ptr<Tag> tag;
  EXPECT_TRUE(UnmarshalModel(m, "tag", tag, UnmarshalTag).ok());
  ASSERT_TRUE(tag);
  EXPECT_EQ("a", tag->name);
  EXPECT_EQ(2, tag->weight);

  // Missing or null: absent, and success.
  EXPECT_TRUE(UnmarshalModel(m, "missing", tag, UnmarshalTag).ok());
  // `tag` still held the model from the first call, so a missing key clears a model destination,
  // while UnmarshalPrimitive keeps the old value.
  EXPECT_FALSE(tag);
  // Starts out present so that clearing by null can be seen. It also holds Tag by value, although
  // UnmarshalTag fills a shared pointer.
  std::optional<Tag> by_value = Tag{};
  EXPECT_TRUE(UnmarshalModel(m, "nulltag", by_value, UnmarshalTag).ok());
  EXPECT_FALSE(by_value.has_value());

  EXPECT_EQ(
      "error unmarshalling property 'five' as testpkg.Tag: cannot decode JSON number as "
      "map[string]RawJSON",
      UnmarshalModel(m, "five", tag, UnmarshalTag).message());
  // Two layers: the outer text comes from UnmarshalModel for 'bad', the inner one from
  // UnmarshalPrimitive for 'weight' inside UnmarshalTag.
  EXPECT_EQ(
      "error unmarshalling property 'bad' as testpkg.Tag: error unmarshalling property "
      "'weight': cannot decode JSON string as int64",
      UnmarshalModel(m, "bad", tag, UnmarshalTag).message());

  // Without a name the input itself is the model.
  EXPECT_TRUE(UnmarshalModel(*m.Find("tag"), "", by_value, UnmarshalTag).ok());
  EXPECT_EQ("a", by_value->name);
  JsonTree list = Parse("[1]");
  // With no name given, the message leaves out the property part and describes the whole input.
  EXPECT_EQ(
      "error unmarshalling testpkg.Tag: expected 'rawInput' to be a map[string]RawJSON but was "
      "[]RawJSON",
      UnmarshalModel(list.root(), "", tag, UnmarshalTag).message());
}

// A null input fails for a single model, a list and a map, with or without a name. That differs
// from a null property inside a present object, which succeeds as absent.
TEST(UnmarshalModel, AbsentInput) {
  std::shared_ptr<Tag> tag;
  std::optional<std::vector<Tag>> list;
  std::optional<std::map<std::string, Tag>> map;
  EXPECT_EQ("input to unmarshall is nil", UnmarshalModel(nullptr, "", tag, UnmarshalTag).message());
  EXPECT_EQ("input to unmarshall is nil",
            UnmarshalModel(nullptr, "x", list, UnmarshalTag).message());
  EXPECT_EQ("input to unmarshall is nil", UnmarshalModel(nullptr, "", map, UnmarshalTag).message());
}

TEST(UnmarshalModel, ListsOfModelsAndFamilies) {
  JsonTree doc =
      Parse(R"({"tags":[{"name":"a"},null,{"name":"c"}],"empty":[],"nul":null,"obj":{"name":"a"},)"
            R"("half":[{"name":"a"},{"name":7}],"shapes":[{"kind":"circle"}]})");
  const RawObject& m = doc.root();
  std::optional<std::vector<Tag>> tags;
  EXPECT_TRUE(UnmarshalModel(m, "tags", tags, UnmarshalTag).ok());
  // The null in the middle keeps its place, so later elements do not shift.
  ASSERT_EQ(3u, tags->size());
  EXPECT_EQ("a", (*tags)[0].name);
  EXPECT_FALSE((*tags)[1].name.has_value());  // null element: empty object

  // `[]` yields a present, empty list, while a missing key or null yields no list at all; callers
  // can tell the two apart.
  std::optional<std::vector<Tag>> empty, missing;
  EXPECT_TRUE(UnmarshalModel(m, "empty", empty, UnmarshalTag).ok());
  EXPECT_TRUE(empty.has_value() && empty->empty());
  EXPECT_TRUE(UnmarshalModel(m, "missing", missing, UnmarshalTag).ok());
  EXPECT_TRUE(UnmarshalModel(m, "nul", missing, UnmarshalTag).ok());
  EXPECT_FALSE(missing.has_value());

  // An object where a list belongs: the common prefix appears once.
  EXPECT_EQ(
      "error unmarshalling property 'obj' as []testpkg.Tag: cannot decode JSON object as "
      "[]RawJSON",
      UnmarshalModel(m, "obj", tags, UnmarshalTag).message());

  // A failing element keeps the ones before it.
  std::optional<std::vector<std::shared_ptr<Tag>>> half;
  // The second element has 7 as its name, so decoding stops there and only the element named "a"
  // remains in `half`.
  EXPECT_EQ(
      "error unmarshalling property 'half' as []testpkg.Tag: error unmarshalling property "
      "'name': cannot decode JSON number as string",
      UnmarshalModel(m, "half", half, UnmarshalTag).message());
  ASSERT_EQ(1u, half->size());

  std::optional<std::vector<std::shared_ptr<ShapeIntf>>> shapes;
  EXPECT_TRUE(UnmarshalModel(m, "shapes", shapes, UnmarshalShape).ok());
  ASSERT_EQ(1u, shapes->size());
  // The cast to a reference throws if the element is not a Shape, so this checks the concrete type
  // as well as the field.
  EXPECT_EQ("circle", dynamic_cast<Shape&>(*(*shapes)[0]).kind);
  // A result held by the family names the family, one held by the model the model.
  std::shared_ptr<ShapeIntf> as_family;
  // Both calls below use the same input and the same UnmarshalShape, so the differing names in the
  // errors can come only from the destination's type.
  std::shared_ptr<Shape> as_model;
  EXPECT_EQ(
      "error unmarshalling property 'tags' as testpkg.ShapeIntf: cannot decode JSON array as "
      "map[string]RawJSON",
      UnmarshalModel(m, "tags", as_family, UnmarshalShape).message());
  EXPECT_EQ(
      "error unmarshalling property 'tags' as testpkg.Shape: cannot decode JSON array as "
      "map[string]RawJSON",
      UnmarshalModel(m, "tags", as_model, UnmarshalShape).message());

  // Without a name the input must be a list.
  JsonTree raw_list = Parse(R"([{"name":"z"}])");
  EXPECT_TRUE(UnmarshalModel(raw_list.root(), "", tags, UnmarshalTag).ok());
  EXPECT_EQ("z", (*tags)[0].name);
  EXPECT_EQ(
      "error unmarshalling []testpkg.Tag: expected 'rawInput' to be a []RawJSON but was "
      "map[string]RawJSON",
      UnmarshalModel(m, "", tags, UnmarshalTag).message());
  // A name calls for an object to look it up in, so a bare list is refused before any element is
  // decoded, and the expected shape is an object of lists.
  EXPECT_EQ(
      "error unmarshalling property 'x' as []testpkg.Tag: expected 'rawInput' to be a "
      "map[string][]RawJSON but was []RawJSON",
      UnmarshalModel(raw_list.root(), "x", tags, UnmarshalTag).message());
}

TEST(UnmarshalModel, MapsOfModelsAndOfLists) {
  JsonTree doc =
      Parse(R"({"byname":{"x":{"name":"a"},"y":{"name":"b"}},"groups":{"g":[{"name":"a"}],"h":[]},)"
            R"("badmap":{"x":3},"badgroups":{"g":[{"name":1}]}})");
  const RawObject& m = doc.root();
  std::optional<std::map<std::string, Tag>> byname;
  EXPECT_TRUE(UnmarshalModel(m, "byname", byname, UnmarshalTag).ok());
  EXPECT_EQ("b", byname->at("y").name);

  std::optional<std::map<std::string, std::vector<std::shared_ptr<Tag>>>> groups;
  EXPECT_TRUE(UnmarshalModel(m, "groups", groups, UnmarshalTag).ok());
  EXPECT_EQ("a", groups->at("g")[0]->name);
  // A key whose list is empty stays in the map and is not dropped.
  EXPECT_TRUE(groups->at("h").empty());

  // The message names the property 'badmap' but not the failing key "x".
  EXPECT_EQ(
      "error unmarshalling property 'badmap' as map[string]testpkg.Tag: cannot decode JSON "
      "number as map[string]RawJSON",
      UnmarshalModel(m, "badmap", byname, UnmarshalTag).message());
  // Three layers: the property, the inner list and the field. The inner list has no property name
  // of its own, so the key "g" does not appear.
  EXPECT_EQ(
      "error unmarshalling property 'badgroups' as map[string][]testpkg.Tag: error unmarshalling "
      "[]testpkg.Tag: error unmarshalling property 'name': cannot decode JSON number as string",
      UnmarshalModel(m, "badgroups", groups, UnmarshalTag).message());

  std::optional<std::map<std::string, Tag>> untouched;
  EXPECT_TRUE(UnmarshalModel(m, "missing", untouched, UnmarshalTag).ok());
  EXPECT_FALSE(untouched.has_value());
}

}  // namespace
}  // namespace vaultry::core
