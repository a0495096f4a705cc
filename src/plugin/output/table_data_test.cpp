/*
 * Checks how the shape of a JSON value alone decides a table's headers and cells, and how those
 * are then made fit for a terminal. FormatTableData yields the texts as the data has them,
 * CreateTable escapes them and lays them out, and PrintTable does both one row at a time, so the
 * last test holds its output equal to that of the other two. The colour setting is shared by the
 * whole process, so the tests that print a table set it themselves first.
 */
#include "plugin/output/table_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/format.h"
#include "base/json_testing.h"
#include "terminal/color.h"

namespace vaultry::plugin {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TEST(TableDataTest, LastQuerySegment) {
  EXPECT_EQ("values", LastQuerySegment(""));
  EXPECT_EQ("name", LastQuerySegment("resources[*].name"));
  EXPECT_EQ("resources", LastQuerySegment("resources"));
  EXPECT_EQ("length(resources)", LastQuerySegment("length(resources)"));
  // The last dot sits inside the quoted literal, and the cut is made there all the same, leaving
  // b'] as the header.
  EXPECT_EQ("b']", LastQuerySegment("[?a=='x.b']"));
  // The fallback "values" depends on the whole query being empty, not on the segment, so a
  // trailing dot gives an empty header.
  EXPECT_EQ("", LastQuerySegment("a."));
}

TEST(TableDataTest, CellTexts) {
  // The numbers sit on both sides of the switch to exponent form: 123456 keeps its digits while
  // 1000000 becomes 1e+06, and 0.0001 stays while 0.00001 becomes 1e-05. An empty list is "-", but
  // an empty object is still "<Nested Object>".
  const struct {
    const char* json;
    const char* cell;
  } cases[] = {
      {"null", "-"},
      {"true", "true"},
      {"false", "false"},
      {"1", "1"},
      {"0.5", "0.5"},
      {"123456", "123456"},
      {"1000000", "1e+06"},
      {"1234567", "1.234567e+06"},
      {"0.00001", "1e-05"},
      {"0.0001", "0.0001"},
      {"-2.5", "-2.5"},
      {"\"text\"", "text"},
      {"\"\"", ""},
      {"{}", "<Nested Object>"},
      {"{\"a\": 1}", "<Nested Object>"},
      {"[0]", "<Array>"},
      {"[]", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.cell, GetStringValue(Tree(c.json).root())) << c.json;
  // Whole numbers read exactly are shown as the same number read as a double.
  for (const int64_t n : {int64_t{0}, int64_t{7}, int64_t{-7}, int64_t{999999}, int64_t{-999999},
                          int64_t{1000000}, int64_t{-1000000}, int64_t{123456789}}) {
    // Integers strictly between -1000000 and 1000000 are written straight from their digits and
    // the rest go through FormatValue. 999999 and 1000000, with their negatives, are the last
    // value on one path and the first on the other, so a shifted limit or a differing format shows
    // up here.
    EXPECT_EQ(FormatValue(static_cast<double>(n)), GetStringValue(Tree(std::to_string(n)).root()))
        << n;
  }
}

TEST(TableDataTest, ExactlyOneArrayProperty) {
  // An empty list counts too, because the test looks at a member's type and not at its size.
  EXPECT_TRUE(HasExactlyOneArrayProperty(Tree(R"({"a": 1, "b": []})").root()));
  EXPECT_FALSE(HasExactlyOneArrayProperty(Tree(R"({"a": [], "b": []})").root()));
  EXPECT_FALSE(HasExactlyOneArrayProperty(Tree(R"({"a": {}})").root()));
  // The value must itself be an object; a list holding one list does not qualify.
  EXPECT_FALSE(HasExactlyOneArrayProperty(Tree(R"([[1]])").root()));
}

TEST(TableDataTest, DecisionProcedure) {
  // "resources" is the single list property, so "metadata" becomes a prefix column whose cell
  // repeats on both rows, and "URL" is dropped whatever its case.
  const char* list_answer = R"({
    "metadata": {"collection_type": "x", "collection_total": 2},
    "resources": [{"id": "a", "name": "one", "URL": "u"}, {"id": "b", "name": "two"}]})";
  // The first element decides how a list is read: with {"a": 1} in front, a later text fills its
  // row with "-", while with 1 in front, a later object is just a cell word. Two list properties
  // rule out the prefix form and give key and value pairs under empty headers. A single list under
  // "URL" is counted as the one list but then hidden, so the remaining members are shown as pairs.
  const struct {
    const char* name;
    // A std::string and not a pointer, because one case stores the temporary text returned by
    // dump().
    std::string json;
    const char* query;
    std::vector<std::string> headers;
    Rows rows;
  } cases[] = {
      {"list answer",
       list_answer,
       "",
       {"metadata", "id", "name"},
       {{"<Nested Object>", "a", "one"}, {"<Nested Object>", "b", "two"}}},
      {"list of objects",
       Doc(list_answer)["resources"].dump(),
       "resources",
       {"id", "name"},
       {{"a", "one"}, {"b", "two"}}},
      {"list of values", R"(["one", "two"])", "resources[*].name", {"name"}, {{"one"}, {"two"}}},
      {"single number", "2", "metadata.collection_total", {"collection_total"}, {{"2"}}},
      {"single text", R"("plain")", "", {"values"}, {{"plain"}}},
      {"empty list property", R"({"a": 1, "b": []})", "", {"a", "b"}, {{"1", "-"}}},
      {"two lists",
       R"({"a": [1], "b": [], "c": "x"})",
       "",
       {"", ""},
       {{"a", "<Array>"}, {"b", "-"}, {"c", "x"}}},
      {"key-value",
       R"({"id": "x", "nested": {"k": 1}, "Url": "u", "urls": "v"})",
       "",
       {"", ""},
       {{"id", "x"}, {"nested", "<Nested Object>"}, {"urls", "v"}}},
      {"later key last",
       R"([{"b": 1}, {"a": 2, "b": 3}])",
       "",
       {"b", "a"},
       {{"1", "-"}, {"3", "2"}}},
      {"list of texts with prefix",
       R"({"p": "x", "q": 1, "r": true, "l": ["s1", "s2", "s3"]})",
       "",
       {"p", "q", "r", "l"},
       {{"x", "1", "true", "s1"}, {"x", "1", "true", "s2"}, {"x", "1", "true", "s3"}}},
      {"url key hidden, urls shown",
       R"([{"url": "a", "urls": "b", "URL": "c"}])",
       "",
       {"urls"},
       {{"b"}}},
      {"values inside lists",
       R"([1, null, {"a": 1}, [], [2]])",
       "",
       {"values"},
       {{"1"}, {"-"}, {"<Nested Object>"}, {"-"}, {"<Array>"}}},
      {"mixed list", R"([{"a": 1}, "text"])", "", {"a"}, {{"1"}, {"-"}}},
      {"keys that prefix others, bytes above ASCII, gaps",
       R"([{"ab": 1, "\u00e9": 2}, {"a": 3, "b": 4, "\u00e9": 5}, {"abc": 6, "b": 7}])",
       "",
       {"ab", "\u00e9", "a", "b", "abc"},
       {{"1", "2", "-", "-", "-"}, {"-", "5", "3", "4", "-"}, {"-", "-", "-", "7", "6"}}},
      {"only list under url", R"({"URL": [1], "n": 1})", "", {"", ""}, {{"n", "1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<TableData> table = FormatTableData(Tree(c.json).root(), c.query);
    // ASSERT leaves the test here, so the lines below do not dereference an empty optional.
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(c.headers, table->Headers);
    EXPECT_EQ(c.rows, table->Values);
  }
}

TEST(TableDataTest, NoTable) {
  // The last two have members, but the url rule hides them all, which leaves no pairs to show.
  for (const char* json : {"null", "[]", "{}", R"({"url": "x"})", R"({"URL": []})"}) {
    EXPECT_FALSE(FormatTableData(Tree(json).root(), "").has_value()) << json;
  }
  StringWriter out;
  EXPECT_EQ(nullptr, CreateTable(std::nullopt, out));
  // Objects without keys give rows but no columns: no table either.
  EXPECT_EQ(nullptr, CreateTable(FormatTableData(Tree("[{}, {}]").root(), ""), out));
  EXPECT_EQ("", out.str());
}

// Service texts in keys and values are shown, never obeyed by the terminal: each case
// is one object {text: text}, so the text is both the header and the only cell.
TEST(TableDataTest, ControlCharactersAreShownNotObeyed) {
  terminal::SetColorsEnabled(false);
  const struct {
    // A std::string with an explicit length, since the NUL case would end early if read as a C
    // string.
    std::string text;
    // Kept apart from the cell text because a line feed is escaped in a header but continues a
    // cell on the next line.
    const char* header;
    const char* cells;  // the row lines
  } cases[] = {
      {"\x1b]0;PWNED\x07\x1b[2J", "\\u001b]0;PWNED\\u0007\\u001b[2J",
       "\\u001b]0;PWNED\\u0007\\u001b[2J"},
      {"tab\there", "tab\\there", "tab\\there"},
      {"over\rwrite", "over\\rwrite", "over\\rwrite"},
      {std::string("nul\0", 4), "nul\\u0000", "nul\\u0000"},
      {"del\x7f", "del\\u007f", "del\\u007f"},
      {"csi\xc2\x9b"
       "2J",
       "csi\\u009b2J", "csi\\u009b2J"},
      {"nel\xc2\x85|\xc2\x9f", "nel\\u0085|\\u009f", "nel\\u0085|\\u009f"},
      {"bad\xff\x9b", "bad\\xff\\x9b", "bad\\xff\\x9b"},
      {"caf\xc3\xa9\xc2\xa0\xe6\x97\xa5", "caf\xc3\xa9\xc2\xa0\xe6\x97\xa5",
       "caf\xc3\xa9\xc2\xa0\xe6\x97\xa5"},
      {"two\nlines", "two\\nlines", "two\nlines"},
      {"back\\slash", "back\\slash", "back\\slash"},
      // A right-to-left override would display "gpj.exe" reversed, as "exe.jpg", and
      // reorder the columns after it; isolates and marks move text around as well.
      {"\xe2\x80\xae"
       "gpj.exe",
       "\\u202egpj.exe", "\\u202egpj.exe"},
      {"lre\xe2\x80\xaarle\xe2\x80\xabpdf\xe2\x80\xaclro\xe2\x80\xad",
       "lre\\u202arle\\u202bpdf\\u202clro\\u202d", "lre\\u202arle\\u202bpdf\\u202clro\\u202d"},
      {"\xe2\x81\xa6lri\xe2\x81\xa7rli\xe2\x81\xa8"
       "fsi\xe2\x81\xa9",
       "\\u2066lri\\u2067rli\\u2068"
       "fsi\\u2069",
       "\\u2066lri\\u2067rli\\u2068"
       "fsi\\u2069"},
      {"lrm\xe2\x80\x8erlm\xe2\x80\x8f"
       "alm\xd8\x9c",
       "lrm\\u200erlm\\u200f"
       "alm\\u061c",
       "lrm\\u200erlm\\u200f"
       "alm\\u061c"},
      // Right-to-left text itself, and the joiners of emoji and scripts, are no controls.
      {"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
       "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
       "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"},
  };
  for (const auto& c : cases) {
    // The object is wrapped in a list so that its key becomes a header; a bare object would give a
    // key and value row under empty headers.
    Json doc = Json::array({Json::object()});
    doc[0][c.text] = c.text;
    StringWriter out;
    CreateTable(FormatTableData(ToJsonTree(doc).root(), ""), out)->Print();
    std::string expected = std::string(c.header) + "   \n";
    // Each line of a cell is printed as its own row line ending in the three-space gap, so
    // "two\nlines" is expected as "two   " and then "lines   ". When no line feed is left, find
    // returns npos; both min calls clamp to the remaining size, so the last piece is taken whole
    // and the loop ends.
    for (std::string_view rest = c.cells; !rest.empty();) {
      const size_t end = std::min(rest.find('\n'), rest.size());
      expected += std::string(rest.substr(0, end)) + "   \n";
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    EXPECT_EQ(expected, out.str()) << c.header;
  }
}

TEST(TableDataTest, EscapedCellsKeepTheColumnsAligned) {
  terminal::SetColorsEnabled(false);
  StringWriter out;
  CreateTable(
      FormatTableData(Tree(R"([{"a": "\u001b[2J", "b": 1}, {"a": "x", "b": 2}])").root(), ""), out)
      ->Print();
  // The escaped text is 9 characters wide, and with the gap of 3 the second column starts at
  // offset 12. Widths taken before escaping would count the 4 raw characters and put "b" out of
  // line.
  EXPECT_EQ(
      "a           b   \n"
      "\\u001b[2J   1   \n"
      "x           2   \n",
      out.str());
}

// PrintTable makes the cells row by row instead of all at once; what it prints must not
// differ from the table CreateTable makes of FormatTableData in any shape.
TEST(TableDataTest, PrintTableMatchesCreateTable) {
  // The cases cover every element form, with line feeds, controls and non-ASCII text in keys,
  // prefix cells and list cells. The last five give no table.
  const struct {
    const char* json;
    const char* query;
  } cases[] = {
      {R"({"metadata": {"total": 2}, "resources": [{"id": "a", "URL": "u"}, {"id": "bb"}]})", ""},
      {R"([{"b": 1}, {"a": "two\nlines", "b": "\u001b[2J"}, "text"])", ""},
      {R"(["one", "\u65e5\u672c", null, [], [1], {}])", "resources[*].name"},
      {R"("single\tvalue")", "a.b"},
      {"1234567", ""},
      {R"([{"t": true, "f": false, "n": null, "o": {}, "e": [], "a": [0], "d": 2.5}])", ""},
      {R"({"a": 1, "b": []})", ""},
      {R"({"p": "x\ny", "l": ["s1", "s2\n"]})", ""},
      {R"({"p": "\u00e9", "l": [{"k\u0007": 1}, {"m": "\u65e5"}]})", ""},
      {R"({"URL": [1], "n": "a\nb", "Url": 2})", ""},
      {R"({"a": [1], "b": [], "c": "x\ny"})", ""},
      {"null", ""},
      {"[]", ""},
      {"{}", ""},
      {R"({"URL": []})", ""},
      {"[{}, {}]", ""},
  };
  for (const bool colour : {false, true}) {
    terminal::SetColorsEnabled(colour);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.json) + (colour ? " in colour" : ""));
      const JsonTree tree = Tree(c.json);
      StringWriter made_at_once;
      std::unique_ptr<terminal::Table> table =
          CreateTable(FormatTableData(tree.root(), c.query), made_at_once);
      // Without a table this stream stays empty, so the comparison below also requires PrintTable
      // to write nothing when it returns false.
      if (table) table->Print();
      StringWriter made_by_row;
      EXPECT_EQ(table != nullptr, PrintTable(tree.root(), c.query, made_by_row));
      EXPECT_EQ(made_at_once.str(), made_by_row.str());
    }
  }
  // Leaves colours off for tests that run later in the same process.
  terminal::SetColorsEnabled(false);
}

}  // namespace
}  // namespace vaultry::plugin
