// The fixture of the plug-in context's tests and of the plug-in configuration's: a host
// configuration directory of the test's own, named by the environment the context reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/exit.h"
#include "base/writer.h"
#include "host/env.h"
#include "host/paths.h"
#include "host/plugin_context.h"
#include "host/test_support.h"

namespace vaultry::host::testing {

class PluginContextTest : public ::testing::Test {
 protected:
  PluginContextTest()
      : env_(std::make_shared<MapEnvironment>(Vars{{"TARVEX_CONFIG_HOME", dir_.path()}})) {}

  std::unique_ptr<PluginContext> context() { return InitPluginContext("vaultry", env_, err_); }
  std::string HostFile() const { return ConfigFilePath(*env_); }

  // The context's first question ends the process with status 2 and reports why.
  void ExpectConfigurationErrorExit(PluginContext& ctx) {
    ExitRecorder recorder;
    try {
      ctx.Locale();
      ADD_FAILURE() << "no exit";
    } catch (const ExitCalled& exit) {
      EXPECT_EQ(2, exit.status);
    }
    EXPECT_EQ(0u, err_.str().find("configuration error: "));
  }

  TempDir dir_;
  std::shared_ptr<MapEnvironment> env_;
  StringWriter err_;
};

}  // namespace vaultry::host::testing
