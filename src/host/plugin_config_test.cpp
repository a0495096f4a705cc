#include "host/plugin_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/exit.h"
#include "host/plugin_context_fixture.h"
#include "host/test_support.h"

namespace vaultry::host {
namespace {

using testing::PluginContextTest;
using testing::ReadFile;
using testing::TempDir;
using testing::Vars;
using testing::WriteFile;

class PluginConfigTest : public PluginContextTest {
 protected:
  // The file has to be in place before a test calls its first getter, because the settings are
  // loaded then and not when the context is built.
  void SetUp() override {
    WriteFile(dir_ / "plugins/vaultry/config.json", R"({
      "hex": "0x1f", "oct": "017", "bin": "-0b11", "float": 2.9, "neg": -2.9, "bool": true,
      "text": "yes", "T": "T", "list": [1, true, "a", null], "nested": [[1]],
      "nums": ["1.5", 2], "map": {"a": 1, "b": null}, "nil": null, "big": 1e21,
      "small": 0.0000001, "ints": ["0x10", 3.7]})");
    ctx_ = context();
  }
  PluginConfig& config() { return ctx_->PluginConfig(); }
  // Destroyed before the base fixture's err_, to which the context's error handlers hold a
  // reference.
  std::unique_ptr<PluginContext> ctx_;
};

TEST_F(PluginConfigTest, ConversionRules) {
  EXPECT_EQ(31, *config().GetInt("hex"));
  // The bare leading 0 makes the text octal: 1 * 8 + 7 = 15. The two texts around it show the 0x
  // prefix and a sign in front of 0b.
  EXPECT_EQ(15, *config().GetInt("oct"));
  EXPECT_EQ(-3, *config().GetInt("bin"));
  EXPECT_EQ(2, *config().GetInt("float"));
  // Truncation goes toward zero, so -2.9 gives -2 where rounding down would give -3.
  EXPECT_EQ(-2, *config().GetInt("neg"));
  EXPECT_EQ(7, *config().GetIntWithDefault("missing", 7));
  EXPECT_TRUE(*config().GetBool("T"));
  EXPECT_EQ("true", *config().GetString("bool"));
  EXPECT_EQ("2.9", *config().GetString("float"));
  // The file holds 1e21; the text form has to spell out the digits without an exponent, and
  // likewise for 0.0000001 below.
  EXPECT_EQ("1000000000000000000000", *config().GetString("big"));
  EXPECT_EQ("0.0000001", *config().GetString("small"));
  EXPECT_EQ(2.9, *config().GetFloat("float"));
  // Each element is converted by itself: 1 to "1", true to "true", and the null to an empty text
  // instead of failing the list.
  EXPECT_EQ((std::vector<std::string>{"1", "true", "a", ""}), *config().GetStringSlice("list"));
  EXPECT_EQ((std::vector<double>{1.5, 2}), *config().GetFloatSlice("nums"));
  EXPECT_EQ((std::vector<int64_t>{16, 3}), *config().GetIntSlice("ints"));
  EXPECT_EQ((std::map<std::string, std::string>{{"a", "1"}, {"b", ""}}),
            *config().GetStringMapString("map"));
  EXPECT_EQ(4u, config().GetSlice("list")->size());
  EXPECT_TRUE(config().GetStringMap("missing")->empty());
  // A stored null counts as missing, so Exists denies it and GetWithDefault below gives the
  // default.
  EXPECT_FALSE(config().Exists("nil"));
  EXPECT_TRUE(config().Exists("text"));
  EXPECT_EQ(Json("d"), config().GetWithDefault("nil", "d"));
}

TEST_F(PluginConfigTest, FailedConversionsGiveTheTypedError) {
  struct Case {
    Error error;
    std::string message;
  } cases[] = {
      {config().GetInt("bool").error(),
       "plugin config: invalid type of value for key 'bool', expected type int, but got bool"},
      {config().GetBool("text").error(),
       "plugin config: invalid type of value for key 'text', expected type bool, but got string"},
      {config().GetBool("float").error(),
       "plugin config: invalid type of value for key 'float', expected type bool, but got "
       "float64"},
      {config().GetStringSlice("nested").error(),
       "plugin config: invalid type of value for key 'nested', expected type []string, but got "
       "[]interface {}"},
      {config().GetStringMap("list").error(),
       "plugin config: invalid type of value for key 'list', expected type map[string]interface "
       "{}, but got []interface {}"},
      {config().GetFloat("text").error(),
       "plugin config: invalid type of value for key 'text', expected type float, but got string"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, c.error.message());
    EXPECT_EQ(ErrorKind::kPluginConfigInvalidType, c.error.kind());
  }
  Error failed = config().GetInt("bool").error();
  const auto* payload = failed.payload_as<PluginConfigInvalidTypeError>();
  ASSERT_NE(nullptr, payload);
  EXPECT_EQ("int", payload->ExpectedType);
  EXPECT_EQ(Json(true), payload->Value);
}

TEST_F(PluginConfigTest, SetAndEraseRewriteTheFile) {
  TempDir dir;
  auto env = std::make_shared<MapEnvironment>(Vars{{"TARVEX_CONFIG_HOME", dir.path()}});
  auto ctx = InitPluginContext("vaultry", env, err_);
  ASSERT_TRUE(ctx->PluginConfig().Set("b", Json{{"x", "<y>"}}).ok());
  ASSERT_TRUE(ctx->PluginConfig().Set("a", 1.5).ok());
  // Erasing a key that is not there succeeds.
  ASSERT_TRUE(ctx->PluginConfig().Erase("missing").ok());
  const std::string path = PluginDir(*env, "vaultry") + "/config.json";
  // "b" was set first, yet "a" comes first: keys are written sorted, with two spaces of
  // indentation, < and > escaped, and no line feed at the end.
  EXPECT_EQ("{\n  \"a\": 1.5,\n  \"b\": {\n    \"x\": \"\\u003cy\\u003e\"\n  }\n}", ReadFile(path));
  EXPECT_EQ(0600u, testing::Mode(path));
  ASSERT_TRUE(ctx->PluginConfig().Erase("b").ok());
  EXPECT_EQ("{\n  \"a\": 1.5\n}", ReadFile(path));

  // A save that cannot happen is reported, and the value is kept in memory.
  std::filesystem::remove(path);
  // A directory in the file's place makes the save fail whatever the user's permissions are.
  std::filesystem::create_directory(path);
  Error err = ctx->PluginConfig().Set("c", true);
  EXPECT_EQ(0u, err.message().find("Unable to save plugin config: ")) << err.message();
  EXPECT_TRUE(ctx->PluginConfig().Exists("c"));
}

TEST_F(PluginConfigTest, UnreadablePluginFileEndsTheProcess) {
  TempDir dir;
  auto env = std::make_shared<MapEnvironment>(Vars{{"TARVEX_CONFIG_HOME", dir.path()}});
  // Well-formed JSON, but a list where an object is needed, so decoding fails.
  WriteFile(PluginDir(*env, "vaultry") + "/config.json", "[1]");
  auto ctx = InitPluginContext("vaultry", env, err_);
  ExitRecorder recorder;
  // Building the context succeeded; the load happens in this first Get. The recorder must be alive
  // here, as it turns the exit into an exception.
  EXPECT_THROW(ctx->PluginConfig().Get("a"), ExitCalled);
  EXPECT_EQ(
      PluginDir(*env, "vaultry") + "/config.json: json: cannot unmarshal array into an object\n",
      err_.str());
}

}  // namespace
}  // namespace vaultry::host
