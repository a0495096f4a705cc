/*
 * Tests the IAM authenticator against a real HTTP server on loopback that issues numbered tokens,
 * so a token's name tells which fetch produced it. The fixture replaces the token cache's clock
 * with now_, and tests move time by assigning to it instead of waiting for an hour to pass. Server
 * threads and the test share the fixture's fields, which is why Issue works under a mutex and the
 * clock and stall switch are atomic. The tests without the fixture start their own servers for
 * redirects, unusable answers and TLS.
 */
#include "core/iam_authenticator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "http/test_server.h"

namespace vaultry::core {
namespace {

using http::testing::TestServer;

// Start of the fake clock in seconds. With it token-1 expires at 1003600 and token-2 at 1007200.
constexpr int64_t kStart = 1000000;

// A token service on loopback. The n-th token it issues is "token-n", valid for an
// hour from kStart + (n - 1) hours, so its expiration is kStart + n hours.
class IamServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post("/identity/token", [this](const httplib::Request& req,
                                                    httplib::Response& res) { Issue(req, res); });
    server_.Start();
  }

  void Issue(const httplib::Request& req, httplib::Response& res) {
    // Must come before the lock: Issued takes the same non-recursive mutex, and sleeping with it
    // held would block the test thread whenever it asks for the count.
    if (stall_ && Issued() > 0) std::this_thread::sleep_for(std::chrono::seconds(10));
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = req;
    // A failing answer leaves issued_ alone, so the count covers issued tokens, not requests
    // received.
    if (status_ != 200) {
      res.status = status_;
      if (!error_body_.empty()) res.set_content(error_body_, "text/plain");
      return;
    }
    int n = ++issued_;
    res.set_content(Json{{"access_token", "token-" + std::to_string(n)},
                         {"refresh_token", "r"},
                         {"token_type", "Bearer"},
                         {"expires_in", 3600},
                         {"expiration", kStart + 3600 * n}}
                        .dump(),
                    "application/json");
  }

  std::shared_ptr<IamAuthenticator> NewAuthenticator(std::string url = "") {
    std::shared_ptr<IamAuthenticator> authenticator = *NewIamAuthenticator(
        "my-key", url.empty() ? server_.URL() : url, "", "", false, std::nullopt);
    // The clock reads the fixture's now_, so the fixture has to outlive any use of the
    // authenticator.
    authenticator->SetClock([this] { return now_.load(); });
    return authenticator;
  }

  // A failure comes back as text, so a mismatch in an EXPECT_EQ shows the reason.
  std::string Authorization(IamAuthenticator& authenticator) {
    http::Request request;
    Error err = authenticator.Authenticate(request);
    return err.ok() ? http::HeaderGet(request.header, "Authorization") : "error: " + err.message();
  }

  // Takes mutex_, so it must not be called while the caller holds it.
  int Issued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return issued_;
  }

  // Waits (briefly) for the background renewal to bring the n-th token.
  bool WaitForToken(IamAuthenticator& authenticator, const std::string& token) {
    // Gives up after 400 waits of 5 ms, about two seconds. The record is nullptr until a first
    // fetch succeeds.
    for (int i = 0; i < 400; ++i) {
      std::shared_ptr<const TokenRecord> record = authenticator.tokenData();
      if (record && record->AccessToken == token) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  TestServer server_;
  // Held by Issue around last_, issued_, status_ and error_body_; tests take it when they change
  // the answer between requests.
  std::mutex mutex_;
  httplib::Request last_;
  int issued_ = 0;
  int status_ = 200;
  std::string error_body_;
  std::atomic<int64_t> now_{kStart};
  std::atomic<bool> stall_{false};  // answer only the first token request promptly
};

TEST_F(IamServerTest, TokenRequestForm) {
  std::shared_ptr<IamAuthenticator> authenticator =
      *NewIamAuthenticator("k&y", server_.URL() + "/identity/token", "id", "secret", false,
                           HeaderMap{{"Accept", "text/plain"}, {"X-Extra", "1"}});
  authenticator->SetScope("a b");
  Result<IamTokenServerResponse> answer = authenticator->RequestToken();
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  EXPECT_EQ("token-1", answer->AccessToken);
  EXPECT_EQ("r", answer->RefreshToken);
  EXPECT_EQ("Bearer", answer->TokenType);
  EXPECT_EQ(3600, answer->ExpiresIn);
  EXPECT_EQ(kStart + 3600, answer->Expiration);

  // One "/identity/token", although the URL already ended in it.
  EXPECT_EQ("/identity/token", last_.path);
  EXPECT_EQ("application/x-www-form-urlencoded", last_.get_header_value("Content-Type"));
  // The configured Accept header has replaced the built-in "application/json".
  EXPECT_EQ("text/plain", last_.get_header_value("Accept"));
  EXPECT_EQ("1", last_.get_header_value("X-Extra"));
  // Built from the client id and secret passed to the factory above.
  EXPECT_EQ("Basic aWQ6c2VjcmV0", last_.get_header_value("Authorization"));
  // The fields are expected sorted by name, not in the order RequestToken adds them, and
  // form-encoded: "&" in the key becomes %26, ":" becomes %3A and the space in the scope becomes
  // "+".
  EXPECT_EQ(
      "apikey=k%26y&grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&"
      "response_type=cloud_iam&scope=a+b",
      last_.body);

  authenticator->SetScope("");
  // The secret stays set. RequestToken does not validate, so the request still succeeds, but basic
  // authentication needs both parts and is left out.
  authenticator->SetClientId("");
  ASSERT_TRUE(authenticator->RequestToken().ok());
  EXPECT_EQ(std::string::npos, last_.body.find("scope"));
  EXPECT_FALSE(last_.has_header("Authorization"));
}

// The factory accepts all these settings, because Validate checks neither URL nor headers; the
// error has to come from RequestToken before anything is sent.
TEST_F(IamServerTest, TokenRequestWithABadHeaderOrHostlessURLSendsNothing) {
  struct Case {
    std::string url;
    HeaderMap headers;
    std::string error;
  } cases[] = {
      {"",
       {{"X-Extra", "1\r\nX-Injected: 1"}},
       "Post \"{server}/identity/token\": invalid value of header \"X-Extra\": CR, LF and NUL "
       "are not allowed"},
      {"", {{"X Extra", "1"}}, "Post \"{server}/identity/token\": invalid header name \"X Extra\""},
      {"https:evil.example",
       {},
       "error parsing service URL: parse \"https:evil.example/identity/token\": no host in URL"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<IamAuthenticator> authenticator =
        *NewIamAuthenticator("k", c.url.empty() ? server_.URL() : c.url, "", "", false, c.headers);
    std::string want = c.error;
    // The server's address is known only at run time, so the expected text carries a placeholder,
    // whose 8 characters are replaced here.
    if (size_t at = want.find("{server}"); at != std::string::npos) {
      want.replace(at, 8, server_.URL());
    }
    EXPECT_EQ(want, authenticator->RequestToken().error().message());
  }
  EXPECT_EQ(0, Issued());
}

TEST_F(IamServerTest, ServedRenewedInTheBackgroundAndFetchedAfterExpiry) {
  std::shared_ptr<IamAuthenticator> authenticator = NewAuthenticator();
  const int64_t expiration = kStart + 3600;

  EXPECT_EQ("Bearer token-1", Authorization(*authenticator));
  // A fifth of the 3600 s lifetime is 720 s, so renewal is due after 2880 s, at 1002880.
  EXPECT_EQ(expiration - 720, authenticator->tokenData()->RefreshTime);

  // Exactly at the refresh time the cached token is still served without a renewal; the next step
  // is one second later and does start one.
  now_ = expiration - 720;  // not yet past the refresh time
  EXPECT_EQ("Bearer token-1", Authorization(*authenticator));
  EXPECT_EQ(1, Issued());

  // The cached token is served while token-2 is fetched in the background (or token-2
  // itself, when that fetch was quick).
  now_ = expiration - 719;
  EXPECT_THAT(Authorization(*authenticator), testing::AnyOf("Bearer token-1", "Bearer token-2"));
  // Stops the test on failure, since the steps below rely on token-2 being in the cache.
  ASSERT_TRUE(WaitForToken(*authenticator, "token-2"));
  EXPECT_EQ("Bearer token-2", Authorization(*authenticator));

  // This is token-2's expiration to the second, so a token already counts as expired at that
  // moment and the caller has to wait for a new one.
  now_ = kStart + 7200;  // token-2 has expired: fetched synchronously
  EXPECT_EQ("Bearer token-3", Authorization(*authenticator));
  EXPECT_EQ(3, Issued());
}

TEST_F(IamServerTest, AFailedRenewalIsRetriedAMinuteLaterAndKeepsTheToken) {
  std::shared_ptr<IamAuthenticator> authenticator = NewAuthenticator();
  EXPECT_EQ("Bearer token-1", Authorization(*authenticator));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 500;
  }
  int64_t refresh = authenticator->tokenData()->RefreshTime;
  // One second past the refresh time. The failed attempt moves the next one to 60 s after this
  // moment, hence refresh + 61 below.
  now_ = refresh + 1;
  Authorization(*authenticator);  // starts a renewal, which fails
  // The changed refresh time is the visible sign that the background attempt has failed; the wait
  // for it ends after about two seconds.
  for (int i = 0; i < 400 && authenticator->tokenData()->RefreshTime != refresh + 61; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Leaves time for a late change to the record, so the checks below show that the token and the
  // new refresh time stay put.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ("token-1", authenticator->tokenData()->AccessToken);
  ASSERT_EQ(refresh + 61, authenticator->tokenData()->RefreshTime);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 200;
  }
  // The service answers normally again, so a renewal started now would raise the count to 2; the
  // pause below gives it time to show.
  now_ = refresh + 30;  // within the minute: no second renewal
  EXPECT_EQ("Bearer token-1", Authorization(*authenticator));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(1, Issued());

  // A minute on, the renewal is tried again in the background; the token served meanwhile
  // is the cached one, or already the new one when that renewal was quick.
  now_ = refresh + 62;
  // refresh + 62 is past the postponed time of refresh + 61 but well before token-1 expires at
  // refresh + 720, so the call need not wait for the renewal.
  EXPECT_THAT(Authorization(*authenticator), testing::AnyOf("Bearer token-1", "Bearer token-2"));
  EXPECT_TRUE(WaitForToken(*authenticator, "token-2"));
}

TEST_F(IamServerTest, ExitingDuringARenewalIsClean) {
  // In this style the child process starts the test program afresh and runs this test from its
  // beginning, instead of going on from a fork of a process that already has server threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A stalled answer takes 10 s, so ending within 8 s shows that exit did not wait for it.
  auto start = std::chrono::steady_clock::now();
  // The first token is issued promptly, and the second request stalls because one has been issued
  // by then. The 200 ms pause lets the renewal reach the service before std::exit runs the exit
  // handlers with that request open. Code 3 tells this exit from a crash or an ordinary end of the
  // test.
  EXPECT_EXIT(
      {
        stall_ = true;
        std::shared_ptr<IamAuthenticator> authenticator = NewAuthenticator();
        Authorization(*authenticator);
        now_ = authenticator->tokenData()->RefreshTime + 1;
        Authorization(*authenticator);  // the renewal now hangs at the token service
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  // The hanging renewal was cancelled, not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// Eight threads find the cache empty at about the same time. All must get a token while the
// service issues just one, so the callers share a single fetch.
TEST_F(IamServerTest, ConcurrentCallersCauseOneFetch) {
  std::shared_ptr<IamAuthenticator> authenticator = NewAuthenticator();
  std::vector<std::thread> callers;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] { ok += authenticator->GetToken().ok() ? 1 : 0; });
  }
  for (std::thread& caller : callers) caller.join();
  EXPECT_EQ(8, ok.load());
  EXPECT_EQ(1, Issued());
}

TEST_F(IamServerTest, ErrorAnswers) {
  std::shared_ptr<IamAuthenticator> authenticator = NewAuthenticator();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 400;
  }
  // Authenticate takes a non-const reference, which a plain temporary can't bind to; the
  // dereferenced unique_ptr gives an lvalue that lives until the statement ends.
  Error empty = authenticator->Authenticate(*std::make_unique<http::Request>());
  // With an empty body the message is made from the status code and the URL.
  EXPECT_EQ("unexpected status code 400 received from IAM token server " + server_.URL() +
                "/identity/token",
            empty.message());
  std::shared_ptr<DetailedResponse> response = AuthenticationErrorResponse(empty);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(400, response->StatusCode);
  // A failed first fetch leaves no record behind.
  EXPECT_EQ(nullptr, authenticator->tokenData());

  {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = 401;
    // The percent signs would be altered or misread if the body were used as a format string on
    // its way into the message.
    error_body_ = R"({"errorMessage":"100% bad %s key"})";
  }
  Error body = authenticator->GetToken().error();
  EXPECT_EQ(R"({"errorMessage":"100% bad %s key"})", body.message());
  EXPECT_EQ(std::optional<std::string>(error_body_), AuthenticationErrorResponse(body)->RawResult);
}

// The token request's form goes out again when the token service redirects it.
TEST(IamAuthenticatorTest, TokenRequestFollowsARedirectWithItsForm) {
  // Both statuses oblige the client to repeat the same method and body, unlike 301 or 302, where a
  // POST may turn into a GET.
  for (int status : {307, 308}) {
    TestServer server;
    server.server().Post("/old/identity/token",
                         [&](const httplib::Request&, httplib::Response& res) {
                           res.set_redirect("/identity/token", status);
                         });
    std::string form;
    server.server().Post("/identity/token", [&](const httplib::Request& req,
                                                httplib::Response& res) {
      form = req.body;
      // No fake clock is set here, so the expiration has to lie far ahead of the real time.
      res.set_content(R"({"access_token":"moved-token","expires_in":3600,"expiration":4102444800})",
                      "application/json");
    });
    server.Start();
    std::shared_ptr<IamAuthenticator> authenticator =
        *NewIamAuthenticator("my-key", server.URL() + "/old", "", "", false, std::nullopt);
    http::Request request;
    Error err = authenticator->Authenticate(request);
    ASSERT_TRUE(err.ok()) << status << ": " << err.message();
    EXPECT_EQ("Bearer moved-token", http::HeaderGet(request.header, "Authorization"));
    // The form is recorded by the handler of the new path, so finding the key there shows that the
    // body was sent again.
    EXPECT_NE(std::string::npos, form.find("apikey=my-key")) << form;
  }
}

TEST(IamAuthenticatorTest, UnusableAnswersAndUnreachableService) {
  TestServer server;
  server.server().Post("/identity/token", [](const httplib::Request&, httplib::Response& res) {
    // The status is 200, so RequestToken succeeds with empty members, and it is the empty token
    // that makes GetToken fail.
    res.set_content("<html>not json</html>", "text/html");
  });
  server.Start();
  std::shared_ptr<IamAuthenticator> garbled =
      *NewIamAuthenticator("k", server.URL(), "", "", false, std::nullopt);
  EXPECT_EQ("Error while trying to get access token", garbled->GetToken().error().message());

  // Nothing listens on port 1.
  std::shared_ptr<IamAuthenticator> unreachable =
      *NewIamAuthenticator("k", "http://127.0.0.1:1", "", "", false, std::nullopt);
  Error err = unreachable->GetToken().error();
  // A failure to connect keeps its own error kind, as RequestToken passes the client's error on
  // unchanged.
  EXPECT_EQ(ErrorKind::kConnection, err.kind()) << err.message();
}

// The switch is read when the first token request creates the client. The second authenticator
// therefore sets it before calling GetToken, and the first one, which already has a client, is not
// reused.
TEST(IamAuthenticatorTest, ClientFollowsTheSSLSwitchAtFirstUse) {
  TestServer server(http::testing::NewSelfSignedServer());
  server.server().Post("/identity/token", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"access_token":"t","expires_in":3600,"expiration":4102444800})",
                    "application/json");
  });
  server.Start(/*tls=*/true);
  std::shared_ptr<IamAuthenticator> verifying =
      *NewIamAuthenticator("k", server.URL(), "", "", false, std::nullopt);
  // Verification is on by default and rejects the self-signed certificate.
  EXPECT_EQ(ErrorKind::kCertificate, verifying->GetToken().error().kind());

  std::shared_ptr<IamAuthenticator> trusting =
      *NewIamAuthenticator("k", server.URL(), "", "", false, std::nullopt);
  trusting->SetDisableSSLVerification(true);
  EXPECT_EQ("t", *trusting->GetToken());
  // The client was created by the request above, as none was supplied; its default timeout is 30
  // s.
  ASSERT_NE(nullptr, trusting->Client());
  EXPECT_EQ(std::chrono::milliseconds(30000), trusting->Client()->timeout());
}

}  // namespace
}  // namespace vaultry::core
