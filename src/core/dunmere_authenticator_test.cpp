/*
 * Runs the authenticator against a local HTTP server that records the last request and answers
 * with the status and body the test has set. The handler and Answer share that state under a
 * mutex. Time comes from a number held by the fixture, so a token can expire without any waiting.
 */
#include "core/dunmere_authenticator.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "http/test_server.h"

namespace vaultry::core {
namespace {

using http::testing::TestServer;

// Builds a three-part token with chosen times in its claims, from which expiry and renewal are
// worked out. The last part is plain filler, as the token only has to parse.
std::string JWT(int64_t iat, int64_t exp) {
  std::string claims = Json{{"iat", iat}, {"exp", exp}}.dump();
  return "eyJhbGciOiJSUzI1NiJ9." + EncodeBase64(claims, Base64Alphabet::kURLSafe) + ".sig";
}

class DunmereServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.server().Post("/v1/authorize",
                          [this](const httplib::Request& req, httplib::Response& res) {
                            std::lock_guard<std::mutex> lock(mutex_);
                            last_ = req;
                            ++calls_;
                            res.status = status_;
                            res.set_content(answer_, "application/json");
                          });
    server_.Start();
  }

  // The lock is needed because the handler reads both values on a thread of the server.
  void Answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    answer_ = std::move(body);
  }

  // Pass exactly one of the two as non-empty: validation fails otherwise, and the result is
  // dereferenced unchecked. The text/plain header is there to be overridden by the authenticator's
  // own Content-Type.
  std::shared_ptr<DunmereAuthenticator> NewAuthenticator(std::string password, std::string key) {
    std::shared_ptr<DunmereAuthenticator> authenticator =
        *NewDunmereAuthenticator(server_.URL(), "user", password, key, false,
                                 HeaderMap{{"Content-Type", "text/plain"}, {"X-Extra", "1"}});
    authenticator->SetClock([this] { return now_.load(); });
    return authenticator;
  }

  TestServer server_;
  std::mutex mutex_;
  httplib::Request last_;
  int calls_ = 0;
  int status_ = 200;
  std::string answer_;
  // Atomic because the clock may be read from a renewal thread while a test moves the time.
  std::atomic<int64_t> now_{1000};
};

TEST_F(DunmereServerTest, RequestAndTokenRecord) {
  Answer(200, Json{{"token", JWT(1000, 2000)}, {"message", "ok"}}.dump());
  std::shared_ptr<DunmereAuthenticator> authenticator = NewAuthenticator("", "api-key");
  http::Request request;
  ASSERT_TRUE(authenticator->Authenticate(request).ok());
  EXPECT_EQ("Bearer " + JWT(1000, 2000), http::HeaderGet(request.header, "Authorization"));
  EXPECT_EQ("/v1/authorize", last_.path);
  EXPECT_EQ("application/json", last_.get_header_value("Content-Type"));
  EXPECT_EQ("1", last_.get_header_value("X-Extra"));
  // The empty password is left out altogether, and the body ends with a line feed.
  EXPECT_EQ(R"({"username":"user","api_key":"api-key"})"
            "\n",
            last_.body);

  std::shared_ptr<const TokenRecord> record = authenticator->tokenData();
  EXPECT_EQ(2000, record->Expiration);
  EXPECT_EQ(1800, record->RefreshTime);

  std::shared_ptr<DunmereAuthenticator> with_password = NewAuthenticator("pw", "");
  // Calls the request directly, past the token manager, to look at the body alone.
  ASSERT_TRUE(with_password->requestToken().ok());
  EXPECT_EQ(R"({"username":"user","password":"pw"})"
            "\n",
            last_.body);
}

TEST_F(DunmereServerTest, AFailedFetchDropsTheToken) {
  Answer(200, Json{{"token", JWT(1000, 2000)}}.dump());
  std::shared_ptr<DunmereAuthenticator> authenticator = NewAuthenticator("pw", "");
  ASSERT_TRUE(authenticator->GetToken().ok());

  // Exactly the expiry time already counts as expired, so the next call must fetch and cannot fall
  // back on the stored token.
  now_ = 2000;
  Answer(200, Json{{"token", "header.claims"}}.dump());
  EXPECT_EQ("token contains an invalid number of segments",
            authenticator->GetToken().error().message());
  EXPECT_EQ(nullptr, authenticator->tokenData());

  Answer(200, "[]");
  EXPECT_EQ(0u, authenticator->GetToken().error().message().find(
                    "error unmarshalling authentication response: "));
  Answer(200, R"({"token":42})");
  EXPECT_EQ(0u, authenticator->GetToken().error().message().find(
                    "error unmarshalling authentication response: "));

  // The percent sign shows that the body is not used as a format string on its way into the
  // message.
  Answer(403, R"({"message":"no 100% way"})");
  Error refused = authenticator->GetToken().error();
  EXPECT_EQ(R"({"message":"no 100% way"})", refused.message());
  EXPECT_EQ(403, AuthenticationErrorResponse(refused)->StatusCode);

  Answer(500, "");
  EXPECT_EQ("", authenticator->GetToken().error().message());
  EXPECT_EQ(nullptr, authenticator->tokenData());
}

}  // namespace
}  // namespace vaultry::core
