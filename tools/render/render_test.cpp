// vaultry-render as a child process: what it prints and how it ends.
#include <gtest/gtest.h>

#include <fstream>

#include "subprocess.h"

namespace vaultry::e2e {
namespace {

const std::map<std::string, std::string> kEnv = {{"LANG", "en_US.UTF-8"}, {"HOME", "/nonexistent"}};

ProcessResult Render(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProcess(VAULTRY_RENDER_BIN, args, kEnv, input);
}

const char kDocument[] = R"({"metadata": {"collection_total": 2},
  "resources": [{"name": "b<", "id": 1234567, "url": "x"}, {"name": "a", "id": 2}]})";

TEST(RenderTest, PrintsLikeACommand) {
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--output", "json", "-j", "resources[0]"},
       "{\n  \"id\": 1234567,\n  \"name\": \"b\\u003c\",\n  \"url\": \"x\"\n}\n"},
      {{"-o", "YAML", "--jmes-query=sort_by(resources, &name)[*].name"}, "- a\n- b<\n\n"},
      {{"-jresources"}, "id             name   \n1.234567e+06   b<   \n2              a   \n"},
      {{"-j", "metadata.collection_total"}, "collection_total   \n2   \n"},
      {{"--jmes-query", "nothing"}, "Nothing to show.\n"},
      {{"--output=json", "-j", "nothing", "-"}, "null\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render(c.args, kDocument);
    EXPECT_EQ(c.out, r.out) << c.args[0];
    EXPECT_EQ("", r.err) << c.args[0];
    EXPECT_EQ(0, r.status) << c.args[0];
  }
}

TEST(RenderTest, ReadsAFile) {
  TempDir dir;
  const std::string file = dir.path() + "/doc.json";
  std::ofstream(file) << "[\"one\", \"two\"]";
  const ProcessResult r = Render({"-o", "json", file});
  EXPECT_EQ("[\n  \"one\",\n  \"two\"\n]\n", r.out);
  EXPECT_EQ(0, r.status);
}

TEST(RenderTest, Failures) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string err;
  } cases[] = {
      {{"-o", "json", "-j", "resources[?"},
       kDocument,
       "FAILED\nError compiling the JmesPath query:\n"
       "syntax error at position 11: unexpected end of expression\n\n"},
      {{"-j", "abs(resources)"},
       kDocument,
       "FAILED\nError applying the JmesPath query to the result:\n"
       "invalid type in abs(): argument 1 must be number, got array\n\n"},
      {{"/nonexistent/doc.json"},
       "",
       "FAILED\nError reading file '/nonexistent/doc.json':\nNo such file or directory\n\n"},
      {{"--colour"}, "", "FAILED\nIncorrect usage:\nunknown flag: --colour\n\n"},
      {{"-j"}, "", "FAILED\nIncorrect usage:\nflag needs an argument: -j\n\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render(c.args, c.input);
    EXPECT_EQ(c.err, r.err) << c.args[0];
    EXPECT_EQ("", r.out) << c.args[0];
    EXPECT_EQ(1, r.status) << c.args[0];
  }
}

TEST(RenderTest, InvalidJSONIsAFailure) {
  for (const char* input : {"", "{\"a\": ", "[1] [2]", "nul"}) {
    const ProcessResult r = Render({"-o", "json"}, input);
    EXPECT_EQ(0u, r.err.find("FAILED\nError reading the input as JSON:\n")) << input << r.err;
    EXPECT_EQ("", r.out) << input;
    EXPECT_EQ(1, r.status) << input;
  }
}

}  // namespace
}  // namespace vaultry::e2e
