/*
 * Checks the exact bytes PrintOutput sends to each stream, from a value and a chosen format to the
 * finished text. The fixture builds a UI over in-memory streams, and its settings carry a failure
 * hook that records and returns instead of ending the process. JSON, YAML and the no-data text
 * reach out_ through the UI, while a table goes to the writer passed in, so tests that pass err_
 * there can tell the two routes apart.
 */
#include "plugin/output/print_output.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/json_testing.h"
#include "base/json_writer.h"
#include "terminal/color.h"

namespace vaultry::plugin {
namespace {

// A UI over string streams and settings whose HandleError records instead of ending.
class PrintOutputTest : public testing::Test {
 protected:
  // The streams are declared before ui_, so they exist when NewUI receives them and outlast it.
  PrintOutputTest() : ui_(terminal::NewUI(in_, out_, err_)) { terminal::SetColorsEnabled(false); }

  // The result refers to ui_ and captures this, so it must not outlive the fixture.
  OutputSettings Settings(std::string format, std::string query = "") {
    return OutputSettings{*ui_,
                          std::move(format),
                          std::move(query),
                          [this](const Error& error, std::string_view message) {
                            // Failures are appended without a separator, so two in one test run
                            // together.
                            if (!error.ok())
                              failures_ += std::string(message) + ": " + error.message();
                          },
                          nullptr,
                          nullptr};
  }

  StringReader in_;
  StringWriter out_;
  StringWriter err_;
  std::unique_ptr<terminal::UI> ui_;
  std::string failures_;
};

TEST_F(PrintOutputTest, JSONIsIndentedSortedAndEscaped) {
  PrintOutput(Settings("Json"),
              Doc(R"({"b": "<x> & y", "a": [1, 2.5, {"d": null, "c": 1234567}]})"), err_);
  EXPECT_EQ(
      "{\n"
      "  \"a\": [\n"
      "    1,\n"
      "    2.5,\n"
      "    {\n"
      "      \"c\": 1234567,\n"
      "      \"d\": null\n"
      "    }\n"
      "  ],\n"
      "  \"b\": \"\\u003cx\\u003e \\u0026 y\"\n"
      "}\n",
      out_.str());
  EXPECT_EQ("", err_.str());
}

// A terminal obeys DEL and C1 controls (U+009B starts a control sequence): printed
// results show them as escapes, in JSON as in YAML.
TEST_F(PrintOutputTest, TerminalControlsInTextsAreEscaped) {
  // The literal is split after \x9b because a hex escape would otherwise swallow the 2. U+00A0
  // lies just past the C1 range and stays as it is.
  const Json doc = {{"n\xc2\x9b",
                     "x\x7f\xc2\x85\xc2\x9b"
                     "2J\xc2\xa0"}};
  PrintOutput(Settings("json"), doc, err_);
  PrintOutput(Settings("yaml"), doc, err_);
  EXPECT_EQ(
      "{\n"
      "  \"n\\u009b\": \"x\\u007f\\u0085\\u009b2J\xc2\xa0\"\n"
      "}\n"
      "\"n\\u009B\": \"x\\x7F\\u0085\\u009B2J\xc2\xa0\"\n"
      "\n",
      out_.str());
}

TEST_F(PrintOutputTest, EmptyTextAndNoMatch) {
  PrintOutput(Settings("json"), Json(""), out_);
  // A query that matches nothing yields null, which prints as a value and is not a failure.
  PrintOutput(Settings("JSON", "missing"), Doc(R"({"a": 1})"), out_);
  PrintOutput(Settings("yaml"), Json(""), out_);
  EXPECT_EQ("\"\"\nnull\n\"\"\n\n", out_.str());
}

TEST_F(PrintOutputTest, QueryNarrowsBeforeFormatting) {
  const Json doc = Doc(R"({"resources": [{"name": "a", "n": 2}, {"name": "b", "n": 1}]})");
  PrintOutput(Settings("yaml", "sort_by(resources, &n)[*].name"), doc, out_);
  EXPECT_EQ("- b\n- a\n\n", out_.str());
}

TEST_F(PrintOutputTest, TablesGoToTheWriterTheFallbackToOutput) {
  const Json doc = Doc(R"({"resources": [{"name": "a"}, {"name": "bb"}]})");
  // "yml" is not "yaml", so it selects the table, whose header is the text after the query's last
  // dot.
  PrintOutput(Settings("yml", "resources[*].name"), doc, err_);
  EXPECT_EQ("name   \na   \nbb   \n", err_.str());
  EXPECT_EQ("", out_.str());

  PrintOutput(Settings("table", "nothing"), doc, err_);
  EXPECT_EQ("no-data-for-table\n", out_.str());
}

TEST_F(PrintOutputTest, QueryFailures) {
  // The first query fails to compile at its end, offset 11; the second compiles and fails only
  // when applied to a text.
  PrintOutput(Settings("json", "resources[?"), Json::object(), out_);
  PrintOutput(Settings("json", "abs(@)"), Json("x"), out_);
  EXPECT_EQ(
      "jmespath-compile-error: syntax error at position 11: unexpected end of expression"
      "jmespath-application-error: invalid type in abs(): argument 1 must be number, got string",
      failures_);
}

TEST_F(PrintOutputTest, TypedResultsBecomeGeneric) {
  OrderedJson typed = OrderedJson::object();
  typed["zeta"] = 1;
  typed["alpha"] = "<";
  const OutputSettings settings = Settings("json");
  // The temporary tree lives until the end of this statement, long enough for PrintOutput to read
  // its root in place.
  PrintOutput(settings, MakeResultGeneric(settings, typed).root(), out_);
  EXPECT_EQ("{\n  \"alpha\": \"\\u003c\",\n  \"zeta\": 1\n}\n", out_.str());
}

TEST_F(PrintOutputTest, CustomPrinters) {
  OutputSettings settings = Settings("json");
  std::string seen;
  settings.customOutputPrinter = [&](const JsonNode& value) {
    seen += "output:" + WriteJSON(value) + ";";
    return value.is_string();
  };
  settings.customJsonPrinter = [&](const JsonNode& value) {
    seen += "json:" + WriteJSON(value) + ";";
    return true;
  };
  // The output hook accepts the text, so the JSON hook is not asked; it declines the number, which
  // then reaches the JSON hook.
  PrintOutput(settings, Json("s"), out_);
  PrintOutput(settings, Json(1), out_);
  EXPECT_EQ("output:\"s\";output:1;json:1;", seen);
  EXPECT_EQ("", out_.str());
}

}  // namespace
}  // namespace vaultry::plugin
