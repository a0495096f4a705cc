/*
 * Runs JMESPath expressions from their text to the result and checks values, error kinds and
 * messages, the work budget and what a result refers to. Results are mostly compared as the text
 * WriteJSON gives, while pointer comparisons on what Evaluate returns show that a result is the
 * document's own node. Expressions too long or too deep to write by hand are built with Repeat and
 * Doubling, and Answer makes a service-like document whose size decides the budget. The tests
 * share no state, so their order does not matter.
 */
#include "jmespath/jmespath.h"

#include <gtest/gtest.h>

#include <string>

#include "base/format.h"
#include "base/json_parser.h"
#include "base/json_testing.h"
#include "base/json_writer.h"

namespace vaultry::jmespath {
namespace {

// The kind of the expression's failure over `document`; kNone when it succeeds.
ErrorKind FailureKind(std::string_view expression, const Json& document = Json::object()) {
  // The two stages are folded into one kind: an expression that does not compile is not searched,
  // and its compile error is the answer.
  Result<Expression> compiled = Expression::Compile(expression);
  if (!compiled.ok()) return compiled.error().kind();
  Result<Json> result = compiled->Search(document);
  return result.ok() ? ErrorKind::kNone : result.error().kind();
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Positions are byte offsets counted from 0. In "foo.]" the bracket is byte 4; in "nope(@)" byte 4
// is the opening parenthesis, not the start of the name. Arity and type errors name the function
// instead.
TEST(JMESPathTest, ErrorsNamePositionAndFunction) {
  EXPECT_EQ("syntax error at position 4: unexpected token \"]\"",
            Expression::Compile("foo.]").error().message());
  EXPECT_EQ("unknown function nope() at position 4",
            Expression::Compile("nope(@)").error().message());
  EXPECT_EQ("invalid number of arguments for length(): expected 1, got 2",
            Expression::Compile("length(@, @)").error().message());
  EXPECT_EQ("invalid type in abs(): argument 1 must be number, got string",
            Expression::Compile("abs(@)")->Search("x").error().message());
  // A step of 0 compiles, because the slice parser takes any number; the error comes from the
  // search.
  EXPECT_EQ("invalid slice: the step cannot be 0",
            Expression::Compile("[::0]")->Search(Json::array()).error().message());
}

TEST(JMESPathTest, HostileExpressionsFailCleanly) {
  // The cases reach different limits. "[0]" and " | a" are read in a loop, without recursion, but
  // make the tree one level higher at each step, while "{a:" nests the parser's own calls, so both
  // need a bound. The nested literal goes past the limit of 256 for literals, and
  // -9223372036854775809 is one below the smallest 64-bit integer. The zero step is the one case
  // that compiles.
  const struct {
    std::string expression;
    ErrorKind kind;
  } cases[] = {
      {Repeat("a.", 70000) + "a", ErrorKind::kSyntax},  // too long
      {Repeat("(", 50000) + "a" + Repeat(")", 50000), ErrorKind::kSyntax},
      {Repeat("!", 50000) + "a", ErrorKind::kSyntax},
      {"a" + Repeat("[0]", 5000), ErrorKind::kSyntax},
      {"a" + Repeat(" | a", 5000), ErrorKind::kSyntax},
      {Repeat("[", 50000), ErrorKind::kSyntax},
      {Repeat("{a:", 5000) + "a" + Repeat("}", 5000), ErrorKind::kSyntax},
      {"`" + Repeat("[", 5000) + Repeat("]", 5000) + "`", ErrorKind::kSyntax},
      {"a[99999999999999999999]", ErrorKind::kSyntax},
      {"a[-9223372036854775809]", ErrorKind::kSyntax},
      {"[::0]", ErrorKind::kInvalidValue},
  };
  // The document is an array so that "[::0]" has something to slice. Messages show 40 characters
  // of the expression, since some are over 50000 long.
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind, FailureKind(c.expression, Json::array())) << c.expression.substr(0, 40);
  }
  // A long flat chain is fine: it is evaluated as a loop, not by recursion.
  EXPECT_EQ(ErrorKind::kNone, FailureKind(Repeat("a.", 20000) + "a"));
}

// Built arrays share their parts, so a short expression can describe an exponentially
// large result or walk; each ends with an error instead of exhausting memory or time.
TEST(JMESPathTest, ExponentialResultsFailCleanly) {
  // Each " | [@, @]" holds the value before it twice, so n steps make n small arrays but 2^n
  // leaves once written out: 3 steps over 1 give 8 ones, and 40 steps give about 1.1 * 10^12.
  const std::string doubled = "(@" + Repeat(" | [@, @]", 40) + ")";
  // The cases differ in what would walk the repeated parts: writing the result, to_string, ==,
  // contains, and a chain of 30 projections over 2^30 leaves.
  const std::string cases[] = {
      doubled,
      "to_string(" + doubled + ")",
      doubled + " == " + doubled,
      "contains([" + doubled + "], " + doubled + ")",
      "(@" + Repeat(" | [@, @]", 30) + ")" + Repeat("[*]", 30),
  };
  for (const std::string& expression : cases) {
    EXPECT_EQ(ErrorKind::kInvalidValue, FailureKind(expression, Json(1)))
        << expression.substr(0, 60);
  }
}

// `map(&E, [@, @])` nested `levels` deep around `leaf`: each level doubles the work.
std::string Doubling(std::string_view leaf, size_t levels) {
  // The leaf ends up innermost: two levels around "@" give "map(&map(&@, [@, @]), [@, @])", which
  // evaluates it 4 times. With n levels it is 2^n times, so 24 levels ask for 16777216 evaluations
  // and 16 levels for 65536.
  std::string expression(leaf);
  for (size_t i = 0; i < levels; ++i) expression = "map(&" + expression + ", [@, @])";
  return expression;
}

// A service answer of `count` secrets, about 250 bytes each.
Json Answer(size_t count) {
  // The factor 7919 scatters the names, and the descriptions hold unpadded numbers, so that as
  // text 10 sorts before 2 and a sort has work to do. The state runs through 0 to 4: of 10 secrets
  // 6 have a state above 1, and of 4000 secrets 800 have state 1.
  Json resources = Json::array();
  for (size_t i = 0; i < count; ++i) {
    resources.push_back(
        {{"id", Format("%d-aaaa-bbbb-cccc-%d", i, i * 7919)},
         {"name", Format("secret-%d", (i * 7919) % 100000)},
         {"description", Format("Secret number %d of the test answer", i)},
         {"state", i % 5},
         {"labels", {"env:dev", Format("team-%d", i % 9)}},
         {"crn", Format("crn:v1:vaultry:public:secrets:eu:a/1234:instance:%d", i)}});
  }
  return {{"metadata", {{"collection_total", count}}}, {"resources", resources}};
}

// Each of these would run for seconds to hours, or take gigabytes, without the work
// budget; the document is small, so the budget is its floor.
TEST(JMESPathTest, RunawayQueriesEndWithTheBudgetError) {
  // The doublings repeat different kinds of work: a cheap call, building arrays, writing text,
  // sorting and filtering. The last expression asks for 2^12 = 4096 texts of the whole document,
  // unwraps the nested arrays and sorts texts that are long and equal, so comparing them is costly
  // too.
  const std::string expressions[] = {
      Doubling("length(@)", 24),
      Doubling("@", 24),
      Doubling("to_string(@)", 16),
      Doubling("sort_by(resources, &description)", 16),
      Doubling("resources[?state > `1`].labels[]", 16),
      "(@" + Repeat(" | [@, @]", 30) + ") == (@" + Repeat(" | [@, @]", 30) + ")",
      "sort(" + Doubling("to_string(@)", 12) + "[][][][][][][][][][][])",
  };
  const Json document = Answer(10);
  for (const std::string& expression : expressions) {
    Result<Json> result = Expression::Compile(expression)->Search(document);
    // This has to end the test on success, because error() is read right after it.
    ASSERT_FALSE(result.ok()) << expression;
    EXPECT_EQ("the expression takes too much work for a document of this size",
              result.error().message())
        << expression;
    EXPECT_EQ(ErrorKind::kInvalidValue, result.error().kind()) << expression;
  }
}

// The budget grows with the document: what real queries do to a large answer fits.
TEST(JMESPathTest, RealQueriesOverALargeAnswerFitTheBudget) {
  const char* expressions[] = {
      "resources[?state == `1`]",
      "resources[*].name",
      "sort_by(resources, &description)[*].id",
      "resources[*].{n: name, l: join(`\",\"`, labels), s: to_string(@)}",
      "reverse(sort(resources[*].crn))",
      "to_string(@)",
      "[@, @]",
  };
  // At about 250 bytes a secret this is roughly 1 MB, where the runaway test uses 10 secrets.
  const Json document = Answer(4000);
  for (const char* expression : expressions) {
    Result<Json> result = Expression::Compile(expression)->Search(document);
    // The streamed message is evaluated only when the check fails, so error() is not called on a
    // result that succeeded.
    EXPECT_TRUE(result.ok()) << expression << ": " << result.error().message();
  }
}

// A document's weight, which sets the budget, is what taking the document from a budget
// costs: one a value and a byte a byte of texts and keys, at every depth.
TEST(JMESPathTest, DocumentWeightIsWhatItsValueCosts) {
  for (
      const char* text :
      {"null", "\"\"", "\"text\"", "[]", "{}", "[1, \"ab\", [\"cde\", {}], {\"k\": \"v\"}]",
       R"({"metadata": {"total": 2}, "resources": [{"id": "a", "labels": ["x", "yy"]}, {}]})",
       R"({"a": {"b": {"c": [[], [[]], {"dd": null, "e": true, "f": 1.5}]}}, "\u00e9": "\u65e5"})"}) {
    const JsonTree tree = Tree(text);
    // 2^40 is far more than these documents cost, so what is missing from the budget afterwards is
    // the cost. For `[1, "ab", ["cde", {}], {"k": "v"}]` that is 8 values plus 7 bytes of texts
    // and key, 15 in all.
    size_t budget = size_t{1} << 40;
    ASSERT_TRUE(Value::Borrow(tree.root()).Fits(&budget));
    EXPECT_EQ((size_t{1} << 40) - budget, Weight(tree.root())) << text;
  }
}

TEST(JMESPathTest, NumbersCompareExactly) {
  // 2^53 + 1 has no double of its own: it becomes 2^53 when converted.
  const Json doc = Doc(R"({"big": 9007199254740993, "less": 9007199254740992,
      "less_double": 9007199254740992.0, "up": [9007199254740992, 9007199254740993],
      "down": [9007199254740993, 9007199254740992],
      "items_up": [{"k": "lo", "v": 9007199254740992}, {"k": "hi", "v": 9007199254740993}],
      "items_down": [{"k": "hi", "v": 9007199254740993}, {"k": "lo", "v": 9007199254740992}]})");
  // In "up" the larger number comes second and in "down" the smaller one does, so code that
  // compares as doubles, sees a tie and keeps the first would fail. The literals sit at the edges
  // of the integer types: 9223372036854775808 fits only an unsigned 64-bit integer,
  // 18446744073709551615 rounds to 18446744073709551616 as a double, and -1 would become the
  // largest unsigned value if it were cast.
  const struct {
    const char* expression;
    const char* result;
  } cases[] = {
      {"big > less", "true"},
      {"big >= less", "true"},
      {"big <= less", "false"},
      {"less < big", "true"},
      {"big == less", "false"},
      {"big > less_double", "true"},
      {"big == less_double", "false"},
      {"less == less_double", "true"},
      {"less_double < big", "true"},
      {"max(up)", "9007199254740993"},
      {"min(down)", "9007199254740992"},
      {"sort(down)", "[9007199254740992,9007199254740993]"},
      {"max_by(items_up, &v).k", "\"hi\""},
      {"min_by(items_down, &v).k", "\"lo\""},
      {"sort_by(items_down, &v)[*].k", "[\"lo\",\"hi\"]"},
      {"`9223372036854775808` > `9223372036854775807`", "true"},
      {"`18446744073709551615` > `18446744073709551614`", "true"},
      {"`18446744073709551615` < `18446744073709551616.0`", "true"},
      {"`18446744073709551615` < `1e300`", "true"},
      {"`-9223372036854775808` < `-9223372036854775807`", "true"},
      {"`-9223372036854775808` > `-9.3e18`", "true"},
      {"`-9223372036854775808` == `-9223372036854775808.0`", "true"},
      {"`3` > `2.5`", "true"},
      {"`-3` < `-2.5`", "true"},
      {"`2` == `2.0`", "true"},
      {"`-1` < `18446744073709551615`", "true"},
      {"[`1`, `1.5`, `-0.5`] | [max(@), min(@)]", "[1.5,-0.5]"},
  };
  for (const auto& c : cases) {
    Result<Json> result = Expression::Compile(c.expression)->Search(doc);
    ASSERT_TRUE(result.ok()) << c.expression << ": " << result.error().message();
    EXPECT_EQ(c.result, WriteJSON(*result)) << c.expression;
  }
}

TEST(JMESPathTest, ExtremeSlicesStayInBounds) {
  // With five elements, a start of -2^63 is clamped to 0 and one of 2^63-1 with a negative step to
  // 4; one huge step then leaves the array, so a single element remains. A step of -2^63 cannot be
  // negated in 64 bits. A plain index out of range gives null, not an empty array.
  const Json doc = Doc("[0, 1, 2, 3, 4]");
  const struct {
    const char* expression;
    const char* result;
  } cases[] = {
      {"[-9223372036854775808:9223372036854775807:9223372036854775807]", "[0]"},
      {"[9223372036854775807:-9223372036854775808:-9223372036854775808]", "[4]"},
      {"[::-9223372036854775808]", "[4]"},
      {"[::9223372036854775807]", "[0]"},
      {"[-9223372036854775808:-9223372036854775808]", "[]"},
      {"[::-2]", "[4,2,0]"},
      {"[9223372036854775807]", "null"},
      {"[-9223372036854775808]", "null"},
  };
  for (const auto& c : cases) {
    Result<Json> result = Expression::Compile(c.expression)->Search(doc);
    ASSERT_TRUE(result.ok()) << c.expression;
    EXPECT_EQ(c.result, WriteJSON(*result)) << c.expression;
  }
}

TEST(JMESPathTest, DeepDocuments) {
  // This is deeper than the 256 levels allowed for a literal inside an expression; that limit does
  // not apply to documents. The text holds nothing but brackets, hence 2 * 1000 characters from
  // to_string, and the outermost array has one element.
  const size_t depth = 1000;
  const Json doc = *ParseJSON(Repeat("[", depth) + Repeat("]", depth));
  EXPECT_EQ("true", WriteJSON(*Expression::Compile("@ == @")->Search(doc)));
  EXPECT_EQ("1", WriteJSON(*Expression::Compile("length(@)")->Search(doc)));
  EXPECT_EQ(depth * 2, Expression::Compile("to_string(@)")->Search(doc)->get<std::string>().size());
}

TEST(JMESPathTest, SelectionsReferToTheDocument) {
  // `doc` and `b` point into `tree`, as do the results below, so it has to live to the end of the
  // test.
  Result<JsonTree> tree = ParseJsonTree(R"({"a": {"b": [{"x": 1}, {"x": 2}, {"y": 3}]}})");
  const JsonNode& doc = tree->root();
  const JsonNode& b = *doc.Find("a")->Find("b");
  const Expression whole = *Expression::Compile("a.b");
  EXPECT_EQ(&b, whole.Evaluate(doc)->node());

  // Only {"x": 2} passes: 1 is not above 1, and the third element has no x. The array is new, but
  // its element is still the document's node.
  Result<Value> filtered = Expression::Compile("a.b[?x > `1`]")->Evaluate(doc);
  ASSERT_EQ(1u, filtered->size());
  EXPECT_EQ(&b[1], filtered->at(0).node());

  // The filter drops the element without x, the sort gives x = 1 then 2, and the slice with step
  // -1 turns them round, so b[1] comes first.
  Result<Value> sorted = Expression::Compile("sort_by(a.b[?x], &x)[::-1]")->Evaluate(doc);
  ASSERT_EQ(2u, sorted->size());
  EXPECT_EQ(&b[1], sorted->at(0).node());
  EXPECT_EQ(&b[0], sorted->at(1).node());

  // A materialised result shares the document's nodes instead of copying them.
  const JsonTree materialized = filtered->ToTree();
  // The root array of the tree is new and holds its own node for the element, so the addresses
  // compared are those of the members below it.
  EXPECT_EQ(b[1].children().data(), materialized.root()[0].children().data());
  EXPECT_EQ(R"([{"x":2}])", WriteJSON(materialized.root()));
}

TEST(JMESPathTest, ResultsOutliveTheExpression) {
  Result<Value> literal = Value();
  {
    // The result [1, 2] is part of a literal inside the expression. Both the expression and the
    // document are gone after this block, so the value has to keep the literal alive by itself.
    const Expression e = *Expression::Compile("`{\"k\": [1, 2]}`.k");
    const JsonTree empty = ToJsonTree(Json::object());
    literal = e.Evaluate(empty.root());
  }
  EXPECT_EQ("[1,2]", WriteJSON(literal->ToTree().root()));
}

TEST(JMESPathTest, BuiltObjectsCompareByMembers) {
  const Json doc = Doc(R"({"p": {"a": null, "b": 1}, "q": {"b": 1, "c": null}})");
  // Equal sizes and matching null members must not make different key sets equal.
  EXPECT_EQ("false", WriteJSON(*Expression::Compile("{a: p.a, b: p.b} == q")->Search(doc)));
  // One side is built by the multi-select and the other is the document's own node. The null
  // member a counts as a member on both sides.
  EXPECT_EQ("true", WriteJSON(*Expression::Compile("{a: p.a, b: p.b} == p")->Search(doc)));
  EXPECT_EQ("true", WriteJSON(*Expression::Compile("`1.0` == `1`")->Search(doc)));
}

// A multi-select's members come out in key order, the last of equal keys winning, with
// few members and with many.
TEST(JMESPathTest, MultiSelectKeysAreSortedAndTheLastOfEqualKeysWins) {
  const Json doc = Doc(R"({"p": {"a": 1, "b": 2}})");
  // The second b and the second a replace the first ones: b is p.a = 1 again, and a becomes p.b =
  // 2.
  EXPECT_EQ(
      R"({"a":2,"b":1,"c":1})",
      WriteJSON(*Expression::Compile("{c: p.a, b: p.a, a: p.a, b: p.a, a: p.b}")->Search(doc)));
  std::string many = "{", expected = "{";
  // Two digits make the text order of the keys equal to their number order: k05 comes before k10,
  // where k5 would come after it.
  const auto key = [](int i) { return std::string(i < 10 ? "k0" : "k") + std::to_string(i); };
  // Keys go in from k19 down to k00, and then k05 once more with p.b, so the 21 members need both
  // sorting and removal of a duplicate, and only k05 is 2.
  for (int i = 19; i >= 0; --i) many += key(i) + ": p.a, ";
  many += "k05: p.b}";
  for (int i = 0; i < 20; ++i) expected += "\"" + key(i) + "\":" + (i == 5 ? "2," : "1,");
  // Replaces the comma left after the last member.
  expected.back() = '}';
  EXPECT_EQ(expected, WriteJSON(*Expression::Compile(many)->Search(doc)));
}

}  // namespace
}  // namespace vaultry::jmespath
