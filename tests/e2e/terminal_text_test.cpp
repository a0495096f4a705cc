// Text from the network on its way to the terminal: an answer must not be able to steer
// the terminal (set its title, clear the screen, move the cursor back over "FAILED",
// reverse a line), whether it arrives as a raw error body, a token service's error, a
// table cell or a JSON or YAML text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "recording_server.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

// Sets the window title, clears the screen, moves up a line and back to its start, and
// writes over what was there.
const std::string kHostileText = "\x1b]0;PWNED\x07\x1b[2J\x1b[1A\rFAKE-OK";
// The same text as it must be shown.
const std::string kHostileTextShown = "\\u001b]0;PWNED\\u0007\\u001b[2J\\u001b[1A\\rFAKE-OK";

const std::string kRawBodyFailure =
    "FAILED\nError processing the response received, most likely an error response:\n";

std::map<std::string, std::string> ServiceWithBearerToken(const RecordingServer& server) {
  return {{"VAULTRY_URL", server.url()},
          {"VAULTRY_AUTH_TYPE", "bearerToken"},
          {"VAULTRY_BEARER_TOKEN", "tok-e2e"}};
}

TEST(TerminalText, RawErrorBodiesShowTheirControlsAndAreCutAt64KiB) {
  struct Case {
    const char* what;
    std::string body;
    std::string cause;  // as printed after the message
  };
  const std::string long_text(70000, 'x');
  // A character of two bytes straddles the cut: the whole character is left out.
  const std::string straddling = std::string(65535, 'y') + "\xc3\xa9" + std::string(99, 'z');
  const Case cases[] = {
      {"escape sequences",
       kHostileText + "\tand\nC1\xc2\x9b"
                      "2J\x7f",
       kHostileTextShown + "\tand\nC1\\u009b2J\\u007f"},
      {"a long page", long_text, std::string(65536, 'x') + "\n(4464 more bytes not shown)"},
      {"a character across the cut", straddling,
       std::string(65535, 'y') + "\n(101 more bytes not shown)"},
  };
  RecordingServer server;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    server.Reset({502, "text/plain", c.body});
    const ProcessResult r =
        VaultryRun()({"secret-groups", "--output", "json"}, ServiceWithBearerToken(server));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(kRawBodyFailure + c.cause + "\n\n", r.err);
  }
}

TEST(TerminalText, TokenServiceErrorsShowTheirControls) {
  RecordingServer token_service;
  token_service.Reset({400, "text/plain", kHostileText});
  RecordingServer service;
  const ProcessResult r =
      VaultryRun()({"secret-groups"}, {{"VAULTRY_URL", service.url()},
                                       {"VAULTRY_AUTH_TYPE", "iam"},
                                       {"VAULTRY_AUTH_URL", token_service.url()},
                                       {"VAULTRY_APIKEY", "key-e2e"}});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(1u, token_service.requests().size());
  EXPECT_TRUE(service.requests().empty());
  EXPECT_NE(std::string::npos, r.err.find(kHostileTextShown)) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find('\x1b')) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find('\r')) << r.err;
}

// A name that a right-to-left override would display as "exe.jpg", followed by a screen
// clear and a CSI: a table shows every control as an escape, JSON and YAML write the
// terminal controls as their own escapes and keep the override, which is data to them.
TEST(TerminalText, AnswerTextsInTablesJSONAndYAML) {
  RecordingServer server;
  server.Reset({200, "application/json",
                R"({"metadata":{"collection_type":"application/vnd.vaultry.secret-group+json",)"
                R"("collection_total":1},"resources":[{"name":"\u202egpj.exe\u001b[2J\u009b"}]})"});
  const struct {
    const char* format;
    std::string out;
  } cases[] = {
      {"table", "...\nname   \n\\u202egpj.exe\\u001b[2J\\u009b   \n"},
      {"json", "[\n  \"\xe2\x80\xaegpj.exe\\u001b[2J\\u009b\"\n]\n"},
      {"yaml", "- \"\xe2\x80\xaegpj.exe\\x1B[2J\\u009B\"\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const ProcessResult r =
        VaultryRun()({"secret-groups", "--output", c.format, "-j", "resources[*].name"},
                     ServiceWithBearerToken(server));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ("", r.err);
  }
}

}  // namespace
}  // namespace vaultry::e2e
