#include "jmespath/jmespath.h"

#include <gtest/gtest.h>

#include <string>

namespace vaultry::jmespath {
namespace {

Json Doc(std::string_view text) { return *ParseJSON(text); }

std::string ErrorKind(std::string_view expression, const Json& document = Json::object()) {
  Result<Expression> compiled = Expression::Compile(expression);
  if (!compiled.ok()) return compiled.error().kind();
  Result<Json> result = compiled->Search(document);
  return result.ok() ? "ok" : result.error().kind();
}

std::string Repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(JMESPathTest, ErrorsNamePositionAndFunction) {
  EXPECT_EQ("syntax error at position 4: unexpected token \"]\"",
            Expression::Compile("foo.]").error().message());
  EXPECT_EQ("unknown function nope() at position 4",
            Expression::Compile("nope(@)").error().message());
  EXPECT_EQ("invalid number of arguments for length(): expected 1, got 2",
            Expression::Compile("length(@, @)").error().message());
  EXPECT_EQ("invalid type in abs(): argument 1 must be number, got string",
            Expression::Compile("abs(@)")->Search("x").error().message());
  EXPECT_EQ("invalid slice: the step cannot be 0",
            Expression::Compile("[::0]")->Search(Json::array()).error().message());
}

TEST(JMESPathTest, HostileExpressionsFailCleanly) {
  const struct {
    std::string expression;
    std::string kind;
  } cases[] = {
      {Repeat("a.", 70000) + "a", "syntax"},  // too long
      {Repeat("(", 50000) + "a" + Repeat(")", 50000), "syntax"},
      {Repeat("!", 50000) + "a", "syntax"},
      {"a" + Repeat("[0]", 5000), "syntax"},
      {"a" + Repeat(" | a", 5000), "syntax"},
      {Repeat("[", 50000), "syntax"},
      {Repeat("{a:", 5000) + "a" + Repeat("}", 5000), "syntax"},
      {"`" + Repeat("[", 5000) + Repeat("]", 5000) + "`", "syntax"},
      {"a[99999999999999999999]", "syntax"},
      {"a[-9223372036854775809]", "syntax"},
      {"[::0]", "invalid-value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.kind, ErrorKind(c.expression, Json::array())) << c.expression.substr(0, 40);
  }
  // A long flat chain is fine: it is evaluated as a loop, not by recursion.
  EXPECT_EQ("ok", ErrorKind(Repeat("a.", 20000) + "a"));
}

// Built arrays share their parts, so a short expression can describe an exponentially
// large result or walk; each ends with an error instead of exhausting memory or time.
TEST(JMESPathTest, ExponentialResultsFailCleanly) {
  const std::string doubled = "(@" + Repeat(" | [@, @]", 40) + ")";
  const std::string cases[] = {
      doubled,
      "to_string(" + doubled + ")",
      doubled + " == " + doubled,
      "contains([" + doubled + "], " + doubled + ")",
      "(@" + Repeat(" | [@, @]", 30) + ")" + Repeat("[*]", 30),
  };
  for (const std::string& expression : cases) {
    EXPECT_EQ("invalid-value", ErrorKind(expression, Json(1))) << expression.substr(0, 60);
  }
}

TEST(JMESPathTest, ExtremeSlicesStayInBounds) {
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
  const size_t depth = 1000;
  const Json doc = *ParseJSON(Repeat("[", depth) + Repeat("]", depth));
  EXPECT_EQ("true", WriteJSON(*Expression::Compile("@ == @")->Search(doc)));
  EXPECT_EQ("1", WriteJSON(*Expression::Compile("length(@)")->Search(doc)));
  EXPECT_EQ(depth * 2, Expression::Compile("to_string(@)")->Search(doc)->get<std::string>().size());
}

TEST(JMESPathTest, SelectionsReferToTheDocument) {
  Result<JsonTree> tree = ParseJsonTree(R"({"a": {"b": [{"x": 1}, {"x": 2}, {"y": 3}]}})");
  const JsonNode& doc = tree->root();
  const JsonNode& b = *doc.Find("a")->Find("b");
  const Expression whole = *Expression::Compile("a.b");
  EXPECT_EQ(&b, whole.Evaluate(doc)->node());

  Result<Value> filtered = Expression::Compile("a.b[?x > `1`]")->Evaluate(doc);
  ASSERT_EQ(1u, filtered->size());
  EXPECT_EQ(&b[1], filtered->at(0).node());

  Result<Value> sorted = Expression::Compile("sort_by(a.b[?x], &x)[::-1]")->Evaluate(doc);
  ASSERT_EQ(2u, sorted->size());
  EXPECT_EQ(&b[1], sorted->at(0).node());
  EXPECT_EQ(&b[0], sorted->at(1).node());

  // A materialised result shares the document's nodes instead of copying them.
  Result<JsonTree> materialized = Materialize(*filtered);
  ASSERT_TRUE(materialized.ok());
  EXPECT_EQ(b[1].children().data(), materialized->root()[0].children().data());
  EXPECT_EQ(R"([{"x":2}])", WriteJSON(materialized->root()));
}

TEST(JMESPathTest, ResultsOutliveTheExpression) {
  Result<Value> literal = Value();
  {
    const Expression e = *Expression::Compile("`{\"k\": [1, 2]}`.k");
    const JsonTree empty = ToJsonTree(Json::object());
    literal = e.Evaluate(empty.root());
  }
  EXPECT_EQ("[1,2]", WriteJSON(Materialize(*literal)->root()));
}

TEST(JMESPathTest, BuiltObjectsCompareByMembers) {
  const Json doc = Doc(R"({"p": {"a": null, "b": 1}, "q": {"b": 1, "c": null}})");
  // Equal sizes and matching null members must not make different key sets equal.
  EXPECT_EQ("false", WriteJSON(*Expression::Compile("{a: p.a, b: p.b} == q")->Search(doc)));
  EXPECT_EQ("true", WriteJSON(*Expression::Compile("{a: p.a, b: p.b} == p")->Search(doc)));
  EXPECT_EQ("true", WriteJSON(*Expression::Compile("`1.0` == `1`")->Search(doc)));
}

}  // namespace
}  // namespace vaultry::jmespath
