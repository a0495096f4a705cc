/*
 * Compares whole pages with their expected text, so each blank and line break of the layout
 * counts. The commands are built in memory, first without page texts to show the defaults and then
 * with a small header function and a host program. The padding and trimming helpers are also
 * called directly with short inputs.
 */
#include "cli/pages.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/command.h"

namespace vaultry::cli {
namespace {

// Does nothing; its only use is to make a command runnable.
Error Nothing(Command&, const std::vector<std::string>&) { return Error(); }

TEST(HelpPage, CommandWithoutActionOrSubCommandsShowsItsDescription) {
  // One command is changed step by step, and each expectation builds on the settings before it.
  Command topic("topic");
  EXPECT_EQ("", HelpPage(topic));
  topic.set_short_description("Short text");
  EXPECT_EQ("Short text\n", HelpPage(topic));
  // The long text now wins over the short one, and its mixed trailing white space shrinks to one
  // line break.
  topic.set_long_description("Long text \n\t\n");
  EXPECT_EQ("Long text\n", HelpPage(topic));

  topic.set_action(Nothing);
  EXPECT_EQ(UsagePage(topic), HelpPage(topic));
}

TEST(UsagePage, ExamplesHelpTopicsAndDefaultTexts) {
  // Without page texts the headers are the message IDs and there is no closing line and
  // no host program.
  Command root("app");
  root.set_long_description("An app.");
  root.set_example("  app run");
  auto run = std::make_unique<Command>("run [x]");
  run->set_short_description("Run it");
  run->set_action(Nothing);
  root.AddCommand(std::move(run));
  // Having neither an action nor sub-commands, this one is listed as a help topic and not as a
  // command.
  auto topic = std::make_unique<Command>("topics");
  topic->set_short_description("About topics");
  root.AddCommand(std::move(topic));
  // The hidden command must appear in neither list. Its name still counts for the column width but
  // is shorter than "topics", so the width stays 8.
  auto hidden = std::make_unique<Command>("zz");
  hidden->set_hidden(true);
  root.AddCommand(std::move(hidden));

  EXPECT_EQ(
      "name-header-help-menu:\n"
      "  app - An app.\n"
      "\n"
      "usage-header-help-menu:\n"
      "  app\n"
      "\n"
      "examples-header-help-menu:\n"
      "  app run\n"
      "\n"
      "commands-header-help-menu:\n"
      "  run      Run it\n"
      "\n"
      "additional-help-topics-header-help-menu:\n"
      "  app topics  About topics\n"
      "\n"
      "\n",
      UsagePage(root));
}

TEST(UsagePage, HiddenOptionsAndEmptySections) {
  Command root("vaultry [command] [options]");
  // A persistent option of the root must show up on the child's page as an inherited one.
  root.PersistentOptions().AddBoolean("quiet", 'q', false, "Quiet");
  auto create = std::make_unique<Command>("create --resources RESOURCES");
  create->set_long_description("Create one.");
  create->set_action(Nothing);
  create->Options().AddText("resources", '\0', "", "The resources");
  create->Options().AddText("metadata", '\0', "", "The metadata").set_hidden(true);
  // The unique_ptr is empty after the move, so the test goes on with the reference that AddCommand
  // returns.
  Command& child = root.AddCommand(std::move(create));
  PageTexts texts;
  texts.host_program = "tarvex";
  // Cuts the ID at its first dash: "global-options-header-help-menu" becomes "global".
  texts.header = [](std::string_view id) { return std::string(id.substr(0, id.find('-'))); };
  root.set_page_texts(texts);

  EXPECT_EQ(
      "name:\n"
      "  create - Create one.\n"
      "\n"
      "usage:\n"
      "  tarvex vaultry create --resources RESOURCES\n"
      "\n"
      "options:\n"
      "      --resources string   The resources\n"
      "\n"
      "global:\n"
      "  -q, --quiet   Quiet\n",
      UsagePage(child));

  // With every option hidden a section disappears.
  child.FindOption("resources")->set_hidden(true);
  root.FindOption("quiet")->set_hidden(true);
  EXPECT_EQ(
      "name:\n"
      "  create - Create one.\n"
      "\n"
      "usage:\n"
      "  tarvex vaultry create --resources RESOURCES\n",
      UsagePage(child));
}

TEST(VersionLine, NameAndHostAreOptional) {
  Command root("vaultry [command]");
  root.set_version("0.0.10");
  EXPECT_EQ("vaultry version 0.0.10\n", VersionLine(root));
  PageTexts texts;
  texts.host_program = "tarvex";
  root.set_page_texts(texts);
  EXPECT_EQ("tarvex vaultry version 0.0.10\n", VersionLine(root));
  // With neither name nor host the line starts at "version", without a leading blank.
  Command unnamed("");
  unnamed.set_version("1");
  EXPECT_EQ("version 1\n", VersionLine(unnamed));
}

TEST(Pages, PaddingHelpers) {
  EXPECT_EQ(2u, NameAndAliasPadding({}));
  Command a("secret-group-metadata-update");
  Command b("vaultry");
  b.set_aliases({"vy"});
  b.set_hidden(true);
  // The longer name has 28 bytes, plus 2. For `b` alone, "vaultry, vy" has 11 bytes, which gives
  // 13 although the command is hidden.
  EXPECT_EQ(30u, NameAndAliasPadding({&a, &b}));
  EXPECT_EQ(13u, NameAndAliasPadding({&b}));

  EXPECT_EQ("ab   ", Rpad("ab", 5));
  EXPECT_EQ("abcdef", Rpad("abcdef", 3));
  // Five bytes but three characters, so one blank is missing to reach 4.
  EXPECT_EQ("\xC3\xA9t\xC3\xA9 ", Rpad("\xC3\xA9t\xC3\xA9", 4));

  EXPECT_EQ("a b", TrimTrailingWhitespaces("a b \t\r\n\v\f "));
  EXPECT_EQ("", TrimTrailingWhitespaces(" \n"));
  // White space at the start is kept.
  EXPECT_EQ(" a", TrimTrailingWhitespaces(" a"));
}

}  // namespace
}  // namespace vaultry::cli
