// The transport under real conditions, through the vaultry binary: a service behind a
// private certificate authority (certificates made with openssl for each run) and
// answers whose body breaks off after a success status.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_process.h"
#include "http/raw_server.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

using Json = nlohmann::json;
using http::testing::RawServer;

constexpr char kProcessingFailure[] =
    "FAILED\nError processing the response received, most likely an error response:\n";
constexpr char kReadFailure[] = "An error occurred while reading the response body: ";

// The program's full path, found on the test's own PATH.
std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path == nullptr ? "/usr/bin" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

void Openssl(const std::vector<std::string>& args) {
  static const std::string program = FindProgram("openssl");
  const ProcessResult result = RunProcess(program, args, {});
  ASSERT_EQ(0, result.status) << "openssl " << args.front() << ": " << result.err;
}

// A certificate authority of this run, a server certificate it signed for 127.0.0.1 and
// localhost, one it signed for another host only, and the authority's certificate alone
// in a directory under its hashed name.
class PrivateCA {
 public:
  PrivateCA() {
    Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-keyout", Path("ca.key"), "-out", Path("ca.pem"), "-days", "1", "-subj",
             "/CN=vaultry test CA"});
    Sign("server", "subjectAltName=IP:127.0.0.1,DNS:localhost");
    Sign("wrong-host", "subjectAltName=DNS:wrong-host.example");
    std::filesystem::create_directory(HashedDir());
    std::filesystem::copy_file(Path("ca.pem"), HashedDir() + "/vaultry-test-ca.pem");
    Openssl({"rehash", HashedDir()});
  }

  std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }
  std::string HashedDir() const { return Path("hashed"); }

 private:
  // NAME.key and NAME.pem, a certificate with the extension `san` signed by the CA.
  void Sign(const std::string& name, const std::string& san) {
    std::ofstream(Path(name + ".ext")) << san << "\nbasicConstraints=CA:FALSE\n";
    Openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
             Path(name + ".key"), "-out", Path(name + ".csr"), "-subj", "/CN=" + name});
    Openssl({"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.pem"), "-CAkey",
             Path("ca.key"), "-set_serial", std::to_string(++serial_), "-days", "1", "-out",
             Path(name + ".pem"), "-extfile", Path(name + ".ext")});
  }

  TempDir dir_;
  int serial_ = 1;
};

class PrivateCATest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(emulator_.ok()) << emulator_.error();
    ASSERT_TRUE(wrong_host_.ok()) << wrong_host_.error();
  }

  // Lists the secret groups at `emulator`, exchanging the API key at its token service.
  ProcessResult ListGroups(const EmulatorProcess& emulator,
                           std::map<std::string, std::string> env) {
    env["VAULTRY_URL"] = emulator.url();
    env["VAULTRY_AUTH_URL"] = emulator.url();
    env["VAULTRY_APIKEY"] = api_key_;
    return vaultry_({"secret-groups", "--output", "json"}, env);
  }

  // A refresh token from the emulator's API-key grant, fetched trusting the CA.
  std::string RefreshToken() {
    httplib::SSLClient client(emulator_.host(), emulator_.port());
    client.set_ca_cert_path(ca_.Path("ca.pem").c_str());
    auto answer =
        client.Post("/identity/token",
                    httplib::Params{{"grant_type", "urn:zelvor:params:oauth:grant-type:apikey"},
                                    {"apikey", api_key_}});
    if (!answer || answer->status != 200) {
      ADD_FAILURE() << "API-key grant failed: " << (answer ? answer->body : "no answer");
      return "";
    }
    return Json::parse(answer->body).at("refresh_token").get<std::string>();
  }

  const PrivateCA ca_;
  const std::string api_key_ = ThrowAwayKey("e2e-ca-");
  EmulatorProcess emulator_{VAULTRY_EMULATOR_BIN,
                            {"--apikey", api_key_, "--tls-cert", ca_.Path("server.pem"),
                             "--tls-key", ca_.Path("server.key")}};
  EmulatorProcess wrong_host_{VAULTRY_EMULATOR_BIN,
                              {"--apikey", api_key_, "--tls-cert", ca_.Path("wrong-host.pem"),
                               "--tls-key", ca_.Path("wrong-host.key")}};
  VaultryRun vaultry_;
};

// The token exchange and the service call both verify the server with the CA named in
// the environment.
TEST_F(PrivateCATest, CATrustedThroughTheEnvironmentIsUsed) {
  const std::map<std::string, std::string> cases[] = {
      {{"SSL_CERT_FILE", ca_.Path("ca.pem")}},
      {{"SSL_CERT_DIR", ca_.HashedDir()}},
      {{"CURL_CA_BUNDLE", ca_.Path("ca.pem")}},
  };
  for (const auto& env : cases) {
    SCOPED_TRACE(env.begin()->first);
    const ProcessResult result = ListGroups(emulator_, env);
    EXPECT_EQ(0, result.status) << result.err;
    EXPECT_EQ("", result.err);
    EXPECT_TRUE(Json::parse(result.out, nullptr, false).contains("resources")) << result.out;
  }
  EXPECT_EQ((std::vector<std::string>{"POST /identity/token 200", "GET /api/v1/secret_groups 200",
                                      "POST /identity/token 200", "GET /api/v1/secret_groups 200",
                                      "POST /identity/token 200", "GET /api/v1/secret_groups 200"}),
            emulator_.Requests());
}

// Verification stays on: an authority nobody named is not trusted, and a certificate
// that the trusted CA signed for another host is refused. Nothing reaches the server.
TEST_F(PrivateCATest, UntrustedOrWrongHostIsRefused) {
  const struct {
    const char* name;
    bool wrong_host;
    std::map<std::string, std::string> env;
  } cases[] = {
      {"CA not named", false, {}},
      {"CA named, certificate for another host", true, {{"SSL_CERT_FILE", ca_.Path("ca.pem")}}},
      {"CA directory named, certificate for another host",
       true,
       {{"SSL_CERT_DIR", ca_.HashedDir()}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EmulatorProcess& emulator = c.wrong_host ? wrong_host_ : emulator_;
    const ProcessResult result = ListGroups(emulator, c.env);
    EXPECT_EQ(1, result.status);
    EXPECT_NE(std::string::npos, result.err.find("certificate")) << result.err;
    EXPECT_EQ(std::vector<std::string>{}, emulator.Requests());
  }
}

// The host session's renewal at IAM_ENDPOINT verifies the token service with the CA too.
TEST_F(PrivateCATest, HostSessionIsRenewedBehindThePrivateCA) {
  const std::string refresh_token = RefreshToken();
  // A stored token whose claims cannot be read counts as long expired: it is renewed.
  const Json host_file = {{"IAMToken", "Bearer unreadable"},
                          {"IAMRefreshToken", refresh_token},
                          {"IAMEndpoint", emulator_.url()}};
  std::ofstream(vaultry_.config_home() + "/config.json") << host_file.dump();
  const size_t mark = emulator_.Requests().size();
  const ProcessResult result =
      vaultry_({"secret-groups", "--output", "json"}, {{"VAULTRY_URL", emulator_.url()},
                                                       {"IAM_ENDPOINT", emulator_.url()},
                                                       {"SSL_CERT_FILE", ca_.Path("ca.pem")}});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ("", result.err);
  const std::vector<std::string> all = emulator_.Requests();
  EXPECT_EQ((std::vector<std::string>{"POST /identity/token 200", "GET /api/v1/secret_groups 200"}),
            std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()));
}

const std::string kCutOffHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";

// A success answer whose body breaks off is a failure to read the body, with the
// transport's own text (which names the request) as the cause.
TEST(BrokenBodyTest, BodyThatBreaksOffIsReportedAsAReadFailure) {
  VaultryRun vaultry;
  auto expect_read_failure = [&](const std::string& url, const ProcessResult& result) {
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("...\n", result.out);
    const std::string start = std::string(kProcessingFailure) + kReadFailure + "Get \"" + url +
                              "/api/v1/secret_groups\": ";
    EXPECT_EQ(0u, result.err.rfind(start, 0)) << result.err;
    EXPECT_GT(result.err.size(), start.size() + 2) << result.err;
    EXPECT_EQ("\n\n", result.err.substr(result.err.size() - 2));
  };
  const std::map<std::string, std::string> noauth = {{"VAULTRY_AUTH_TYPE", "noauth"}};
  auto run = [&](const std::string& url, std::map<std::string, std::string> env) {
    env["VAULTRY_URL"] = url;
    return vaultry({"secret-groups"}, env);
  };

  {
    SCOPED_TRACE("shorter than Content-Length (the emulator's truncate fault)");
    EmulatorProcess emulator(VAULTRY_EMULATOR_BIN, {"--auth", "none"});
    ASSERT_TRUE(emulator.ok()) << emulator.error();
    httplib::Client control(emulator.host(), emulator.port());
    auto added =
        control.Post("/_emulator/faults", R"({"kind":"truncate","path":"/api/v1/secret_groups"})",
                     "application/json");
    ASSERT_TRUE(added && added->status / 100 == 2);
    expect_read_failure(emulator.url(), run(emulator.url(), noauth));
  }
  const struct {
    const char* name;
    std::string reply;
    RawServer::End end;
  } cases[] = {
      {"chunked body ended early",
       kCutOffHead + "Transfer-Encoding: chunked\r\n\r\nd\r\n{\"resources\":\r\n",
       RawServer::kClose},
      {"reset mid-body",
       kCutOffHead + "Content-Length: 100\r\n\r\n{\"resources\":", RawServer::kReset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply, c.end);
    expect_read_failure(server.URL(), run(server.URL(), noauth));
  }
}

// A failure before any answer arrived stays the sending failure it is: the cause is the
// transport's text alone.
TEST(BrokenBodyTest, FailureBeforeAnyAnswerIsTheSendingFailure) {
  VaultryRun vaultry;
  for (RawServer::End end : {RawServer::kClose, RawServer::kReset}) {
    RawServer server("", end);
    const ProcessResult result = vaultry(
        {"secret-groups"}, {{"VAULTRY_URL", server.URL()}, {"VAULTRY_AUTH_TYPE", "noauth"}});
    EXPECT_EQ(1, result.status);
    const std::string start =
        std::string(kProcessingFailure) + "Get \"" + server.URL() + "/api/v1/secret_groups\": ";
    EXPECT_EQ(0u, result.err.rfind(start, 0)) << result.err;
    EXPECT_EQ(std::string::npos, result.err.find(kReadFailure)) << result.err;
  }
}

// With retries on, a body that broke off is tried again, as any failure without a
// complete answer is.
TEST(BrokenBodyTest, BodyThatBreaksOffIsRetried) {
  EmulatorProcess emulator(VAULTRY_EMULATOR_BIN, {"--auth", "none"});
  ASSERT_TRUE(emulator.ok()) << emulator.error();
  httplib::Client control(emulator.host(), emulator.port());
  auto added = control.Post("/_emulator/faults",
                            R"({"kind":"truncate","path":"/api/v1/secret_groups","count":1})",
                            "application/json");
  ASSERT_TRUE(added && added->status / 100 == 2);
  VaultryRun vaultry;
  const ProcessResult result =
      vaultry({"secret-groups", "--output", "json"}, {{"VAULTRY_URL", emulator.url()},
                                                      {"VAULTRY_AUTH_TYPE", "noauth"},
                                                      {"VAULTRY_ENABLE_RETRIES", "true"},
                                                      {"VAULTRY_RETRY_INTERVAL", "1"}});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ("", result.err);
  std::vector<std::string> requests = emulator.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(0u, requests.front().rfind("POST /_emulator/faults ", 0));  // the fault itself
  requests.erase(requests.begin());
  // The emulator logs the truncated answer with the status it began with.
  EXPECT_EQ(
      (std::vector<std::string>{"GET /api/v1/secret_groups 200", "GET /api/v1/secret_groups 200"}),
      requests);
}

}  // namespace
}  // namespace vaultry::e2e
