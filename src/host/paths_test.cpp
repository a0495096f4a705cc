/*
 * Checks how the configuration paths follow from environment variables and existing directories,
 * and how variables with two names are read and set.
 */
#include "host/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/test_support.h"

namespace vaultry::host {
namespace {

using testing::TempDir;
using testing::Vars;

TEST(PathsTest, ConfigDirResolution) {
  TempDir home;
  TempDir other;
  // Just `other` holds ".tarvex", so the expected directory name shows which home was used and
  // whether the lookup on disk took place. The first case expects a path that does not exist,
  // because TARVEX_CONFIG_HOME is taken without a look at the disk.
  std::filesystem::create_directory(other / ".tarvex");
  struct Case {
    std::map<std::string, std::string> vars;
    std::string want;
  } cases[] = {
      {{{"TARVEX_CONFIG_HOME", "/nowhere/cfg"}, {"TARVEX_HOME", other.path()}}, "/nowhere/cfg"},
      {{{"HOME", home.path()}}, home / ".corvelle"},
      {{{"TARVEX_HOME", other.path()}, {"HOME", home.path()}}, other / ".tarvex"},
      {{{"TARVEX_HOME", ""}, {"CORVELLE_HOME", other.path()}}, other / ".tarvex"},
      {{{"CORVELLE_HOME", home.path()}}, home / ".corvelle"},
  };
  for (const auto& c : cases) {
    MapEnvironment env(c.vars);
    EXPECT_EQ(c.want, ConfigDir(env));
  }

  MapEnvironment env(Vars{{"TARVEX_CONFIG_HOME", "/c"}});
  EXPECT_EQ("/c/config.json", ConfigFilePath(env));
  EXPECT_EQ("/c/.cf", CFConfigDir(env));
  EXPECT_EQ("/c/.cf/config.json", CFConfigFilePath(env));
  EXPECT_EQ("/c/plugins", PluginRepoDir(env));
  EXPECT_EQ("/c/plugins/vaultry", PluginDir(env, "vaultry"));
}

TEST(PathsTest, EnvTakesTheFirstNonEmptyNameAndSetsAll) {
  MapEnvironment env(Vars{{"TARVEX_TRACE", ""}, {"CORVELLE_TRACE", "/tmp/t.log"}});
  EXPECT_EQ("/tmp/t.log", TraceEnv().Get(env));
  EXPECT_EQ("", ColorEnv().Get(env));
  // Asserted, since the two checks after it mean nothing if setting failed.
  ASSERT_TRUE(TraceEnv().Set(env, "true").ok());
  EXPECT_EQ("true", env.Get("TARVEX_TRACE"));
  EXPECT_EQ("true", env.Get("CORVELLE_TRACE"));
}

}  // namespace
}  // namespace vaultry::host
