#include "host/plugin_context.h"

#include <gtest/gtest.h>
#include <vaultry/settings.h>

#include <filesystem>
#include <mutex>
#include <sstream>

#include "base/base64.h"
#include "base/exit.h"
#include "host/paths.h"
#include "host/plugin_context_fixture.h"
#include "host/test_support.h"
#include "http/test_server.h"
#include "i18n/detection.h"
#include "i18n/i18n.h"
#include "i18n/plugin_locale.h"

namespace vaultry::host {
namespace {

using http::testing::TestServer;
using testing::PluginContextTest;
using testing::ReadFile;
using testing::TempDir;
using testing::Vars;
using testing::WriteFile;

// A token service that answers every renewal with fresh tokens and records the request.
class FakeTokenService {
 public:
  explicit FakeTokenService(int status = 200, std::string answer = R"({"access_token":"NEW",
      "refresh_token":"NEWR","token_type":"Bearer","expiration":1700000000})") {
    // The pattern accepts any path, so a wrong path shows up in the test's comparison and not as a
    // failed request. Status and answer are captured by value because the handler runs long after
    // the constructor's parameters are gone.
    server_.server().Post(
        ".*", [this, status, answer](const httplib::Request& req, httplib::Response& res) {
          // Requests arrive on a server thread while the test reads the records from its own, so
          // both sides take this lock.
          std::lock_guard lock(mutex_);
          path_ = req.path;
          body_ = req.body;
          authorization_ = req.get_header_value("Authorization");
          res.status = status;
          res.set_content(answer, "application/json");
        });
    // Started once the handler is registered, so no request can arrive without one.
    server_.Start();
  }
  std::string URL() const { return server_.URL(); }
  // Returns a copy made under the lock, as do the two readers below; a reference would be read
  // after the lock is released.
  std::string path() {
    std::lock_guard lock(mutex_);
    return path_;
  }
  std::string body() {
    std::lock_guard lock(mutex_);
    return body_;
  }
  std::string authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }

 private:
  TestServer server_;
  std::mutex mutex_;
  std::string path_, body_, authorization_;
};

TEST_F(PluginContextTest, RefreshStoresNewTokensAndKeepsEveryOtherKey) {
  FakeTokenService service;
  // "Region" and "HostSetting" have nothing to do with tokens and stand for what the host keeps in
  // the same file; a renewal has to carry them over.
  WriteFile(HostFile(), R"({"IAMEndpoint": ")" + service.URL() + R"(",
  "IAMToken": "Bearer OLD", "IAMRefreshToken": "OLDR", "Region": "us-south",
  "HostSetting": {"nested": true}})");
  auto ctx = context();
  auto token = ctx->RefreshIAMToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ("Bearer NEW", *token);
  EXPECT_EQ("/identity/token", service.path());
  // OLDR comes from the file, which shows that the stored refresh token is the one sent.
  EXPECT_EQ("grant_type=refresh_token&refresh_token=OLDR&response_type=cloud_iam", service.body());
  // The packaged client credentials ("bx:bx" unless the packager changed them).
  EXPECT_EQ("Basic " + EncodeBase64(std::string(settings::kIAMClientID) + ":" +
                                    settings::kIAMClientSecret),
            service.authorization());
  // Comparing the whole text catches a lost, added or changed key. The rewritten file has its keys
  // sorted and indented, whatever their order was before.
  EXPECT_EQ(
      "{\n"
      "  \"HostSetting\": {\n"
      "    \"nested\": true\n"
      "  },\n"
      "  \"IAMEndpoint\": \"" +
          service.URL() +
          "\",\n"
          "  \"IAMRefreshToken\": \"NEWR\",\n"
          "  \"IAMToken\": \"Bearer NEW\",\n"
          "  \"Region\": \"us-south\"\n"
          "}",
      ReadFile(HostFile()));
  // The context answers with the new token after the write, without being built again.
  EXPECT_EQ("Bearer NEW", ctx->IAMToken());
  EXPECT_EQ("", err_.str());
}

TEST_F(PluginContextTest, RefreshGoesToTheEnvironmentsEndpoint) {
  FakeTokenService service;
  ASSERT_TRUE(env_->Set("IAM_ENDPOINT", service.URL()).ok());
  // The stored endpoint points to a port where no service is expected, so the renewal can succeed
  // only if the environment's endpoint is used.
  WriteFile(HostFile(), R"({"IAMEndpoint": "http://127.0.0.1:1", "IAMRefreshToken": "R"})");
  auto ctx = context();
  ASSERT_TRUE(ctx->RefreshIAMToken().ok());
  EXPECT_EQ("/identity/token", service.path());
  // The override is used for the request and leaves the stored endpoint as it was.
  EXPECT_EQ("http://127.0.0.1:1", ctx->IAMEndpoint());
}

TEST_F(PluginContextTest, FailedRefreshChangesNothing) {
  const std::string file = R"({"IAMRefreshToken": "R", "IAMToken": "Bearer OLD"})";
  WriteFile(HostFile(), file);
  auto ctx = context();
  EXPECT_EQ("IAM endpoint is not set", ctx->RefreshIAMToken().error().message());

  FakeTokenService expired(400, R"({"errorCode":"CVNIM0408E","errorMessage":"expired"})");
  ASSERT_TRUE(env_->Set("IAM_ENDPOINT", expired.URL()).ok());
  auto failed = ctx->RefreshIAMToken();
  EXPECT_EQ("expired", failed.error().message());
  EXPECT_EQ(ErrorKind::kRefreshTokenExpiry, failed.error().kind());
  EXPECT_EQ(file, ReadFile(HostFile()));
}

TEST_F(PluginContextTest, RenewalAnswersWithoutTokens) {
  // An answer without an access token renews nothing: an error, and the file stays as it
  // was. One without a refresh token keeps the stored refresh token.
  struct Case {
    std::string answer;
    std::string error;  // empty: success
    // What both sessions must hold afterwards. The IAM and the Cloud Foundry renewal run on the
    // same answer and share these expectations.
    std::string token, refreshToken;
  } cases[] = {
      {R"({})", "the token service answered without an access token", "Bearer OLD", "OLDR"},
      {R"({"refresh_token":"NEWR","token_type":"Bearer"})",
       "the token service answered without an access token", "Bearer OLD", "OLDR"},
      {R"({"access_token":"","refresh_token":"NEWR","token_type":"Bearer"})",
       "the token service answered without an access token", "Bearer OLD", "OLDR"},
      {R"({"access_token":"NEW","token_type":"Bearer"})", "", "Bearer NEW", "OLDR"},
      {R"({"access_token":"NEW","refresh_token":"","token_type":"Bearer"})", "", "Bearer NEW",
       "OLDR"},
  };
  for (const auto& c : cases) {
    // Two servers with the same answer, one for each renewal, so neither depends on the other's
    // requests.
    FakeTokenService service(200, c.answer);
    FakeTokenService uaa(200, c.answer);
    TempDir dir;
    auto env = std::make_shared<MapEnvironment>(Vars{{"TARVEX_CONFIG_HOME", dir.path()}});
    const std::string hostContent = R"({"IAMEndpoint": ")" + service.URL() +
                                    R"(", "IAMRefreshToken": "OLDR", "IAMToken": "Bearer OLD"})";
    // "Target" is needed because the renewal stops early without an API endpoint;
    // "AuthorizationEndpoint" sends the request to the second server. The tokens match those in
    // the host file, so one expected value serves both.
    const std::string cfContent =
        R"({"AccessToken": "Bearer OLD", "APIVersion": "3.1",
      "AuthorizationEndpoint": ")" +
        uaa.URL() + R"(", "ConfigVersion": 3, "RefreshToken": "OLDR", "Target": "t"})";
    WriteFile(ConfigFilePath(*env), hostContent);
    WriteFile(CFConfigFilePath(*env), cfContent);
    auto ctx = InitPluginContext("vaultry", env, err_);

    auto iam = ctx->RefreshIAMToken();
    auto cf = ctx->CF().RefreshUAAToken();
    // On success the expected text is empty, which is also the message of a result without an
    // error.
    EXPECT_EQ(c.error, iam.error().message()) << c.answer;
    EXPECT_EQ(c.error, cf.error().message()) << c.answer;
    EXPECT_EQ(c.token, ctx->IAMToken()) << c.answer;
    EXPECT_EQ(c.refreshToken, ctx->IAMRefreshToken()) << c.answer;
    EXPECT_EQ(c.token, ctx->CF().UAAToken()) << c.answer;
    EXPECT_EQ(c.refreshToken, ctx->CF().UAARefreshToken()) << c.answer;
    if (!c.error.empty()) {
      // Byte for byte the same: the refresh token in a refused answer must not reach the file
      // either.
      EXPECT_EQ(hostContent, ReadFile(ConfigFilePath(*env)));
      EXPECT_EQ(cfContent, ReadFile(CFConfigFilePath(*env)));
    } else {
      EXPECT_EQ(c.token, *iam);
      EXPECT_EQ(c.token, *cf);
      EXPECT_NE(std::string::npos,
                ReadFile(ConfigFilePath(*env)).find("\"IAMRefreshToken\": \"OLDR\""));
    }
  }
  // A refused renewal is returned to the caller; it neither prints anything nor ends the process.
  EXPECT_EQ("", err_.str());
}

TEST_F(PluginContextTest, EnvironmentOverridesStoredSettings) {
  WriteFile(HostFile(), R"({"Trace": "true", "ColorEnabled": "false", "Locale": "de_DE"})");
  auto ctx = context();
  EXPECT_EQ("true", ctx->Trace());
  EXPECT_EQ("false", ctx->ColorEnabled());
  // The variables are set one at a time on the same context to show the order: CORVELLE_TRACE
  // beats the stored "true", then TARVEX_TRACE beats both.
  ASSERT_TRUE(env_->Set("CORVELLE_TRACE", "/tmp/trace.log").ok());
  EXPECT_EQ("/tmp/trace.log", ctx->Trace());
  ASSERT_TRUE(env_->Set("TARVEX_TRACE", "false").ok());
  EXPECT_EQ("false", ctx->Trace());
  ASSERT_TRUE(env_->Set("TARVEX_COLOR", "true").ok());
  EXPECT_EQ("true", ctx->ColorEnabled());
  // No variable is set for the name yet, and there is no stored setting to fall back on.
  EXPECT_EQ("", ctx->CLIName());
  ASSERT_TRUE(env_->Set("CORVELLE_CLI", "tarvex").ok());
  ASSERT_TRUE(env_->Set("TARVEX_PLUGIN_NAMESPACE", "vaultry").ok());
  EXPECT_EQ("tarvex", ctx->CLIName());
  EXPECT_EQ("vaultry", ctx->CommandNamespace());
  ASSERT_TRUE(env_->Set("LANG", "fr_FR.UTF-8").ok());
  EXPECT_EQ("de_DE", ctx->Locale());  // no environment override
  EXPECT_EQ(dir_ / "plugins/vaultry", ctx->PluginDirectory());
  // The file says nothing about the version check, so it is on by default.
  EXPECT_TRUE(ctx->VersionCheckEnabled());
}

TEST_F(PluginContextTest, APIEndpointDependsOnTheFilesVersion) {
  struct Case {
    // "0.1.1" is the first version that uses the host's endpoint. "0.1.10" would still pass a
    // comparison as text, while "0.1" and "0.0.9" lie just below the limit.
    std::string sdkVersion;
    std::string want;
  } cases[] = {
      {"0.5.0", "https://host"}, {"0.1.1", "https://host"}, {"0.1.10", "https://host"},
      {"0.1", "https://cf"},     {"", "https://cf"},        {"0.0.9", "https://cf"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto env = std::make_shared<MapEnvironment>(Vars{{"TARVEX_CONFIG_HOME", dir.path()}});
    WriteFile(ConfigFilePath(*env),
              R"({"APIEndpoint": "https://host", "SDKVersion": ")" + c.sdkVersion + "\"}");
    // Both files name an endpoint and the two differ, so the answer tells which file it came from.
    WriteFile(CFConfigFilePath(*env), R"({"ConfigVersion": 3, "Target": "https://cf"})");
    auto ctx = InitPluginContext("vaultry", env, err_);
    EXPECT_EQ(c.want, ctx->APIEndpoint()) << c.sdkVersion;
    EXPECT_TRUE(ctx->HasAPIEndpoint());
  }
}

TEST_F(PluginContextTest, ConfigurationErrorsEndTheProcessWithStatusTwo) {
  WriteFile(HostFile(), "{broken");
  // Building the context over the broken file succeeds; the exit comes with the first question,
  // asked by the helper below.
  auto ctx = context();
  ExpectConfigurationErrorExit(*ctx);
  // The unreadable file is left for the user to repair and is not replaced by a fresh one.
  EXPECT_EQ("{broken", ReadFile(HostFile()));
}

TEST_F(PluginContextTest, TakesOverAStoreThatReadTheHostFile) {
  WriteFile(HostFile(), R"({"Locale": "fr_FR"})");
  // Without a handler, a failure in this store does not end the process.
  auto read = NewCoreConfig(*env_, nullptr);
  // The question makes the store read the file. The file is changed afterwards, so the old locale
  // in the context's answer proves that the store was taken over.
  ASSERT_EQ("fr_FR", read->Locale());
  WriteFile(HostFile(), R"({"Locale": "de_DE"})");
  EXPECT_EQ("fr_FR", InitPluginContext("vaultry", env_, err_, read)->Locale());  // not read again

  // A store whose reading failed is not taken over: the context reads the file itself and
  // its failure ends the process.
  WriteFile(HostFile(), "{broken");
  auto failed = NewCoreConfig(*env_, nullptr);
  // The read fails quietly here and gives an empty locale. It has to happen before the store is
  // handed over, because that failure is what makes the context refuse it.
  EXPECT_EQ("", failed->Locale());
  auto ctx = InitPluginContext("vaultry", env_, err_, failed);
  ExpectConfigurationErrorExit(*ctx);
}

TEST_F(PluginContextTest, HostFileLocaleChoosesThePluginLanguage) {
  WriteFile(HostFile(), R"({"Locale": "fr_FR"})");
  auto store = NewCoreConfig(*env_, nullptr);
  // Finds no language on the system, so the French text below can come only from the locale in the
  // host file.
  struct NoSystem : i18n::Detector {
    std::string DetectLanguage() const override { return ""; }
    std::string DetectLocale() const override { return ""; }
  } detector;
  i18n::CatalogueStore catalogues;
  i18n::TranslateFunc t = i18n::Init(*store, detector, catalogues);
  EXPECT_EQ("Voulez-vous vraiment effectuer la suppression\u00a0?", t("confirm-delete", {}));
}

TEST_F(PluginContextTest, RefreshUAATokenStoresTheCloudFoundryTokens) {
  // This directory has no Cloud Foundry file, so no API endpoint is known and the renewal stops
  // before a request.
  auto ctx = context();
  EXPECT_EQ("CloudFoundry API endpoint is not set", ctx->CF().RefreshUAAToken().error().message());

  FakeTokenService uaa(200, R"({"access_token":"U2","refresh_token":"UR2","token_type":"bearer"})");
  TempDir dir;
  auto env = std::make_shared<MapEnvironment>(Vars{{"TARVEX_CONFIG_HOME", dir.path()}});
  WriteFile(CFConfigFilePath(*env), R"({"ConfigVersion": 3, "Target": "https://api",
    "APIVersion": "3.1", "AuthorizationEndpoint": ")" +
                                        uaa.URL() + R"(", "RefreshToken": "UR1"})");
  auto cfCtx = InitPluginContext("vaultry", env, err_);
  auto token = cfCtx->CF().RefreshUAAToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  // The lower-case type from the answer is stored unchanged.
  EXPECT_EQ("bearer U2", *token);
  EXPECT_EQ("/oauth/token", uaa.path());
  // The scope is sent even though it is empty, and the path above is the UAA server's own, not the
  // one used for IAM.
  EXPECT_EQ("grant_type=refresh_token&refresh_token=UR1&response_type=uaa&scope=", uaa.body());
  EXPECT_EQ("bearer U2", cfCtx->CF().UAAToken());
  EXPECT_EQ("UR2", cfCtx->CF().UAARefreshToken());
  // The new refresh token must be on disk as well as in memory, or the next process would send the
  // old one.
  EXPECT_NE(std::string::npos, ReadFile(CFConfigFilePath(*env)).find("\"RefreshToken\": \"UR2\""));
}

}  // namespace
}  // namespace vaultry::host
