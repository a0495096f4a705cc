/*
 * Exercises options through OptionSet, the way they are created in use: define one, set it from
 * text, then read the value, the mark or the error message. Exact messages and listings are
 * compared, so a change of wording or spacing in the option code shows up here. Most loops define
 * a new set for each case, because a mark or a list left by one case would affect the next.
 */
#include "cli/option.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vaultry::cli {
namespace {

TEST(Option, IntegerNotations) {
  struct Case {
    const char* text;
    int64_t want;
  };
  // The last entries sit on the edges of the 64-bit range. "-0x8000000000000000" has magnitude
  // 2^63, which is exactly the limit for negative input and one too many for positive.
  const Case cases[] = {
      {"42", 42},
      {"+7", 7},
      {"-15", -15},
      {"0", 0},
      {"0x1F", 31},
      {"0X1f", 31},
      {"-0x10", -16},
      {"0o17", 15},
      {"0O17", 15},
      {"017", 15},
      {"0b101", 5},
      {"0B11", 3},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-0x8000000000000000", INT64_MIN},
  };
  for (const Case& c : cases) {
    // A second definition of "limit" in the same set would return the old option with its mark
    // already set.
    OptionSet set;
    Option& limit = set.AddInteger("limit", '\0', 0, "");
    ASSERT_TRUE(limit.Set(c.text).ok()) << c.text;
    EXPECT_EQ(c.want, limit.integer()) << c.text;
    EXPECT_TRUE(limit.changed());
  }
}

// Each rejected text must give the full message and leave both the default and the mark as they
// were.
TEST(Option, InvalidValuesKeepValueAndMark) {
  struct Case {
    const char* text;
    const char* want;
  };
  // "08" fails because the leading zero selects octal, "0b102" because 2 is no binary digit, and "
  // 1" because blanks are not skipped. The last two are well formed but one past either end of the
  // range, hence the other reason.
  const Case cases[] = {
      {"abc", R"(invalid argument "abc" for "--limit" flag: parsing "abc": invalid syntax)"},
      {"", R"(invalid argument "" for "--limit" flag: parsing "": invalid syntax)"},
      {"0x", R"(invalid argument "0x" for "--limit" flag: parsing "0x": invalid syntax)"},
      {"1.5", R"(invalid argument "1.5" for "--limit" flag: parsing "1.5": invalid syntax)"},
      {"08", R"(invalid argument "08" for "--limit" flag: parsing "08": invalid syntax)"},
      {"0b102", R"(invalid argument "0b102" for "--limit" flag: parsing "0b102": invalid syntax)"},
      {" 1", R"(invalid argument " 1" for "--limit" flag: parsing " 1": invalid syntax)"},
      {"9223372036854775808",
       R"(invalid argument "9223372036854775808" for "--limit" flag: parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809",
       R"(invalid argument "-9223372036854775809" for "--limit" flag: parsing "-9223372036854775809": value out of range)"},
  };
  for (const Case& c : cases) {
    OptionSet set;
    // The default is 3 and not 0, so a failed parse that stored zero would be noticed.
    Option& limit = set.AddInteger("limit", '\0', 3, "");
    Error error = limit.Set(c.text);
    ASSERT_FALSE(error.ok()) << c.text;
    EXPECT_EQ(c.want, error.message());
    EXPECT_EQ(3, limit.integer());
    EXPECT_FALSE(limit.changed());
  }

  // This option has a letter, so the message must name both forms of the flag.
  OptionSet set;
  Option& force = set.AddBoolean("force", 'f', false, "");
  EXPECT_EQ(R"(invalid argument "yes" for "-f, --force" flag: parsing "yes": invalid syntax)",
            force.Set("yes").message());
}

TEST(Option, Booleans) {
  for (const char* text : {"1", "t", "T", "TRUE", "true", "True"}) {
    OptionSet set;
    Option& force = set.AddBoolean("force", '\0', false, "");
    ASSERT_TRUE(force.Set(text).ok()) << text;
    EXPECT_TRUE(force.boolean()) << text;
  }
  for (const char* text : {"0", "f", "F", "FALSE", "false", "False"}) {
    OptionSet set;
    // Starting from true proves that the false spellings really write the value.
    Option& force = set.AddBoolean("force", '\0', true, "");
    ASSERT_TRUE(force.Set(text).ok()) << text;
    EXPECT_FALSE(force.boolean()) << text;
    EXPECT_TRUE(force.changed()) << text;
  }
}

// Follows one list through several calls, then checks single texts on new lists, and last the two
// quoting errors.
TEST(Option, TextListsSplitAsCSVAndAddUp) {
  using List = std::vector<std::string>;
  OptionSet set;
  Option& groups = set.AddTextList("groups", '\0', {"default"}, "");
  EXPECT_EQ(List{"default"}, groups.text_list());
  ASSERT_TRUE(groups.Set("a,b").ok());
  EXPECT_EQ((List{"a", "b"}), groups.text_list());  // the first value replaces the default
  ASSERT_TRUE(groups.Set("c").ok());
  ASSERT_TRUE(groups.Set(R"("x,y",z)").ok());
  // The doubled quotes become single ones inside the field, and the comma at the end adds the
  // empty field that closes the expected list.
  ASSERT_TRUE(groups.Set(R"("say ""hi""",)").ok());
  EXPECT_EQ((List{"a", "b", "c", "x,y", "z", R"(say "hi")", ""}), groups.text_list());

  struct Case {
    const char* text;
    List want;
  };
  // Empty text still counts as a first value and clears the default, while a single comma gives
  // two empty fields. Blanks around fields are kept, and a line break stays in its field with or
  // without quotes.
  const Case cases[] = {
      {"", {}},
      {",", {"", ""}},
      {" a , b", {" a ", " b"}},
      {"a\nb", {"a\nb"}},
      {R"("a
b",c)",
       {"a\nb", "c"}},
  };
  for (const Case& c : cases) {
    OptionSet fresh;
    Option& list = fresh.AddTextList("groups", '\0', {"default"}, "");
    ASSERT_TRUE(list.Set(c.text).ok()) << c.text;
    EXPECT_EQ(c.want, list.text_list()) << c.text;
  }

  // The value is escaped in the message, while the quote inside the reason is plain text and
  // appears without a backslash.
  EXPECT_EQ(R"(invalid argument "a\"b" for "--groups" flag: bare " in non-quoted field)",
            groups.Set(R"(a"b)").message());
  EXPECT_EQ(
      R"(invalid argument "\"a\"b" for "--groups" flag: extraneous or missing " in quoted field)",
      groups.Set(R"("a"b)").message());
  EXPECT_EQ(
      R"(invalid argument "\"open" for "--groups" flag: extraneous or missing " in quoted field)",
      groups.Set(R"("open)").message());
}

// The variables begin with values unlike the defaults, so the first checks show that defining an
// option is enough to overwrite them.
TEST(Option, BoundTargetsHoldDefaultAndValues) {
  std::string output = "stale";
  int64_t limit = 9;
  bool quiet = true;
  std::vector<std::string> groups{"stale"};
  OptionSet set;
  Option& o = set.AddText("output", '\0', "table", "", &output);
  Option& l = set.AddInteger("limit", '\0', 0, "", &limit);
  Option& q = set.AddBoolean("quiet", 'q', false, "", &quiet);
  Option& g = set.AddTextList("groups", '\0', {}, "", &groups);
  EXPECT_EQ("table", output);
  EXPECT_EQ(0, limit);
  EXPECT_FALSE(quiet);
  EXPECT_TRUE(groups.empty());
  EXPECT_FALSE(o.changed());

  ASSERT_TRUE(o.Set("json").ok());
  ASSERT_TRUE(l.Set("0").ok());
  ASSERT_TRUE(q.Set("true").ok());
  ASSERT_TRUE(g.Set("a").ok());
  // The bound variable and the accessor must agree, since both read the same storage.
  EXPECT_EQ("json", output);
  EXPECT_EQ("json", o.text());
  EXPECT_TRUE(l.changed());  // set to its default, still marked
  EXPECT_TRUE(quiet);
  EXPECT_EQ(std::vector<std::string>{"a"}, groups);
}

// The second definition differs in type, letter and default, and all of it is dropped: the option
// stays a text, and 'x' finds nothing.
TEST(OptionSet, FindsByNameAndShorthandKeepsFirstDefinition) {
  OptionSet set;
  Option& first = set.AddText("id", 'i', "one", "first");
  Option& again = set.AddInteger("id", 'x', 5, "second");
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(OptionType::kText, again.type());
  EXPECT_EQ(&first, set.Find("id"));
  EXPECT_EQ(&first, set.FindShorthand('i'));
  EXPECT_EQ(nullptr, set.FindShorthand('x'));
  EXPECT_EQ(nullptr, set.FindShorthand('\0'));
  EXPECT_EQ(nullptr, set.Find("other"));
  EXPECT_EQ(1u, set.All().size());
}

// The options are added out of name order to show the sorting. The widest left part, the one for
// jmes-query, has 25 characters, so descriptions start after 28; the hidden option must not
// appear.
TEST(FlagUsages, AlignsSortsAndNotesDefaults) {
  OptionSet set;
  set.AddText("output", '\0', "table", "Output format");
  set.AddBoolean("version", 'v', false, "version for vaultry");
  set.AddBoolean("quiet", 'q', false, "Quiet");
  set.AddText("jmes-query", 'j', "", "JMESPath query");
  set.AddBoolean("help", 'h', false, "Show help");
  set.AddText("metadata", '\0', "", "Hidden").set_hidden(true);
  EXPECT_EQ(
      "  -h, --help                Show help\n"
      "  -j, --jmes-query string   JMESPath query\n"
      "      --output string       Output format (default \"table\")\n"
      "  -q, --quiet               Quiet\n"
      "  -v, --version             version for vaultry\n",
      FlagUsages(set.All()));
}

// Covers the defaults that are left out (0 and an empty list) and those that are shown. Only the
// text default is quoted and escaped; the list default has quotes because one of its fields holds
// a comma.
TEST(FlagUsages, TypeWordsAndOtherDefaults) {
  OptionSet set;
  set.AddInteger("limit", '\0', 0, "Limit");
  set.AddInteger("offset", '\0', 10, "Offset");
  set.AddTextList("groups", 'g', {}, "Groups");
  set.AddTextList("tags", '\0', {"a", "b,c"}, "Tags");
  set.AddBoolean("force", '\0', true, "Force");
  // The line break must continue in the description column, here after 25 blanks, with the default
  // following the second line.
  set.AddText("path", '\0', "C:\\x \"y\"", "Two lines\nof text");
  EXPECT_EQ(
      "      --force            Force (default true)\n"
      "  -g, --groups strings   Groups\n"
      "      --limit int        Limit\n"
      "      --offset int       Offset (default 10)\n"
      "      --path string      Two lines\n"
      "                         of text (default \"C:\\\\x \\\"y\\\"\")\n"
      "      --tags strings     Tags (default [a,\"b,c\"])\n",
      FlagUsages(set.All()));
  // No options means no output at all, not even a line break.
  EXPECT_EQ("", FlagUsages({}));
}

}  // namespace
}  // namespace vaultry::cli
