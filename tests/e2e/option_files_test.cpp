// Option values read from files ("@FILE"): a file that never ends or is too large is
// refused with a failure that names it, before anything is sent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "recording_server.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

TEST(OptionFiles, EndlessAndTooLargeFilesAreRefused) {
  TempDir dir;
  const std::string large = dir.path() + "/large.json";
  {
    // Valid JSON of 16 MiB and one byte: a list of blanks.
    std::ofstream file(large);
    file << '[' << std::string((size_t{16} << 20) - 1, ' ') << ']';
  }
  const std::string fits = dir.path() + "/fits.json";
  std::ofstream(fits) << R"([{"name":"from-file"}])";

  struct Case {
    std::string path;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"/dev/zero", 1,
       "FAILED\nError reading file '/dev/zero':\n"
       "read /dev/zero: the file is larger than 16 MiB\n\n"},
      {large, 1,
       "FAILED\nError reading file '" + large + "':\nread " + large +
           ": the file is larger than 16 MiB\n\n"},
      {fits, 0, ""},
  };
  RecordingServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    server.Reset({201, "application/json", R"({"resources":[{"id":"g1","name":"from-file"}]})"});
    const ProcessResult r =
        VaultryRun()({"secret-group-create", "--resources", "@" + c.path, "--output", "json"},
                     {{"VAULTRY_URL", server.url()},
                      {"VAULTRY_AUTH_TYPE", "bearerToken"},
                      {"VAULTRY_BEARER_TOKEN", "tok-e2e"}});
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.err, r.err);
    EXPECT_EQ(c.status == 0 ? 1u : 0u, server.requests().size());
  }
}

}  // namespace
}  // namespace vaultry::e2e
