// A result that cannot be written is no success: with standard output on a full disk
// (/dev/full) every kind of output ends with status 1 and says why on standard error. A
// reader that went away is no failure: a closed pipe stays quiet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "recording_server.h"
#include "subprocess.h"

namespace vaultry::e2e {
namespace {

const std::string kOutputFailure =
    "FAILED\nError writing the output:\nwrite standard output: No space left on device\n\n";

// A run whose standard output is `out_fd`; its standard input is empty.
struct OutputRun {
  int status = -1;  // 128 + signal number when killed by a signal
  std::string err;
};

// Runs `program` with `args` and exactly `env`, standard output on `out_fd`. SIGPIPE
// keeps the disposition this process has (the test runner ignores it) unless
// `default_sigpipe`.
OutputRun RunWithOutputTo(int out_fd, const std::string& program,
                          const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env,
                          bool default_sigpipe = false) {
  OutputRun run;
  int err_pipe[2];
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return run;
  const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (default_sigpipe) sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  CStrings argv(ArgumentList(program, args));
  CStrings envp(EnvironmentList(env));

  pid_t pid = 0;
  const int rc =
      posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(null_fd);
  close(err_pipe[1]);
  if (rc == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) {
      run.err.append(buffer, static_cast<size_t>(n));
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  }
  close(err_pipe[0]);
  return run;
}

class OutputErrors : public testing::Test {
 protected:
  OutputErrors() {
    server_.Reset({200, "application/json",
                   R"({"metadata":{"collection_type":"application/vnd.vaultry.secret-group+json",)"
                   R"("collection_total":1},"resources":[{"id":"g1","name":"one"}]})"});
  }
  ~OutputErrors() override { close(full_); }

  OutputRun Vaultry(int out_fd, const std::vector<std::string>& args,
                    bool default_sigpipe = false) {
    return RunWithOutputTo(out_fd, VAULTRY_BIN, args,
                           {{"HOME", home_.path()},
                            {"TARVEX_CONFIG_HOME", config_.path()},
                            {"LANG", "en_US.UTF-8"},
                            {"VAULTRY_URL", server_.url()},
                            {"VAULTRY_AUTH_TYPE", "bearerToken"},
                            {"VAULTRY_BEARER_TOKEN", "tok-e2e"}},
                           default_sigpipe);
  }

  RecordingServer server_;
  TempDir home_;
  TempDir config_;
  int full_ = open("/dev/full", O_WRONLY | O_CLOEXEC);
};

TEST_F(OutputErrors, AFullDiskEndsWithStatusOneAndTheCause) {
  ASSERT_GE(full_, 0);
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"secret-groups"}, kOutputFailure},
      {{"secret-groups", "--output", "json"}, kOutputFailure},
      {{"secret-groups", "--output", "yaml"}, kOutputFailure},
      {{"secret-groups", "--output", "json", "-q"},
       "Error writing the output:\nwrite standard output: No space left on device\n"},
      {{"SendMetadata"}, kOutputFailure},
      {{"--help"}, kOutputFailure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args.back() : ""));
    const OutputRun run = Vaultry(full_, c.args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(c.err, run.err);
  }
}

TEST_F(OutputErrors, RenderOnAFullDiskEndsWithStatusOne) {
  ASSERT_GE(full_, 0);
  TempDir dir;
  const std::string document = dir.path() + "/doc.json";
  std::FILE* file = std::fopen(document.c_str(), "w");
  ASSERT_NE(nullptr, file);
  std::fputs(R"({"resources": [{"name": "a"}]})", file);
  std::fclose(file);
  for (const char* format : {"json", "yaml", "table"}) {
    SCOPED_TRACE(format);
    const OutputRun run = RunWithOutputTo(full_, VAULTRY_RENDER_BIN, {"-o", format, document},
                                          {{"LANG", "en_US.UTF-8"}, {"HOME", dir.path()}});
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(kOutputFailure, run.err);
  }
}

// A reader that closes the pipe early (| head) ends the run as before: quietly, through
// SIGPIPE, or with the status the run has when SIGPIPE is ignored.
TEST_F(OutputErrors, AClosedPipeStaysQuiet) {
  for (const bool default_sigpipe : {true, false}) {
    SCOPED_TRACE(default_sigpipe ? "SIGPIPE ends the process" : "SIGPIPE ignored");
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    close(fds[0]);
    const OutputRun run = Vaultry(fds[1], {"secret-groups", "--output", "json"}, default_sigpipe);
    close(fds[1]);
    EXPECT_EQ(default_sigpipe ? 128 + SIGPIPE : 0, run.status);
    EXPECT_EQ("", run.err);
  }
}

}  // namespace
}  // namespace vaultry::e2e
