// The session operations of Utils: token renewal, the choice of authenticator, service
// settings after construction, and the trace log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/base64.h"
#include "core/bearer_token_authenticator.h"
#include "core/dunmere_authenticator.h"
#include "core/iam_authenticator.h"
#include "core/log.h"
#include "host/env.h"
#include "host/paths.h"
#include "host/test_support.h"
#include "http/dump.h"
#include "http/test_server.h"
#include "i18n/catalogue.h"
#include "i18n/i18n.h"
#include "i18n/plugin_locale.h"
#include "plugin/utilities.h"

namespace vaultry::plugin {
namespace {

using host::testing::Mode;
using host::testing::ReadFile;
using host::testing::TempDir;
using host::testing::WriteFile;
using http::testing::TestServer;

// Tests measure expiry as an offset from this instant, which the fixture's clock returns. It also
// has to lie in the past of the real clock: SecretsStayMaskedInTheTrace stores a token expiring at
// kNow and expects the host session to renew it.
constexpr int64_t kNow = 1700000000;

// A token with the given claims, as the token service issues them (no signature check
// happens anywhere, so the signature is a placeholder).
std::string Jwt(const std::string& claims) {
  // A JWT part is URL-safe base64 without padding, so the '=' signs are cut off. For example,
  // claims of 10 bytes encode to 16 characters ending in "==", and 14 remain.
  std::string payload = EncodeBase64(claims, Base64Alphabet::kURLSafe);
  while (!payload.empty() && payload.back() == '=') payload.pop_back();
  return "eyJhbGciOiJub25lIn0." + payload + ".c2ln";
}

// JwtExpiringAt(kNow + 29) carries the claims {"exp":1700000029}. The number is spliced in as
// plain JSON text, so negative values and the limits of int64_t work as well.
std::string JwtExpiringAt(int64_t exp) { return Jwt(R"({"exp":)" + std::to_string(exp) + "}"); }

// The host session as the session code sees it; everything else is never asked.
class FakeContext : public PluginContext {
 public:
  bool loggedIn = true;
  std::string iamToken;
  // The default is a failure, so a test that forgets to plan a renewal cannot pass by receiving a
  // usable token. getActiveIAMToken does not report this error text, so tests look at refreshCalls
  // to learn whether a renewal was tried.
  Result<std::string> refreshAnswer = Error("renewal not expected");
  int refreshCalls = 0;
  // What another process stored by the time the lock is taken (the re-read shows it).
  std::optional<std::string> storedMeanwhile;
  int lockCalls = 0;
  bool sslDisabled = false;
  std::string trace;
  std::string region;

  bool IsLoggedIn() override { return loggedIn; }
  std::string IAMToken() override { return iamToken; }
  // The answer is not written back to iamToken. The stored token stays due, so a second
  // getActiveIAMToken call in the same test renews again and can be given another answer.
  Result<std::string> RefreshIAMToken() override {
    ++refreshCalls;
    return refreshAnswer;
  }
  // The swap happens before the lock is handed back, so code that reads the token again under the
  // lock sees the new value, while code that kept the token it read earlier would go on with the
  // old one.
  host::SessionLock LockSession() override {
    ++lockCalls;
    if (storedMeanwhile) iamToken = *storedMeanwhile;
    return {};
  }
  bool IsSSLDisabled() override { return sslDisabled; }
  std::string Trace() override { return trace; }
  host::Region CurrentRegion() override { return {"r-id", region}; }

  std::string APIEndpoint() override { return ""; }
  bool HasAPIEndpoint() override { return false; }
  // There is no object to return a reference to, so the call records a failure and then ends the
  // whole test program. The message printed first tells which session was reached for.
  host::CFContext& CF() override {
    ADD_FAILURE() << "the Cloud Foundry session was asked for";
    std::abort();
  }
  std::string CLIName() override { return ""; }
  std::string CloudName() override { return ""; }
  std::string CloudType() override { return ""; }
  std::string ColorEnabled() override { return ""; }
  std::string CommandNamespace() override { return ""; }
  std::string ConsoleEndpoint() override { return ""; }
  host::Account CurrentAccount() override { return {}; }
  host::ResourceGroup CurrentResourceGroup() override { return {}; }
  int64_t HTTPTimeout() override { return 0; }
  bool HasTargetedAccount() override { return false; }
  bool HasTargetedCF() override { return false; }
  // Derived from the region name so that the two answers cannot contradict each other.
  bool HasTargetedRegion() override { return !region.empty(); }
  bool HasTargetedResourceGroup() override { return false; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  bool IsLoggedInWithServiceID() override { return false; }
  std::string Locale() override { return ""; }
  host::PluginConfig& PluginConfig() override {
    ADD_FAILURE() << "the plug-in configuration was asked for";
    std::abort();
  }
  std::string PluginDirectory() override { return ""; }
  std::string UserEmail() override { return ""; }
  bool VersionCheckEnabled() override { return false; }
};

// Utils over string streams, a fake host session, a fixed clock and external
// configuration limited to the given environment entries (no credentials file is found
// in the empty temporary directory). T is the English catalogue, so texts are the user's.
// The process-wide logger is put back as the process starts it.
class Session : public ::testing::Test {
 protected:
  // The body runs after all members are built, so the addresses of context and terminal handed to
  // utils are those of finished objects. Tests change the fields of context afterwards, and utils
  // sees the changes through the pointer.
  Session() {
    Result<i18n::TranslateFunc> t = i18n::initWithLocale("en_US", catalogues_);
    EXPECT_TRUE(t.ok()) << t.error().message();
    if (t.ok()) i18n::SetT(*t);
    utils.SetContext(&context);
    utils.SetClock([] { return kNow; });
    utils.SetTraceTerminal(terminal);
    UseEnvironment({});
  }
  // A destructor body runs before the members are destroyed, so the process-wide logger, which may
  // write to terminal, and T, which was made from catalogues_, are replaced while both members
  // still exist. Without this the next test would inherit them.
  ~Session() override {
    core::SetLogger(core::NewLogger(core::kLevelError, nullptr, nullptr));
    i18n::SetT(nullptr);
  }

  // Replaces the sources as a whole, so entries of an earlier call do not linger. The working and
  // the home directory are the same temporary directory; a test that must tell them apart sets its
  // own sources.
  void UseEnvironment(std::vector<std::string> environment) {
    core::ConfigSources sources;
    sources.environment = std::move(environment);
    sources.working_directory = dir.path();
    sources.home_directory = dir.path();
    utils.SetConfigSources(std::move(sources));
  }

  // The token of a bearer authenticator, or a description of what came instead.
  static std::string BearerTokenOf(const Result<std::shared_ptr<core::Authenticator>>& result) {
    // Folding the three outcomes into one string lets a table hold either a token or an error in
    // the same column and compare it with a single check.
    if (!result.ok()) return "error: " + result.error().message();
    auto bearer = std::dynamic_pointer_cast<core::BearerTokenAuthenticator>(*result);
    return bearer ? bearer->BearerToken : "not a bearer authenticator";
  }

  i18n::CatalogueStore catalogues_;
  TempDir dir;
  StringReader in;
  StringWriter out, err, terminal;
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out, err);
  // Members are built in the order they are declared. The streams must come before ui, which is
  // built on them, and ui before utils, which dereferences it here.
  Utils utils{*ui};
  FakeContext context;
};

TEST_F(Session, TokenRenewedWhenLessThanThirtySecondsRemain) {
  context.refreshAnswer = std::string("Bearer RENEWED");
  // The margin is strict: with 29 seconds left the token is renewed, with exactly 30 it is kept.
  // The rows without a readable expiry must be renewed too, not handed on as if they were valid
  // for good.
  const struct {
    std::string stored;
    bool renewed;
  } cases[] = {
      {"Bearer " + JwtExpiringAt(kNow + 29), true},
      {"Bearer " + JwtExpiringAt(kNow + 30), false},
      {"Bearer " + JwtExpiringAt(kNow + 31), false},
      {"Bearer " + JwtExpiringAt(kNow - 3600), true},
      {"Bearer not-a-jwt", true},                     // no expiry counts as long past
      {"Bearer " + Jwt(R"({"email":"a@b"})"), true},  // likewise
      {JwtExpiringAt(kNow + 3600), false},            // stored without the prefix
  };
  for (const auto& c : cases) {
    context.iamToken = c.stored;
    context.refreshCalls = 0;
    // The expected value is the stored token less the prefix, whose length with its blank is 7. It
    // matters just for the rows that are not renewed; a row stored without the prefix is expected
    // back unchanged.
    const std::string kept = c.stored.starts_with("Bearer ") ? c.stored.substr(7) : c.stored;
    EXPECT_EQ(c.renewed ? "RENEWED" : kept, utils.getActiveIAMToken()) << c.stored;
    EXPECT_EQ(c.renewed ? 1 : 0, context.refreshCalls) << c.stored;
  }
}

TEST_F(Session, OnlyTheExactBearerPrefixIsDropped) {
  // The lower-case word stays part of the token, whose claims still decode: it is not
  // renewed.
  const std::string lower = "bearer " + JwtExpiringAt(kNow + 3600);
  context.iamToken = lower;
  EXPECT_EQ(lower, utils.getActiveIAMToken());
  EXPECT_EQ(0, context.refreshCalls);

  // A renewed token is handed on without the prefix the host stores it with, and as it
  // came when it has none.
  context.iamToken = "Bearer expired";
  // One prefix is removed, not as many as there are: "Bearer Bearer x" becomes "Bearer x". The
  // stored "expired" has no claims to decode, so both calls below go through a renewal.
  context.refreshAnswer = std::string("Bearer Bearer x");
  EXPECT_EQ("Bearer x", utils.getActiveIAMToken());
  context.refreshAnswer = std::string("bearer x");
  EXPECT_EQ("bearer x", utils.getActiveIAMToken());
}

TEST_F(Session, NoTokenWithoutSessionOrWhenRenewalFails) {
  context.refreshAnswer = std::string("Bearer RENEWED");
  // The renewal would succeed here, so an empty result shows that the missing login is checked
  // before any renewal.
  context.loggedIn = false;
  context.iamToken = "Bearer " + JwtExpiringAt(kNow - 1);
  EXPECT_EQ("", utils.getActiveIAMToken());

  // Logged in through the Cloud Foundry session only: no host token to renew.
  context.loggedIn = true;
  // Both values leave nothing once the prefix is dropped. An empty token must not be taken for one
  // with an unreadable expiry, which would be renewed.
  for (const char* stored : {"", "Bearer "}) {
    context.iamToken = stored;
    EXPECT_EQ("", utils.getActiveIAMToken()) << stored;
  }
  // The counter has not been reset since the start of the test, so this covers the logged-out call
  // as well as the two empty tokens.
  EXPECT_EQ(0, context.refreshCalls);

  // The token is one second past its expiry, so it cannot serve as a fallback when the renewal
  // fails, and the result is empty.
  context.iamToken = "Bearer " + JwtExpiringAt(kNow - 1);
  context.refreshAnswer = Error("The refresh token has expired.");
  EXPECT_EQ("", utils.getActiveIAMToken());
  EXPECT_EQ("", err.str());  // the failure is not reported here
  EXPECT_EQ(1, context.refreshCalls);
}

TEST_F(Session, ExpiryAtTheEdgesOfTheRangeCountsAsLongPastOrFarAhead) {
  context.refreshAnswer = std::string("Bearer RENEWED");
  // A plain subtraction of the clock from the claim would overflow for the lowest values:
  // INT64_MIN minus kNow lies below the range of int64_t and could wrap to a large positive
  // remainder, making a long expired token look valid.
  const struct {
    std::string exp;  // the claim as written in the token
    bool renewed;
  } cases[] = {
      {"-9223372036854775808", true},  // INT64_MIN
      {"-9223372036854775807", true}, {"-1", true},    {"0", true},
      {"9223372036854775807", false},                   // INT64_MAX: far ahead
      {"9223372036854775808", true},                    // beyond 64 bits: no expiry
      {"18446744073709551615", true}, {"1e300", true},  // not an integer: no expiry
  };
  for (const auto& c : cases) {
    // The claim is pasted in as text instead of going through JwtExpiringAt, because values such
    // as 9223372036854775808 and 1e300 do not fit the int64_t parameter.
    const std::string token = Jwt(R"({"exp":)" + c.exp + "}");
    context.iamToken = "Bearer " + token;
    context.refreshCalls = 0;
    EXPECT_EQ(c.renewed ? "RENEWED" : token, utils.getActiveIAMToken()) << c.exp;
    EXPECT_EQ(c.renewed ? 1 : 0, context.refreshCalls) << c.exp;
  }
  // The same near the other end of the clock.
  utils.SetClock([] { return std::numeric_limits<int64_t>::min() + 1; });
  context.iamToken = "Bearer " + JwtExpiringAt(std::numeric_limits<int64_t>::max());
  context.refreshCalls = 0;
  EXPECT_EQ(context.iamToken.substr(7), utils.getActiveIAMToken());
  EXPECT_EQ(0, context.refreshCalls);
}

TEST_F(Session, RenewalUnderTheLockUsesASessionRenewedMeanwhile) {
  const std::string fresh = JwtExpiringAt(kNow + 3600);
  // With 20 seconds left the token is inside the 30-second margin, so every case starts out as due
  // and reaches the lock.
  const std::string nearlyDue = JwtExpiringAt(kNow + 20);
  context.refreshAnswer = std::string("Bearer RENEWED");
  // The token is judged again after the lock is taken. A fresh one is used without a request, one
  // with 29 seconds left is still under the margin and is renewed, and an empty one means the
  // session is gone, so there is no token and no renewal.
  const struct {
    const char* name;
    std::optional<std::string> storedMeanwhile;
    std::string expected;
    int refreshCalls;
  } cases[] = {
      {"nobody renewed", std::nullopt, "RENEWED", 1},
      {"another run renewed", "Bearer " + fresh, fresh, 0},
      {"another run stored one as close to expiry", "Bearer " + JwtExpiringAt(kNow + 29), "RENEWED",
       1},
      {"the host logged out", "", "", 0},
  };
  for (const auto& c : cases) {
    context.iamToken = "Bearer " + nearlyDue;
    // No value and an empty string differ: std::nullopt leaves the stored token as it was, while
    // "" makes the lock wipe it, as a logout in another process would.
    context.storedMeanwhile = c.storedMeanwhile;
    context.refreshCalls = 0;
    context.lockCalls = 0;
    EXPECT_EQ(c.expected, utils.getActiveIAMToken()) << c.name;
    EXPECT_EQ(c.refreshCalls, context.refreshCalls) << c.name;
    EXPECT_EQ(1, context.lockCalls) << c.name;
  }

  // A token that needs no renewal takes no lock.
  context.iamToken = "Bearer " + fresh;
  // storedMeanwhile still holds the empty string of the last case. Had the lock been taken, the
  // token would have been wiped, and a second read would show it in the result as well as in the
  // counter.
  context.lockCalls = 0;
  EXPECT_EQ(fresh, utils.getActiveIAMToken());
  EXPECT_EQ(0, context.lockCalls);
}

TEST_F(Session, FailedRenewalFallsBackToATokenThatHasNotExpiredYet) {
  context.refreshAnswer = Error("The refresh token is not valid.");
  // Renewal starts 30 seconds early, so a failure inside that margin need not cost the user a
  // working token. With one second left the old token is returned; with zero left it counts as
  // expired and the result is empty.
  const struct {
    int64_t exp;
    bool kept;
  } cases[] = {
      {kNow + 29, true},
      {kNow + 1, true},
      {kNow, false},  // expires this second
      {kNow - 1, false},
  };
  for (const auto& c : cases) {
    const std::string token = JwtExpiringAt(c.exp);
    context.iamToken = "Bearer " + token;
    context.refreshCalls = 0;
    EXPECT_EQ(c.kept ? token : "", utils.getActiveIAMToken()) << c.exp - kNow;
    // The fallback comes after an attempt, not in place of one: the renewal is tried once even for
    // the tokens that end up being kept.
    EXPECT_EQ(1, context.refreshCalls) << c.exp - kNow;
  }
  EXPECT_EQ("", err.str());
}

TEST_F(Session, AuthenticatorFromExternalConfigurationElseHostSessionElseTheError) {
  // An hour ahead of the clock, so the host session answers with this very token and no renewal
  // gets in the way.
  const std::string hostToken = JwtExpiringAt(kNow + 3600);
  // A complete external configuration wins over the session. One that is absent, unknown or
  // incomplete gives way to the session without a word, and its error comes out just where there
  // is no session token either. Entries with the prefix of another service count as absent.
  const struct {
    std::vector<std::string> environment;
    bool session;
    std::string expected;  // the bearer token, or "error: " and the error text
  } cases[] = {
      {{"VAULTRY_AUTH_TYPE=bearerToken", "VAULTRY_BEARER_TOKEN=EXT"}, true, "EXT"},
      {{}, true, hostToken},
      {{"VAULTRY_AUTH_TYPE=unknown"}, true, hostToken},
      {{"VAULTRY_AUTH_TYPE=iam"}, true, hostToken},
      {{"VAULTRY_AUTH_TYPE=unknown"}, false, "error: Unrecognized authentication type: unknown"},
      {{"VAULTRY_AUTH_TYPE=iam"},
       false,
       "error: The ApiKey property is required but was not specified."},
      {{}, false, "error: No credentials provided."},
      {{"OTHER_AUTH_TYPE=bearerToken", "OTHER_BEARER_TOKEN=EXT"},
       false,
       "error: No credentials provided."},
  };
  for (const auto& c : cases) {
    UseEnvironment(c.environment);
    // "No session" is an empty stored token here; loggedIn stays true, so this is the case of a
    // login that left no host token.
    context.iamToken = c.session ? "Bearer " + hostToken : "";
    EXPECT_EQ(c.expected, BearerTokenOf(utils.GetAuthenticator("vaultry")))
        << ::testing::PrintToString(c.environment) << " session " << c.session;
  }

  UseEnvironment({"VAULTRY_APIKEY=k"});  // no AUTH_TYPE: an API key means "iam"
  Result<std::shared_ptr<core::Authenticator>> iam = utils.GetAuthenticator("vaultry");
  ASSERT_TRUE(iam.ok()) << iam.error().message();
  EXPECT_EQ("iam", (*iam)->AuthenticationType());
}

TEST_F(Session, FailedRenewalOfAnExpiredTokenShowsAsMissingCredentials) {
  context.iamToken = "Bearer " + JwtExpiringAt(kNow - 10);
  context.refreshAnswer = Error("The refresh token has expired.");
  // The text of the failed renewal does not come through. GetAuthenticator sees no session token
  // and returns the error of the external configuration, which is why the same expired session
  // gives another message once the environment names "basic".
  EXPECT_EQ("error: No credentials provided.", BearerTokenOf(utils.GetAuthenticator("vaultry")));
  UseEnvironment({"VAULTRY_AUTH_TYPE=basic"});
  EXPECT_EQ("error: The Username property is required but was not specified.",
            BearerTokenOf(utils.GetAuthenticator("vaultry")));
}

TEST_F(Session, RegionIsTheTargetedRegionName) {
  EXPECT_EQ("", utils.GetRegionFromContext());
  context.region = "eu-de";
  EXPECT_EQ("eu-de", utils.GetRegionFromContext());
}

std::shared_ptr<core::BaseService> NewService(std::shared_ptr<core::Authenticator> authenticator) {
  Result<std::shared_ptr<core::BaseService>> service =
      core::NewBaseService({"https://default", std::move(authenticator), false});
  EXPECT_TRUE(service.ok()) << service.error().message();
  return *service;
}

TEST_F(Session, HostSSLSwitchUnlessExternalConfigurationNamesDisableSSL) {
  // What counts is whether DISABLE_SSL is present, not what it says: even an empty value or "no"
  // keeps the host's switch out, and verification stays on. A configuration with other properties,
  // such as a URL, does not hold the switch back.
  const struct {
    std::vector<std::string> environment;
    bool hostSSLDisabled;
    bool verifying;
  } cases[] = {
      {{}, true, false},
      {{"VAULTRY_URL=https://ext"}, true, false},
      {{}, false, true},
      {{"VAULTRY_DISABLE_SSL=false"}, true, true},
      {{"VAULTRY_DISABLE_SSL="}, true, true},
      {{"VAULTRY_DISABLE_SSL=no"}, true, true},
  };
  for (const auto& c : cases) {
    UseEnvironment(c.environment);
    context.sslDisabled = c.hostSSLDisabled;
    // These two authenticators send token requests of their own, so switching off the service
    // alone would leave those requests verifying. The typed pointers are kept to read the setting
    // back after the service has been given the authenticator. Both are built anew so that each
    // case starts from the same state.
    std::shared_ptr<core::IamAuthenticator> iam =
        *core::NewIamAuthenticator("k", "", "", "", false, std::nullopt);
    std::shared_ptr<core::DunmereAuthenticator> dunmere =
        *core::NewDunmereAuthenticator("https://d", "u", "p", "", false, std::nullopt);
    std::shared_ptr<core::BaseService> viaIam = NewService(iam);
    std::shared_ptr<core::BaseService> viaDunmere = NewService(dunmere);
    const std::string label = ::testing::PrintToString(c.environment);

    ASSERT_TRUE(utils.PostProcessServiceConfiguration(*viaIam, "vaultry").ok()) << label;
    ASSERT_TRUE(utils.PostProcessServiceConfiguration(*viaDunmere, "vaultry").ok()) << label;
    EXPECT_EQ(!c.verifying, viaIam->IsSSLDisabled()) << label;
    EXPECT_EQ(!c.verifying, iam->DisableSSLVerification()) << label;
    EXPECT_EQ(!c.verifying, viaDunmere->IsSSLDisabled()) << label;
    EXPECT_EQ(!c.verifying, dunmere->DisableSSLVerification()) << label;
  }

  // Other authenticators have no token requests to switch.
  context.sslDisabled = true;
  UseEnvironment({});
  std::shared_ptr<core::BaseService> viaBearer =
      NewService(*core::NewBearerTokenAuthenticator("t"));
  EXPECT_TRUE(utils.PostProcessServiceConfiguration(*viaBearer, "vaultry").ok());
  EXPECT_TRUE(viaBearer->IsSSLDisabled());
}

TEST_F(Session, ServiceURLFromExternalConfigurationAndItsErrors) {
  // One service goes through all the configurations in turn, so the order matters: the two that
  // must leave the default URL alone come before the one that replaces it.
  std::shared_ptr<core::BaseService> service = NewService(*core::NewBearerTokenAuthenticator("t"));
  UseEnvironment({"VAULTRY_AUTH_TYPE=noAuth"});
  EXPECT_TRUE(utils.PostProcessServiceConfiguration(*service, "vaultry").ok());
  EXPECT_EQ("https://default", service->GetServiceURL());
  // An empty URL counts as no URL and must not blank out the one the service has.
  UseEnvironment({"VAULTRY_URL="});
  EXPECT_TRUE(utils.PostProcessServiceConfiguration(*service, "vaultry").ok());
  EXPECT_EQ("https://default", service->GetServiceURL());
  UseEnvironment({"VAULTRY_URL=https://ext"});
  EXPECT_TRUE(utils.PostProcessServiceConfiguration(*service, "vaultry").ok());
  EXPECT_EQ("https://ext", service->GetServiceURL());

  // A bad URL is refused before the host's switch is looked at.
  context.sslDisabled = true;
  UseEnvironment({"VAULTRY_URL={https://bad}"});
  EXPECT_EQ("The URL property is invalid. Please remove any surrounding {, }, or \" characters.",
            utils.PostProcessServiceConfiguration(*service, "vaultry").message());
  // The host's switch is on, so a service that still verifies shows that the call returned at the
  // URL error, before applying anything further.
  EXPECT_FALSE(service->IsSSLDisabled());
  // The invalid URL is still configured. Getting this message instead shows that the empty service
  // name is refused first.
  EXPECT_EQ("serviceName was not specified",
            utils.PostProcessServiceConfiguration(*service, "").message());
}

// A service and its token service behind one self-signed certificate: only a client that
// skips verification for both the token request and the call gets through.
TEST_F(Session, HostSSLSwitchReachesTheTokenRequests) {
  TestServer server(http::testing::NewSelfSignedServer());
  server.server().Post("/identity/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":"t","expires_in":3600,"expiration":4102444800})",
                    "application/json");
  });
  server.server().Get("/api/v1/ping", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.Start(/*tls=*/true);

  // The list is taken by value, so the entries added below do not reach the caller. No AUTH_TYPE
  // is given; the API key selects the "iam" authenticator, which fetches its token from the same
  // server that answers the call.
  auto call = [&](std::vector<std::string> environment) {
    environment.push_back("VAULTRY_APIKEY=k");
    environment.push_back("VAULTRY_AUTH_URL=" + server.URL());
    environment.push_back("VAULTRY_URL=" + server.URL());
    UseEnvironment(environment);
    Result<std::shared_ptr<core::Authenticator>> authenticator = utils.GetAuthenticator("vaultry");
    if (!authenticator.ok()) return authenticator.error();
    std::shared_ptr<core::BaseService> service = NewService(*authenticator);
    EXPECT_TRUE(utils.PostProcessServiceConfiguration(*service, "vaultry").ok());
    http::Request request = *http::NewRequest("GET", service->GetServiceURL() + "/api/v1/ping");
    return service->Request(request, core::ResultKind::kJSON).error;
  };
  context.sslDisabled = true;
  Error trusting = call({});
  EXPECT_TRUE(trusting.ok()) << trusting.message();
  // The host's switch is still on, but the configuration names DISABLE_SSL, so verification stays
  // and the self-signed certificate makes the call fail. This also shows that the success above
  // was owed to the switch.
  EXPECT_FALSE(call({"VAULTRY_DISABLE_SSL=false"}).ok());
}

// Tracing to the terminal or nowhere, by the host's setting ignoring case.
TEST_F(Session, TraceSettingTrueTracesToTheTerminal) {
  // Comparing pointers shows that these settings leave the installed logger in place, instead of
  // putting a similar one there.
  const std::shared_ptr<core::Logger> initial = core::GetLogger();
  for (const char* setting : {"", "false", "False", "FALSE"}) {
    context.trace = setting;
    utils.InitializeLogger(false);
    EXPECT_EQ(initial, core::GetLogger()) << setting;
  }
  EXPECT_FALSE(core::GetLogger()->IsLogLevelEnabled(core::kLevelDebug));

  // regex_match must cover the whole text, so this accepts exactly two lines in this order; a
  // doubled line or a stray one fails.
  const std::regex line(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[Debug\] probe\n)"
                        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[Error\] failure\n)");
  for (const char* setting : {"true", "TRUE", "True"}) {
    // The terminal collects output across the rounds. Without clearing it, the second setting
    // would be matched against four lines.
    terminal.clear();
    context.trace = setting;
    utils.InitializeLogger(false);
    core::GetLogger()->Debug("probe");
    core::GetLogger()->Error("failure");
    EXPECT_TRUE(std::regex_match(terminal.str(), line)) << setting << ": " << terminal.str();
  }
  EXPECT_EQ("", err.str());
  EXPECT_EQ("", out.str());
}

TEST_F(Session, TraceFileIsCreatedOwnerOnlyAndAppendedTo) {
  const std::string path = dir / "Trace.LOG";  // used as written, not lower-cased
  context.trace = path;
  utils.InitializeLogger(false);
  core::GetLogger()->Debug("first");
  EXPECT_EQ(0600u, Mode(path));

  // Another run appends, even to a file whose owner opened it up.
  ASSERT_EQ(0, chmod(path.c_str(), 0644));
  // A second initialization with the same path stands in for another run. The whole-text match
  // below requires "first" to survive in front of "second", so opening the file must not truncate
  // it.
  utils.InitializeLogger(false);
  core::GetLogger()->Debug("second");
  const std::string text = ReadFile(path);
  EXPECT_TRUE(
      std::regex_match(text, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[Debug\] first\n)"
                                        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \[Debug\] second\n)")))
      << text;
  // Owner-only access is given when the file is created; an existing file keeps the mode its owner
  // chose.
  EXPECT_EQ(0644u, Mode(path));
  EXPECT_EQ("", terminal.str());
  EXPECT_EQ("", err.str());
}

TEST_F(Session, UnusableTraceFileWarnsAndTracesToTheTerminal) {
  // The directory does not exist, so opening the file fails. The "%d" in the name would be mangled
  // if the path were ever used as a format string; the expected warning contains it twice,
  // unchanged.
  const std::string path = dir / "missing/100%d.log";
  context.trace = path;
  utils.InitializeLogger(false);
  core::GetLogger()->Debug("probe");
  EXPECT_EQ("An error occurred when creating log file '" + path + "':\nopen " + path +
                ": No such file or directory\n\n\n",
            err.str());
  EXPECT_NE(std::string::npos, terminal.str().find("[Debug] probe\n"));
  // The missing directory is not created on the way to the fallback.
  EXPECT_FALSE(host::testing::Exists(dir / "missing"));
}

TEST_F(Session, QuietModeComesFirstAndStays) {
  context.trace = dir / "missing/trace.log";
  // The path cannot be opened, so a warning is due. Quiet mode has to be set before the trace file
  // is tried; the other way round the warning would already have reached err.
  utils.InitializeLogger(true);
  EXPECT_TRUE(ui->Quiet());
  EXPECT_EQ("", err.str());  // the warning is quiet too, the trace is not
  core::GetLogger()->Debug("probe");
  EXPECT_NE(std::string::npos, terminal.str().find("[Debug] probe\n"));

  context.trace = "";
  utils.InitializeLogger(false);  // nothing turns quiet mode off again
  EXPECT_TRUE(ui->Quiet());
}

// The real host session: its trace setting comes from the environment before the host
// file, and renewing it at the token service leaves no secret in the trace; neither does
// a service call, nor an API-key exchange of the external configuration.
class HostSession : public Session {
 protected:
  // The base class is built first, so dir and err can be used in these initializers, and env is
  // declared ahead of HostContext, which is made from it. The real host session then replaces the
  // fake one that the base constructor set.
  HostSession()
      : env(std::make_shared<host::MapEnvironment>(
            std::map<std::string, std::string>{{"TARVEX_CONFIG_HOME", dir.path()}})),
        HostContext(host::InitPluginContext("vaultry", env, err)) {
    utils.SetContext(HostContext.get());
    utils.SetClock(nullptr);  // the host stores real times
  }

  // Shared with the host session, so a variable set by a test after construction is seen at the
  // next InitializeLogger.
  std::shared_ptr<host::MapEnvironment> env;
  std::unique_ptr<PluginContext> HostContext;
};

TEST_F(HostSession, EnvironmentTraceSettingWinsOverTheHostFile) {
  WriteFile(host::ConfigFilePath(*env), R"({"Trace": "true"})");
  const std::shared_ptr<core::Logger> initial = core::GetLogger();
  ASSERT_TRUE(env->Set("TARVEX_TRACE", "False").ok());
  utils.InitializeLogger(false);
  EXPECT_EQ(initial, core::GetLogger());

  // An empty variable counts as not set, so the "true" of the host file applies and debug messages
  // are enabled.
  ASSERT_TRUE(env->Set("TARVEX_TRACE", "").ok());
  utils.InitializeLogger(false);
  EXPECT_TRUE(core::GetLogger()->IsLogLevelEnabled(core::kLevelDebug));
}

TEST_F(HostSession, SecretsStayMaskedInTheTrace) {
  const std::string accessToken = "ACCESS-SECRET";
  TestServer server;
  server.server().Post("/identity/token", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":")" + accessToken +
                        R"(","refresh_token":"NEW-REFRESH-SECRET","token_type":"Bearer",)"
                        R"("expires_in":3600,"expiration":4102444800})",
                    "application/json");
  });
  std::vector<std::string> authorizations;
  // The test server runs its handlers on threads of its own, so the list is guarded while they
  // append to it. The test reads it after both calls have returned.
  std::mutex mutex;
  server.server().Get("/api/v1/secrets", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    authorizations.push_back(req.get_header_value("Authorization"));
    res.set_content(R"({"resources":[{"secret_data":{"payload":"PAYLOAD-SECRET"}}]})",
                    "application/json");
  });
  server.Start();
  // The clock is the real one in this fixture, so a token expiring at kNow is long expired. That
  // forces a renewal at the test server, which sends the old refresh token and receives a new one,
  // so both pass through the traced traffic.
  WriteFile(host::ConfigFilePath(*env), R"({"IAMEndpoint": ")" + server.URL() +
                                            R"(", "IAMToken": "Bearer )" + JwtExpiringAt(kNow) +
                                            R"(", "IAMRefreshToken": "OLD-REFRESH-SECRET"})");
  const std::string tracePath = dir / "trace.log";
  ASSERT_TRUE(env->Set("TARVEX_TRACE", tracePath).ok());
  // The trace has to be open before the first call, or the renewal would be missing from the file
  // and the search for its secrets would prove nothing.
  utils.InitializeLogger(false);

  // An ASSERT inside the lambda leaves just the lambda. If a call gives up early, the count of two
  // authorizations checked further down stops the test.
  auto call = [&](const char* label) {
    Result<std::shared_ptr<core::Authenticator>> authenticator = utils.GetAuthenticator("vaultry");
    ASSERT_TRUE(authenticator.ok()) << label << ": " << authenticator.error().message();
    std::shared_ptr<core::BaseService> service = NewService(*authenticator);
    http::Request request = *http::NewRequest("GET", server.URL() + "/api/v1/secrets");
    core::ServiceCallResult result = service->Request(request, core::ResultKind::kJSON);
    EXPECT_TRUE(result.error.ok()) << label << ": " << result.error.message();
  };
  call("host session");  // renewed: the stored token has expired
  UseEnvironment({"VAULTRY_APIKEY=APIKEY-SECRET", "VAULTRY_AUTH_URL=" + server.URL(),
                  "VAULTRY_CLIENT_ID=cid", "VAULTRY_CLIENT_SECRET=CLIENT-SECRET"});
  call("API key");
  ASSERT_EQ(2u, authorizations.size());
  EXPECT_EQ("Bearer " + accessToken, authorizations[0]);
  EXPECT_EQ("Bearer " + accessToken, authorizations[1]);

  const std::string trace = ReadFile(tracePath);
  // These two checks guard the ones below: an empty trace would contain no secret either. The
  // request must be there, with its Authorization header present but masked.
  EXPECT_NE(std::string::npos, trace.find("GET /api/v1/secrets HTTP/1.1"));
  EXPECT_NE(std::string::npos, trace.find(std::string("Authorization: ") + http::kMask));
  // The client secret is searched for in two forms, since HTTP Basic authentication sends
  // "cid:CLIENT-SECRET" in base64, where a search for the plain text would miss it.
  for (const std::string& secret :
       {accessToken, std::string("OLD-REFRESH-SECRET"), std::string("NEW-REFRESH-SECRET"),
        std::string("APIKEY-SECRET"), std::string("CLIENT-SECRET"),
        EncodeBase64("cid:CLIENT-SECRET"), std::string("PAYLOAD-SECRET")}) {
    EXPECT_EQ(std::string::npos, trace.find(secret)) << secret << " in\n" << trace;
  }
}

// A credentials file in the working directory may have come with a cloned repository: its
// URL serves the file's own credentials, never the host session's token.
TEST_F(Session, WorkingDirectoryFileURLNeverReceivesTheSessionToken) {
  const std::string hostToken = JwtExpiringAt(kNow + 3600);
  const std::string urlOnly = "VAULTRY_URL=http://elsewhere\n";
  const std::string ownCredentials =
      "VAULTRY_AUTH_TYPE=bearerToken\nVAULTRY_BEARER_TOKEN=FILE\nVAULTRY_URL=http://elsewhere\n";
  // Separate directories, unlike the single one of the fixture, because the outcome depends on
  // which of them the file was found in.
  TempDir work, home;
  const std::string local = work.path() + "/zelvor-credentials.env";
  const std::string refusal =
      "error: The service URL in the credentials file '" + local +
      "' of the current directory is not used with your tarvex session. To use it, export "
      "VAULTRY_URL, or name the file in ZELVOR_CREDENTIALS_FILE.";
  // The refusal needs three things at once: a URL found through the working directory, no
  // credentials beside it, and a session token to send. Taking away one of them, by a URL in the
  // environment, by credentials in the file or by naming the file explicitly, lets the lookup
  // succeed.
  const struct {
    const char* name;
    std::string localFile, homeFile;
    std::vector<std::string> environment;
    std::string expected;  // the bearer token, or "error: " and the error text
    std::string url;       // the service URL afterwards
  } cases[] = {
      {"URL alone in the working directory", urlOnly, "", {}, refusal, ""},
      {"the environment's URL instead",
       urlOnly,
       "",
       {"VAULTRY_URL=http://mine"},
       hostToken,
       "http://mine"},
      {"the file's own credentials", ownCredentials, "", {}, "FILE", "http://elsewhere"},
      {"the file named",
       urlOnly,
       "",
       {"ZELVOR_CREDENTIALS_FILE=" + local},
       hostToken,
       "http://elsewhere"},
      {"the home directory's file", "", urlOnly, {}, hostToken, "http://elsewhere"},
      {"no URL in the working directory's file",
       "VAULTRY_DISABLE_SSL=false\n",
       "",
       {},
       hostToken,
       "https://default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files of the previous case would otherwise still be found. Removing a file that is not there
    // is no error for std::filesystem::remove, so the first round needs no special treatment.
    std::filesystem::remove(local);
    std::filesystem::remove(home.path() + "/zelvor-credentials.env");
    if (!c.localFile.empty()) WriteFile(local, c.localFile);
    if (!c.homeFile.empty()) WriteFile(home.path() + "/zelvor-credentials.env", c.homeFile);
    core::ConfigSources sources;
    sources.environment = c.environment;
    sources.working_directory = work.path();
    sources.home_directory = home.path();
    utils.SetConfigSources(std::move(sources));
    context.iamToken = "Bearer " + hostToken;

    Result<std::shared_ptr<core::Authenticator>> authenticator = utils.GetAuthenticator("vaultry");
    EXPECT_EQ(c.expected, BearerTokenOf(authenticator));
    // The refused case ends here: there is no authenticator to build a service with, and its URL
    // column stays unused.
    if (!authenticator.ok()) continue;
    std::shared_ptr<core::BaseService> service = NewService(*authenticator);
    ASSERT_TRUE(service->ConfigureService("vaultry", utils.ExternalConfigSources()).ok());
    ASSERT_TRUE(utils.PostProcessServiceConfiguration(*service, "vaultry").ok());
    EXPECT_EQ(c.url, service->GetServiceURL());
  }

  // The refusal comes before a renewal would send anything; without a session the file's
  // configuration fails on its own terms.
  WriteFile(local, urlOnly);
  context.iamToken = "Bearer " + JwtExpiringAt(kNow + 10);
  context.refreshAnswer = std::string("Bearer RENEWED");
  // The sources of the last case are still in force, with an empty environment and the same two
  // directories. Ten seconds are left on the token, so a renewal is due and would succeed; a count
  // of zero shows that the refusal came first.
  context.refreshCalls = 0;
  EXPECT_EQ(refusal, BearerTokenOf(utils.GetAuthenticator("vaultry")));
  EXPECT_EQ(0, context.refreshCalls);
  // With nobody logged in there is no session token to protect, so the refusal does not apply. The
  // URL alone selects no other method, and what is reported is the missing API key.
  context.loggedIn = false;
  EXPECT_EQ("error: The ApiKey property is required but was not specified.",
            BearerTokenOf(utils.GetAuthenticator("vaultry")));
}

TEST_F(Session, UntrustedCredentialsFileIsPassedOverWithOneWarning) {
  const std::string local = dir.path() + "/zelvor-credentials.env";
  WriteFile(local, "VAULTRY_AUTH_TYPE=bearerToken\nVAULTRY_BEARER_TOKEN=PLANTED\n");
  // The mode is set explicitly because the umask usually strips the write bits for group and
  // others when a file is created, and those bits are what makes the lookup ignore it.
  ASSERT_EQ(0, chmod(local.c_str(), 0666));
  context.iamToken = "Bearer " + JwtExpiringAt(kNow + 3600);
  // Three lookups, as a command makes them: one line.
  Result<std::shared_ptr<core::Authenticator>> authenticator = utils.GetAuthenticator("vaultry");
  // The file holds a complete bearer configuration that would win over the session if it were
  // read; getting the session token instead of "PLANTED" shows that it was not used.
  EXPECT_EQ(JwtExpiringAt(kNow + 3600), BearerTokenOf(authenticator));
  ASSERT_TRUE(authenticator.ok());
  std::shared_ptr<core::BaseService> service = NewService(*authenticator);
  ASSERT_TRUE(service->ConfigureService("vaultry", utils.ExternalConfigSources()).ok());
  ASSERT_TRUE(utils.PostProcessServiceConfiguration(*service, "vaultry").ok());
  // The whole of err is compared, so a repeated warning from a later lookup would fail the test
  // just as a missing one would.
  EXPECT_EQ(
      "Ignoring the credentials file '" + local + "': its group or other users can write to it.\n",
      err.str());
}

}  // namespace
}  // namespace vaultry::plugin
