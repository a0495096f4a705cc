// The host session as the plug-in's credentials. Without VAULTRY_* credentials the
// plug-in takes the access token from the host's config.json in TARVEX_CONFIG_HOME,
// renews it at IAM_ENDPOINT + "/identity/token" when fewer than 30 seconds of it are
// left, and writes the renewed tokens back into that file. The emulator plays both the
// service (VAULTRY_URL) and the token service, and accepts only access tokens it issued
// itself; its access log shows which requests reached it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator_process.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

using Json = nlohmann::json;
using RequestList = std::vector<std::string>;

constexpr char kApiKeyGrant[] = "urn:zelvor:params:oauth:grant-type:apikey";
// The credentials failure: the FAILED marker, the credentials message (whose link to the
// configuration documentation is the packager's), then the cause and an empty line.
constexpr char kCredentialsFailureStart[] =
    "FAILED\n"
    "Could not authenticate the plugin.\n"
    "You must either log in with 'tarvex login', export credentials as environment variables, "
    "or store them in a credentials file.\n"
    "For more information, see ";
std::string CredentialsFailureEnd(const std::string& cause) {
  return ".\nError:\n" + cause + "\n\n";
}
// The causes: no source of credentials at all, or an external configuration for the
// service (here only its URL) whose default authenticator lacks its API key.
constexpr char kNoCredentials[] = "No credentials provided.";
constexpr char kNoApiKey[] = "The ApiKey property is required but was not specified.";
// The lock file that serialises renewals, beside the host file.
constexpr char kLockFile[] = "vaultry-session.lock";
// A token service address where nothing listens.
constexpr char kDeadEndpoint[] = "http://127.0.0.1:1";

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Unpadded base64 with the URL-safe alphabet, as JWTs use it.
std::string Base64Url(const std::string& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  uint32_t buffer = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    buffer = (buffer << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      text += kAlphabet[(buffer >> bits) & 63];
    }
  }
  if (bits > 0) text += kAlphabet[(buffer << (6 - bits)) & 63];
  return text;
}

// A JWT whose payload expires at Unix second `exp`. No one signed it, so the emulator
// refuses it as a credential; only its claims matter to the plug-in.
std::string UnsignedJWT(int64_t exp) {
  const Json claims = {{"sub", "host-user"}, {"iat", exp - 3600}, {"exp", exp}};
  return Base64Url(R"({"alg":"HS256","typ":"JWT"})") + "." + Base64Url(claims.dump()) + "." +
         Base64Url("no signature");
}

// The host file as the host leaves it after a login, with a key only the host knows.
Json HostFile(const std::string& iam_token, const std::string& refresh_token,
              const std::string& iam_endpoint) {
  return {{"APIEndpoint", "https://cloud.example.test"},
          {"HostExtension", {{"kept", Json::array({1, "two", nullptr})}}},
          {"IAMEndpoint", iam_endpoint},
          {"IAMRefreshToken", refresh_token},
          {"IAMToken", iam_token},
          {"Region", "eu-de"},
          {"SDKVersion", "0.5.0"}};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(0, chmod(path.c_str(), mode)) << path;
}

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(0, stat(path.c_str(), &info)) << path;
  return info.st_mode & 07777;
}

// The names of the regular files in `dir`, sorted.
std::vector<std::string> RegularFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class HostSessionTest : public ::testing::Test {
 protected:
  struct Tokens {
    std::string access, refresh;
  };

  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.error(); }

  // A token pair from the API-key grant of `emulator`, by default the test's emulator.
  Tokens ApiKeyGrant() { return ApiKeyGrant(emulator_); }
  Tokens ApiKeyGrant(const EmulatorProcess& emulator) {
    httplib::Client client(emulator.host(), emulator.port());
    auto answer = client.Post("/identity/token",
                              httplib::Params{{"grant_type", kApiKeyGrant}, {"apikey", api_key_}});
    if (!answer || answer->status != 200) {
      ADD_FAILURE() << "API-key grant failed: " << (answer ? answer->body : "no answer");
      return {};
    }
    const Json body = Json::parse(answer->body);
    return {body.at("access_token").get<std::string>(),
            body.at("refresh_token").get<std::string>()};
  }

  // The status of a refresh grant with `refresh_token`, which the grant uses up.
  int RefreshStatus(const std::string& refresh_token) {
    httplib::Client client(emulator_.host(), emulator_.port());
    auto answer = client.Post("/identity/token", httplib::Params{{"grant_type", "refresh_token"},
                                                                 {"refresh_token", refresh_token}});
    return answer ? answer->status : 0;
  }

  // The status of a service call made with `access_token`.
  int ServiceStatus(const std::string& access_token) {
    httplib::Client client(emulator_.host(), emulator_.port());
    auto answer =
        client.Get("/api/v1/secret_groups", {{"Authorization", "Bearer " + access_token}});
    return answer ? answer->status : 0;
  }

  void ControlFaults(const std::string& method, const Json& rule = nullptr) {
    httplib::Client client(emulator_.host(), emulator_.port());
    auto answer = method == "POST"
                      ? client.Post("/_emulator/faults", rule.dump(), "application/json")
                      : client.Delete("/_emulator/faults");
    ASSERT_TRUE(answer && answer->status / 100 == 2) << method << " /_emulator/faults";
  }

  RequestList RequestsSince(size_t mark) const {
    RequestList all = emulator_.Requests();
    return RequestList(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())),
                       all.end());
  }

  // Lists the secret groups with the host session. The service URL comes from the
  // external configuration unless `service_url` is false, the token service from
  // IAM_ENDPOINT when `iam_endpoint` is true.
  ProcessResult ListGroups(const VaultryRun& vaultry, bool iam_endpoint, bool service_url = true) {
    std::map<std::string, std::string> env;
    if (service_url) env["VAULTRY_URL"] = emulator_.url();
    if (iam_endpoint) env["IAM_ENDPOINT"] = emulator_.url();
    return vaultry({"secret-groups", "--output", "json"}, env);
  }

  const std::string api_key_ = ThrowAwayKey("e2e-host-");
  EmulatorProcess emulator_{VAULTRY_EMULATOR_BIN, {"--apikey", api_key_}};
};

TEST_F(HostSessionTest, FreshTokenIsUsedAsItIs) {
  const Tokens tokens = ApiKeyGrant();
  VaultryRun vaultry;
  const std::string file = vaultry.config_home() + "/config.json";
  const std::string content =
      HostFile("Bearer " + tokens.access, tokens.refresh, emulator_.url()).dump(2);
  WriteFile(file, content, 0600);
  const size_t mark = emulator_.Requests().size();

  const ProcessResult result = ListGroups(vaultry, true);
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ("", result.err);
  const Json answer = Json::parse(result.out, nullptr, false);
  ASSERT_FALSE(answer.is_discarded()) << result.out;
  EXPECT_EQ(0, answer.at("metadata").at("collection_total").get<int64_t>());
  EXPECT_EQ(RequestList{"GET /api/v1/secret_groups 200"}, RequestsSince(mark));
  EXPECT_EQ(content, ReadFile(file));
}

TEST_F(HostSessionTest, TokenAboutToExpireIsRenewedAndWrittenBack) {
  const struct {
    const char* name;
    int64_t expires_in;  // seconds from now
  } cases[] = {
      {"expires in 10 s", 10},
      {"expired an hour ago", -3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tokens granted = ApiKeyGrant();
    VaultryRun vaultry;
    const std::string file = vaultry.config_home() + "/config.json";
    const std::string old_token = "Bearer " + UnsignedJWT(NowSeconds() + c.expires_in);
    const Json before = HostFile(old_token, granted.refresh, kDeadEndpoint);
    WriteFile(file, before.dump(2), 0640);
    // A second name for the file as it is now: rewriting the file in place would change
    // what this name shows, replacing it leaves this name with the old content.
    TempDir witness_dir;
    const std::string witness = witness_dir.path() + "/config.json";
    ASSERT_EQ(0, link(file.c_str(), witness.c_str()));
    const size_t mark = emulator_.Requests().size();

    const ProcessResult result = ListGroups(vaultry, true);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    // Renewed at IAM_ENDPOINT (the file's IAMEndpoint leads nowhere); the call then
    // succeeds, so it carried the new token: the emulator never issued the old one.
    EXPECT_EQ((RequestList{"POST /identity/token 200", "GET /api/v1/secret_groups 200"}),
              RequestsSince(mark));

    // The file holds the new pair, and every other key as it was.
    const Json after = Json::parse(ReadFile(file), nullptr, false);
    ASSERT_TRUE(after.is_object()) << ReadFile(file);
    const std::string new_token = after.value("IAMToken", "");
    const std::string new_refresh = after.value("IAMRefreshToken", "");
    Json expected = before;
    expected["IAMToken"] = new_token;
    expected["IAMRefreshToken"] = new_refresh;
    EXPECT_EQ(expected, after);
    ASSERT_EQ(0u, new_token.rfind("Bearer ", 0)) << new_token;
    EXPECT_NE(old_token, new_token);
    EXPECT_EQ(200, ServiceStatus(new_token.substr(7)));
    EXPECT_EQ(200, RefreshStatus(new_refresh));
    EXPECT_EQ(400, RefreshStatus(granted.refresh));  // used up by the renewal

    // Replaced atomically: a new file under the old name, with the old file's mode, and
    // no temporary file left beside it; only the renewal's lock file, owner-only and empty.
    EXPECT_EQ(before.dump(2), ReadFile(witness));
    EXPECT_EQ(0640u, ModeOf(file));
    EXPECT_EQ((std::vector<std::string>{"config.json", kLockFile}),
              RegularFiles(vaultry.config_home()));
    EXPECT_EQ(0600u, ModeOf(vaultry.config_home() + "/" + kLockFile));
    EXPECT_EQ("", ReadFile(vaultry.config_home() + "/" + kLockFile));
  }
}

TEST_F(HostSessionTest, SessionThatCannotBeRenewedIsACredentialsFailure) {
  const struct {
    const char* name;
    bool known_refresh_token;  // issued by the token service, else made up
    bool token_service_fails;  // answers 500 once
    bool endpoint_known;       // IAM_ENDPOINT names the token service; else no endpoint at all
    RequestList requests;      // what reaches the emulator: never the service
  } cases[] = {
      {"refresh token unknown", false, false, true, {"POST /identity/token 400"}},
      {"token service failing", true, true, true, {"POST /identity/token 500"}},
      {"no token service endpoint", true, false, false, {}},
  };
  // Without any external configuration the cause is the missing credentials; with the
  // service URL configured (so that a stray service call would reach the emulator), it is
  // the configuration's own error.
  const struct {
    bool service_url;
    const char* cause;
  } configurations[] = {{false, kNoCredentials}, {true, kNoApiKey}};
  for (const auto& c : cases) {
    for (const auto& configuration : configurations) {
      SCOPED_TRACE(std::string(c.name) + (configuration.service_url ? ", with VAULTRY_URL" : ""));
      const std::string refresh_token = c.known_refresh_token ? ApiKeyGrant().refresh : "made-up";
      if (c.token_service_fails) {
        ControlFaults("POST", {{"kind", "status"}, {"status", 500}, {"path", "/identity/token"}});
      }
      VaultryRun vaultry;
      const std::string file = vaultry.config_home() + "/config.json";
      const std::string content = HostFile("Bearer " + UnsignedJWT(NowSeconds() - 60),
                                           refresh_token, c.endpoint_known ? kDeadEndpoint : "")
                                      .dump(2);
      WriteFile(file, content, 0600);
      const size_t mark = emulator_.Requests().size();

      const ProcessResult result = ListGroups(vaultry, c.endpoint_known, configuration.service_url);
      EXPECT_EQ(1, result.status);
      EXPECT_EQ("", result.out);
      EXPECT_EQ(0u, result.err.rfind(kCredentialsFailureStart, 0)) << result.err;
      const std::string end = CredentialsFailureEnd(configuration.cause);
      EXPECT_TRUE(result.err.size() >= end.size() &&
                  result.err.compare(result.err.size() - end.size(), end.size(), end) == 0)
          << result.err;
      EXPECT_EQ(c.requests, RequestsSince(mark));
      EXPECT_EQ(content, ReadFile(file));
      ControlFaults("DELETE");
    }
  }
}

// Scripts and CI jobs start many commands at once on one host session. The token service
// takes each refresh token once, so of runs renewing together all but one would be left
// without a session: the runs take turns, and those after the first find the session
// renewed and use it.
TEST_F(HostSessionTest, ParallelRunsOnOneSessionRenewItOncePerRound) {
  constexpr int kRuns = 20;
  constexpr int kRounds = 4;
  VaultryRun vaultry;
  const std::string file = vaultry.config_home() + "/config.json";
  std::string refresh_token = ApiKeyGrant().refresh;
  for (int round = 1; round <= kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The session as a login left it, its access token 20 seconds from expiry: inside the
    // renewal margin, and not one the emulator would take, so every call that succeeds
    // carried a renewed token.
    const Json before =
        HostFile("Bearer " + UnsignedJWT(NowSeconds() + 20), refresh_token, kDeadEndpoint);
    WriteFile(file, before.dump(2), 0600);
    const size_t mark = emulator_.Requests().size();

    std::vector<ProcessResult> results(kRuns);
    std::vector<std::thread> runs;
    for (int i = 0; i < kRuns; ++i) {
      runs.emplace_back([&, i] { results[static_cast<size_t>(i)] = ListGroups(vaultry, true); });
    }
    for (std::thread& run : runs) run.join();

    int succeeded = 0;
    for (const ProcessResult& result : results) {
      if (result.status == 0 && result.err.empty()) {
        ++succeeded;
      } else {
        ADD_FAILURE() << "status " << result.status << ": " << result.err;
      }
    }
    const RequestList requests = RequestsSince(mark);
    const auto count = [&](const std::string& line) {
      return std::count(requests.begin(), requests.end(), line);
    };
    EXPECT_EQ(kRuns, succeeded);
    EXPECT_EQ(1, count("POST /identity/token 200"));
    EXPECT_EQ(kRuns, count("GET /api/v1/secret_groups 200"));
    EXPECT_EQ(static_cast<size_t>(kRuns) + 1, requests.size());
    std::cout << "round " << round << ": " << succeeded << "/" << kRuns << " succeeded, "
              << count("POST /identity/token 200") << " renewal(s)\n";

    // The renewed pair is stored, with every other key as the host left it.
    const Json after = Json::parse(ReadFile(file), nullptr, false);
    ASSERT_TRUE(after.is_object()) << ReadFile(file);
    Json expected = before;
    expected["IAMToken"] = after.value("IAMToken", "");
    expected["IAMRefreshToken"] = after.value("IAMRefreshToken", "");
    EXPECT_EQ(expected, after);
    EXPECT_NE(refresh_token, after.value("IAMRefreshToken", ""));
    refresh_token = after.value("IAMRefreshToken", "");
  }
}

// A run whose renewal fails while the host's token can still be used sends the token it
// has and lets the service decide.
TEST_F(HostSessionTest, FailedRenewalSendsATokenThatHasNotExpiredYet) {
  // Tokens of this emulator are 20 seconds from expiry when issued: inside the margin.
  const EmulatorProcess short_lived{VAULTRY_EMULATOR_BIN,
                                    {"--apikey", api_key_, "--token-lifetime", "20"}};
  ASSERT_TRUE(short_lived.ok()) << short_lived.error();
  const Tokens granted = ApiKeyGrant(short_lived);
  VaultryRun vaultry;
  const std::string file = vaultry.config_home() + "/config.json";
  const std::string content = HostFile("Bearer " + granted.access, granted.refresh, "").dump(2);
  WriteFile(file, content, 0600);
  const size_t mark = short_lived.Requests().size();

  const ProcessResult result =
      vaultry({"secret-groups", "--output", "json"},
              {{"VAULTRY_URL", short_lived.url()}, {"IAM_ENDPOINT", kDeadEndpoint}});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ("", result.err);
  const std::vector<std::string> all = short_lived.Requests();
  EXPECT_EQ(RequestList{"GET /api/v1/secret_groups 200"},
            RequestList(all.begin() + mark, all.end()));
  EXPECT_EQ(content, ReadFile(file));
}

}  // namespace
}  // namespace vaultry::e2e
