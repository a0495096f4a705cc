/*
 * Pins the exact text that the metadata records produce, because the host depends on member order,
 * null lists and escapes. Records are filled by hand and compared with literal JSON, so an added,
 * moved or renamed field shows up as a failure here. The remaining tests cover version text and
 * the order of names and aliases.
 */
#include "plugin/metadata.h"

#include <gtest/gtest.h>

namespace vaultry::plugin {
namespace {

TEST(PluginMetadata, EncodesFieldOrderNullListsAndEscapes) {
  PluginMetadata m;
  m.Name = "vaultry";
  m.Version = {0, 0, 10};
  m.SDKVersion = {0, 5, 0};
  // Braced values fill the fields in declaration order, so reordering the struct would silently
  // change what this sets. MinCliVersion is left alone and must come out as zeros.
  m.Namespaces.push_back({"", "vaultry", {"vy"}, "a <b> & c", ""});
  Command c;
  c.Namespace = "vaultry";
  c.Name = "--version";
  c.Aliases = {"-v"};
  c.Hidden = true;
  m.Commands.push_back(c);
  m.Commands.push_back(
      {"vaultry", "secret", "", {}, "Get a secret.", "secret --id ID", {}, false, ""});

  EXPECT_EQ(
      "{\"Name\":\"vaultry\",\"Aliases\":null,"
      "\"Version\":{\"Major\":0,\"Minor\":0,\"Build\":10},"
      "\"MinCliVersion\":{\"Major\":0,\"Minor\":0,\"Build\":0},"
      "\"Namespaces\":[{\"ParentName\":\"\",\"Name\":\"vaultry\",\"Aliases\":[\"vy\"],"
      "\"Description\":\"a \\u003cb\\u003e \\u0026 c\",\"Stage\":\"\"}],"
      "\"Commands\":["
      "{\"Namespace\":\"vaultry\",\"Name\":\"--version\",\"Alias\":\"\",\"Aliases\":[\"-v\"],"
      "\"Description\":\"\",\"Usage\":\"\",\"Flags\":null,\"Hidden\":true,\"Stage\":\"\"},"
      "{\"Namespace\":\"vaultry\",\"Name\":\"secret\",\"Alias\":\"\",\"Aliases\":null,"
      "\"Description\":\"Get a secret.\",\"Usage\":\"secret --id ID\",\"Flags\":null,"
      "\"Hidden\":false,\"Stage\":\"\"}],"
      "\"SDKVersion\":{\"Major\":0,\"Minor\":5,\"Build\":0},"
      "\"DelegateBashCompletion\":false}",
      EncodeMetadata(m));
}

TEST(PluginMetadata, EmptyRecordWritesNullLists) {
  EXPECT_EQ(
      "{\"Name\":\"\",\"Aliases\":null,\"Version\":{\"Major\":0,\"Minor\":0,\"Build\":0},"
      "\"MinCliVersion\":{\"Major\":0,\"Minor\":0,\"Build\":0},\"Namespaces\":null,"
      "\"Commands\":null,\"SDKVersion\":{\"Major\":0,\"Minor\":0,\"Build\":0},"
      "\"DelegateBashCompletion\":false}",
      EncodeMetadata({}));
  // Appending to an empty string gives the record by itself. The line break and the quote in the
  // description must come out as \n and \".
  std::string flag;
  AppendJSON(flag, Flag{"force", "F\n\"", true, false});
  EXPECT_EQ("{\"Name\":\"force\",\"Description\":\"F\\n\\\"\",\"HasValue\":true,\"Hidden\":false}",
            flag);
}

TEST(PluginMetadata, VersionText) {
  EXPECT_EQ("0.0.10", (VersionType{0, 0, 10}.String()));
  // A negative number and the largest 32-bit value show that the parts are written as signed
  // integers, in the text form and in the JSON below.
  EXPECT_EQ("-1.2.2147483647", (VersionType{-1, 2, 2147483647}.String()));
  std::string json;
  AppendJSON(json, VersionType{-1, 2, 2147483647});
  EXPECT_EQ("{\"Major\":-1,\"Minor\":2,\"Build\":2147483647}", json);
}

TEST(PluginMetadata, NameAndAliases) {
  using V = std::vector<std::string>;
  // One command is filled step by step, so the same object passes through the cases: name only,
  // single alias, then alias list.
  Command c;
  c.Name = "n";
  EXPECT_EQ(V{"n"}, c.NameAndAliases());
  c.Alias = "a";
  EXPECT_EQ((V{"n", "a"}), c.NameAndAliases());
  c.Aliases = {"x", "y"};  // the list wins over the single alias
  EXPECT_EQ((V{"n", "x", "y"}), c.NameAndAliases());

  Namespace ns{"", "vaultry", {"vy"}, "", ""};
  EXPECT_EQ((V{"vaultry", "vy"}), ns.NameAndAliases());
  PluginMetadata m;
  m.Name = "vaultry";
  EXPECT_EQ(V{"vaultry"}, m.NameAndAliases());
}

}  // namespace
}  // namespace vaultry::plugin
