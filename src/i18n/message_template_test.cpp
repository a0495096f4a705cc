/*
 * Checks filled texts and exact error messages by calling ExecuteTemplate directly, without any
 * catalogue.
 */
#include "i18n/message_template.h"

#include <gtest/gtest.h>

namespace vaultry::i18n {
namespace {

TEST(MessageTemplate, FillsPlaceholdersWithDefaultForms) {
  // The values cover the printed forms that are easy to get wrong: 1e21 gains a plus sign, nullptr
  // shows as <nil>, and 7u is unsigned where Count is signed.
  const Values values = {{"Count", 3},         {"Ratio", 0.5},  {"Big", 1e21},   {"On", true},
                         {"Nothing", nullptr}, {"Name", "a b"}, {"Unsigned", 7u}};
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"Please enter a number between 1 to {{.Count}}.", "Please enter a number between 1 to 3."},
      {"no placeholders", "no placeholders"},
      {"{{.Ratio}} {{.Big}} {{.On}} {{.Nothing}} {{.Unsigned}}", "0.5 1e+21 true <nil> 7"},
      {"{{.Name}}{{.Name}}", "a ba b"},
      {"spaced {{ .Count\t}}", "spaced 3"},
      {"Similar commands:\n\t{{.Name}}\n", "Similar commands:\n\ta b\n"},
      {"missing {{.Other}}", "missing <no value>"},
      {"single { braces } stay", "single { braces } stay"},
  };
  for (const auto& c : cases) {
    auto got = ExecuteTemplate(c.text, values);
    ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().message();
    EXPECT_EQ(c.want, *got) << c.text;
  }
}

TEST(MessageTemplate, MalformedActionsFail) {
  // The message quotes the whole template before the line number, so the expected text below
  // contains a line break itself.
  EXPECT_EQ("template: a {{.X:1: unclosed action", ExecuteTemplate("a {{.X", {}).error().message());
  EXPECT_EQ("template: x\n{{Count}}:2: unexpected \"Count\" in action",
            ExecuteTemplate("x\n{{Count}}", {}).error().message());
  // A bare dot, a path of two names and a name starting with a digit are refused: an action holds
  // one plain field name.
  EXPECT_FALSE(ExecuteTemplate("{{.}}", {}).ok());
  EXPECT_FALSE(ExecuteTemplate("{{.A.B}}", {}).ok());
  EXPECT_FALSE(ExecuteTemplate("{{.1x}}", {}).ok());
}

}  // namespace
}  // namespace vaultry::i18n
