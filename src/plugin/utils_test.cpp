/*
 * Checks the plugin helper's printed texts, exit statuses, quiet mode and file-valued options.
 * Every test gets a fresh fixture whose one UI is shared by the helper and the assertions, so
 * quiet mode set through the helper shows on the UI and lasts until that test ends. Where a call
 * must end the process, the fixture catches the exit as an exception and hands back the status,
 * after which the error text can be compared.
 */
#include "plugin/utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/exit.h"
#include "host/env.h"

namespace vaultry::plugin {
namespace {

// A Utils over string streams; colour is off and the translate functions are the
// identity, so the texts are the message IDs and the English host-SDK words.
struct PluginUtils : ::testing::Test {
  StringReader in;
  StringWriter out, err;
  // Members are built in declaration order and destroyed in reverse. The UI needs the streams and
  // the helper needs the UI, so none may move above what it is built from.
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out, err);
  Utils utils{*ui};

  // Runs `f`, which must end the process, and returns the exit status.
  template <typename F>
  int ExitStatusOf(F f) {
    // Must be in place before `f` runs, so that the exit arrives below as ExitCalled.
    ExitRecorder recorder;
    try {
      f();
    } catch (const ExitCalled& e) {
      return e.status;
    }
    // ADD_FAILURE does not leave the function, so a status is still due; -1 cannot match the
    // expected 1.
    ADD_FAILURE() << "did not exit";
    return -1;
  }
};

TEST_F(PluginUtils, HandleErrorWithoutErrorDoesNothing) {
  ExitRecorder recorder;
  utils.HandleError(Error(), "message");
  EXPECT_EQ("", err.str());
  EXPECT_EQ("", out.str());
}

TEST_F(PluginUtils, HandleErrorPrintsFailureBlockLiterallyAndExitsWithOne) {
  // Both texts hold percent signs, which would come out changed if either were used as a format
  // string.
  EXPECT_EQ(1, ExitStatusOf([&] { utils.HandleError(Error("100%d done %s"), "Error 50%"); }));
  EXPECT_EQ("FAILED\nError 50%:\n100%d done %s\n\n", err.str());
  EXPECT_EQ("", out.str());
}

TEST_F(PluginUtils, HandleErrorInQuietModeKeepsOnlyMessageAndCause) {
  utils.InitializeLogger(true);
  EXPECT_EQ(1, ExitStatusOf([&] { utils.HandleError(Error("cause"), "message"); }));
  EXPECT_EQ("message:\ncause\n", err.str());
}

TEST_F(PluginUtils, MachineReadableFormats) {
  const std::pair<const char*, bool> cases[] = {
      {"table", true}, {"", true},      {"xml", true},   {"jsonx", true},
      {"json", false}, {"JSON", false}, {"Yaml", false}, {"yaml", false},
  };
  for (const auto& [format, human] : cases) {
    // Assigning through the returned reference sets the format that the next call reads.
    utils.ExposeOutputFormatVar() = format;
    EXPECT_EQ(human, utils.OutputIsNotMachineReadable()) << format;
  }
}

TEST_F(PluginUtils, ProgressLineAndOkOnlyForHumansAndNotWhenQuiet) {
  utils.OutputFormat = "table";
  utils.ConfirmRunningCommand();
  utils.Ok();
  EXPECT_EQ("...\nOK\n", out.str());

  out.clear();
  utils.OutputFormat = "json";
  utils.ConfirmRunningCommand();
  utils.Ok();
  EXPECT_EQ("", out.str());

  // Human-readable again, so quiet mode is the only reason left for the silence below.
  utils.OutputFormat = "table";
  utils.InitializeLogger(true);
  utils.ConfirmRunningCommand();
  utils.Ok();
  utils.Say("said");
  EXPECT_EQ("", out.str());
}

TEST_F(PluginUtils, InitializeLoggerRunsTraceSwitchAfterQuietMode) {
  // Building a context reads nothing, so an empty environment is enough here.
  auto context = host::InitPluginContext("vaultry", std::make_shared<host::MapEnvironment>());
  utils.SetContext(context.get());
  // These start values differ from the expected ones, so a switch that never runs fails the test.
  bool quietSeen = false;
  PluginContext* contextSeen = nullptr;
  utils.SetTraceLogSwitch([&](PluginContext* c, terminal::UI& u) {
    quietSeen = u.Quiet();
    contextSeen = c;
  });
  utils.InitializeLogger(true);
  EXPECT_TRUE(quietSeen);
  EXPECT_EQ(context.get(), contextSeen);

  utils.InitializeLogger(false);  // nothing turns quiet mode off again
  EXPECT_TRUE(ui->Quiet());
}

TEST_F(PluginUtils, JsonOptionValuesFromFiles) {
  auto dir = std::filesystem::temp_directory_path() / ("vaultry-utils-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The temporary stream closes at the end of the statement, so the content is on disk before it
  // is read.
  std::ofstream(dir / "res.json") << "[1]";
  std::ofstream(dir / "@at.json") << "{}";
  std::filesystem::current_path(dir);

  EXPECT_EQ("[1]", utils.GetJsonStringAsBytes("@res.json"));
  // One "@" is taken off and the rest names the file, so this opens "@at.json".
  EXPECT_EQ("{}", utils.GetJsonStringAsBytes("@@at.json"));
  EXPECT_EQ("res.json", utils.GetJsonStringAsBytes("res.json"));
  EXPECT_EQ("", utils.GetJsonStringAsBytes(""));

  EXPECT_EQ(1, ExitStatusOf([&] { utils.GetJsonStringAsBytes("@"); }));
  // Position 0 makes this a prefix check; the system's own reason after "open : " is not compared.
  EXPECT_EQ(0u, err.str().find("FAILED\nfile-reading-error:\nopen : "));
  err.clear();
  EXPECT_EQ(1, ExitStatusOf([&] { utils.GetJsonStringAsBytes("@missing.json"); }));
  EXPECT_EQ(0u, err.str().find("FAILED\nfile-reading-error:\nopen missing.json: "));

  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vaultry::plugin
