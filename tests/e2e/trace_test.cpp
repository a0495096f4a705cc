// The trace of a command (TARVEX_TRACE naming a file): every exchange of the command is
// there, the token exchanges and the session renewal as well as the service call, with
// secrets masked, compressed bodies shown before compression, passwords of URLs masked
// and control characters from the network shown as escapes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_process.h"
#include "recording_server.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

using Json = nlohmann::json;

constexpr char kMasked[] = "[PRIVATE DATA HIDDEN]";
constexpr char kMaskedForm[] = "%5BPRIVATE+DATA+HIDDEN%5D";
constexpr char kUserPassword[] = "pw-Ann-7c1f";

std::string ReadTrace(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every byte a terminal would act on, other than line feed and tab.
bool HasRawControls(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the dump's own
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xe0) == 0x80)
      return true;
  }
  return false;
}

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.error(); }

  // Runs vaultry with `env` and the trace going to a file; returns the trace.
  std::string Traced(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                     ProcessResult* result = nullptr) {
    const std::string path = trace_dir_.path() + "/trace-" + std::to_string(++runs_) + ".log";
    env["TARVEX_TRACE"] = path;
    ProcessResult run = vaultry_(args, env);
    if (result != nullptr) *result = run;
    return ReadTrace(path);
  }

  // A token pair from the emulator's API-key grant.
  Json ApiKeyGrant() {
    httplib::Client client(emulator_.host(), emulator_.port());
    auto answer =
        client.Post("/identity/token",
                    httplib::Params{{"grant_type", "urn:zelvor:params:oauth:grant-type:apikey"},
                                    {"apikey", api_key_}});
    if (!answer || answer->status != 200) {
      ADD_FAILURE() << "API-key grant failed";
      return Json::object();
    }
    return Json::parse(answer->body);
  }

  const std::string api_key_ = ThrowAwayKey("e2e-trace-");
  EmulatorProcess emulator_{VAULTRY_EMULATOR_BIN,
                            {"--apikey", api_key_, "--user", std::string("ann:") + kUserPassword}};
  VaultryRun vaultry_;
  TempDir trace_dir_;
  int runs_ = 0;
};

TEST_F(TraceTest, ApiKeyExchangeIsTracedWithItsSecretsMasked) {
  ProcessResult result;
  const std::string trace = Traced({"secret-groups", "--output", "json"},
                                   {{"VAULTRY_URL", emulator_.url()},
                                    {"VAULTRY_AUTH_TYPE", "iam"},
                                    {"VAULTRY_APIKEY", api_key_},
                                    {"VAULTRY_AUTH_URL", emulator_.url()}},
                                   &result);
  ASSERT_EQ(0, result.status) << result.err;
  const size_t exchange = trace.find("POST /identity/token HTTP/1.1\r\n");
  const size_t call = trace.find("GET /api/v1/secret_groups HTTP/1.1\r\n");
  ASSERT_NE(std::string::npos, exchange) << trace;
  ASSERT_NE(std::string::npos, call) << trace;
  EXPECT_LT(exchange, call);
  EXPECT_TRUE(Contains(trace, std::string("apikey=") + kMaskedForm)) << trace;
  EXPECT_TRUE(Contains(trace, std::string("\"access_token\":\"") + kMasked)) << trace;
  EXPECT_TRUE(Contains(trace, std::string("Authorization: ") + kMasked)) << trace;
  EXPECT_FALSE(Contains(trace, api_key_)) << trace;
  EXPECT_FALSE(Contains(trace, "eyJ")) << "a token in the trace:\n" << trace;
}

TEST_F(TraceTest, DunmereExchangeIsTracedWithItsSecretsMasked) {
  ProcessResult result;
  const std::string trace = Traced({"secret-groups", "--output", "json"},
                                   {{"VAULTRY_URL", emulator_.url()},
                                    {"VAULTRY_AUTH_TYPE", "dunmere"},
                                    {"VAULTRY_USERNAME", "ann"},
                                    {"VAULTRY_PASSWORD", kUserPassword},
                                    {"VAULTRY_AUTH_URL", emulator_.url()}},
                                   &result);
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_TRUE(Contains(trace, "POST /v1/authorize HTTP/1.1\r\n")) << trace;
  EXPECT_TRUE(Contains(trace, std::string("\"password\":\"") + kMasked)) << trace;
  EXPECT_TRUE(Contains(trace, std::string("\"token\":\"") + kMasked)) << trace;
  EXPECT_FALSE(Contains(trace, kUserPassword)) << trace;
  EXPECT_FALSE(Contains(trace, "eyJ")) << "a token in the trace:\n" << trace;
}

TEST_F(TraceTest, HostSessionRenewalIsTracedWithItsTokensMasked) {
  const Json tokens = ApiKeyGrant();
  const std::string refresh = tokens.value("refresh_token", "");
  ASSERT_FALSE(refresh.empty());
  // The emulator's tokens are JWTs, which the other tests look for by their first bytes.
  ASSERT_EQ(0u, tokens.value("access_token", "").rfind("eyJ", 0));
  // A token whose claims do not decode counts as long expired.
  const std::string expired = "not-a-jwt";
  std::ofstream(vaultry_.config_home() + "/config.json") << Json({{"IAMEndpoint", emulator_.url()},
                                                                  {"IAMRefreshToken", refresh},
                                                                  {"IAMToken", "Bearer " + expired},
                                                                  {"Region", "eu-de"}})
                                                                .dump();
  ProcessResult result;
  const std::string trace =
      Traced({"secret-groups", "--output", "json"},
             {{"VAULTRY_URL", emulator_.url()}, {"IAM_ENDPOINT", emulator_.url()}}, &result);
  ASSERT_EQ(0, result.status) << result.err;
  EXPECT_TRUE(Contains(trace, "POST /identity/token HTTP/1.1\r\n")) << trace;
  EXPECT_TRUE(Contains(trace, std::string("refresh_token=") + kMaskedForm)) << trace;
  EXPECT_TRUE(Contains(trace, std::string("\"refresh_token\":\"") + kMasked)) << trace;
  EXPECT_FALSE(Contains(trace, refresh)) << trace;
  const Json stored = Json::parse(ReadTrace(vaultry_.config_home() + "/config.json"));
  const std::string renewed = stored.value("IAMToken", "");
  ASSERT_GT(renewed.size(), 7u);
  EXPECT_FALSE(Contains(trace, renewed.substr(7))) << trace;
  EXPECT_FALSE(Contains(trace, stored.value("IAMRefreshToken", "?"))) << trace;
}

TEST_F(TraceTest, CompressedBodyIsTracedBeforeCompressionAndMasked) {
  ProcessResult result;
  const std::string trace =
      Traced({"secret-create", "--secret-type", "arbitrary", "--output", "json", "--resources",
              R"([{"name":"n","payload":"TOPSECRET"}])"},
             {{"VAULTRY_URL", emulator_.url()},
              {"VAULTRY_AUTH_TYPE", "iam"},
              {"VAULTRY_APIKEY", api_key_},
              {"VAULTRY_AUTH_URL", emulator_.url()},
              {"VAULTRY_ENABLE_GZIP", "true"}},
             &result);
  ASSERT_EQ(0, result.status) << result.err;
  const size_t request = trace.find("POST /api/v1/secrets/arbitrary HTTP/1.1\r\n");
  ASSERT_NE(std::string::npos, request) << trace;
  const std::string sent = trace.substr(request, trace.find("Response:", request) - request);
  EXPECT_TRUE(Contains(sent, "Content-Encoding: gzip\r\n")) << sent;
  EXPECT_TRUE(Contains(sent, std::string("\"payload\":\"") + kMasked + "\"")) << sent;
  EXPECT_TRUE(Contains(sent, "\n[body sent gzip-compressed, ")) << sent;
  EXPECT_TRUE(Contains(sent, " bytes; shown decompressed]\n")) << sent;
  EXPECT_FALSE(Contains(trace, "TOPSECRET")) << trace;
  EXPECT_FALSE(HasRawControls(trace)) << trace;
}

TEST(TraceRuns, ControlCharactersOfAnAnswerAreEscapedInTheTrace) {
  RecordingServer server;
  server.Reset({500, "text/plain",
                "\x1b]0;PWNED\a\x1b[2J\x1b[1A\rFAKE-OK \xc2\x9b"
                "1m\x7f"});
  VaultryRun vaultry;
  TempDir dir;
  const std::string path = dir.path() + "/trace.log";
  ProcessResult result = vaultry({"secret-groups"}, {{"VAULTRY_URL", server.url()},
                                                     {"VAULTRY_AUTH_TYPE", "bearerToken"},
                                                     {"VAULTRY_BEARER_TOKEN", "tok"},
                                                     {"TARVEX_TRACE", path}});
  EXPECT_EQ(1, result.status);
  const std::string trace = ReadTrace(path);
  EXPECT_TRUE(
      Contains(trace, "\\u001b]0;PWNED\\u0007\\u001b[2J\\u001b[1A\\rFAKE-OK \\u009b1m\\u007f"))
      << trace;
  EXPECT_FALSE(HasRawControls(trace)) << trace;
}

TEST(TraceRuns, PasswordOfTheServiceURLIsMaskedInFailuresAndTrace) {
  // Nothing listens on port 1: the request fails, is retried once, and the failure names
  // the URL.
  VaultryRun vaultry;
  TempDir dir;
  const std::string path = dir.path() + "/trace.log";
  ProcessResult result =
      vaultry({"secret-groups"}, {{"VAULTRY_URL", "http://alice:S3cretPass@127.0.0.1:1"},
                                  {"VAULTRY_AUTH_TYPE", "bearerToken"},
                                  {"VAULTRY_BEARER_TOKEN", "tok"},
                                  {"VAULTRY_ENABLE_RETRIES", "true"},
                                  {"VAULTRY_MAX_RETRIES", "1"},
                                  {"TARVEX_TRACE", path}});
  EXPECT_EQ(1, result.status);
  EXPECT_TRUE(Contains(result.err, "\"http://alice:xxxxx@127.0.0.1:1/api/v1/secret_groups\""))
      << result.err;
  EXPECT_FALSE(Contains(result.err, "S3cretPass")) << result.err;
  const std::string trace = ReadTrace(path);
  EXPECT_TRUE(Contains(trace, "[DEBUG] GET http://alice:xxxxx@127.0.0.1:1/api/v1/secret_groups"))
      << trace;
  EXPECT_FALSE(Contains(trace, "S3cretPass")) << trace;
}

}  // namespace
}  // namespace vaultry::e2e
