/*
 * Runs the identity service and UAA token clients against a local HTTP server and compares what
 * goes over the wire, and what comes back, character by character. The fixture's server answers
 * each POST with one canned reply and keeps the last request, which a test reads after its call
 * has returned. The tables of error answers start a new server for each case. The last two tests
 * need no server: they build requests and forms and inspect them directly.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "base/format.h"
#include "host/auth_errors.h"
#include "host/iam.h"
#include "host/rest.h"
#include "host/uaa.h"
#include "http/test_server.h"
#include "i18n/i18n.h"
#include "i18n/sdk_locale.h"

namespace vaultry::host {
namespace {

using http::testing::TestServer;

// What the fake token service saw of the last request.
struct Seen {
  // Overwritten as a whole by each request, so only the latest one can be examined.
  std::string path, body, contentType, accept, authorization;
};

class TokenClientTest : public ::testing::Test {
 protected:
  // The expected error messages are English texts, so the English resources must be loaded and
  // installed before the first test of the suite runs.
  static void SetUpTestSuite() {
    i18n::sdk::loadAsset("i18n/resources/en_US.all.json");
    i18n::SetSdkT(i18n::sdk::Tfunc({"en_US"}));
  }

  // Answers every POST with `status` and `body`, recording the request.
  void Serve(int status, std::string body) {
    // `status` and `body` are captured by value because the handler runs after Serve has returned.
    // The mutex is needed because httplib calls handlers on its own threads while the test reads
    // seen_ on another.
    auto handler = [this, status, body](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      seen_ = {req.path, req.body, req.get_header_value("Content-Type"),
               req.get_header_value("Accept"), req.get_header_value("Authorization")};
      res.status = status;
      res.set_content(body, "application/json");
    };
    server_.server().Post(".*", handler);
    server_.Start();
  }

  // Returns a copy made under the lock, so the caller's checks run on a stable record.
  Seen seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // Leaves the token endpoint and the UAA client secret unset; the tests below rely on both,
  // expecting the default path and an empty secret field. Call Serve first, since the server's URL
  // is read here.
  iam::Client IAM() {
    iam::Config config;
    config.IAMEndpoint = server_.URL();
    config.ClientID = "id";
    config.ClientSecret = "sec";
    config.UAAClientID = "cf";
    return iam::Client(config, rest::Client());
  }

  TestServer server_;
  std::mutex mutex_;
  Seen seen_;
};

TEST_F(TokenClientTest, RenewalSendsTheExactForm) {
  Serve(200, R"({"access_token":"A","refresh_token":"R2","token_type":"Bearer",
                 "expiration":1700000000,"ignored":true})");
  auto token = IAM().GetToken(iam::RefreshTokenRequest("R1"));
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ("A", token->AccessToken);
  EXPECT_EQ("R2", token->RefreshToken);
  EXPECT_EQ("Bearer", token->TokenType);
  // "expiration" is an absolute time in Unix seconds, unlike the lifetime in "expires_in" that the
  // UAA test reads.
  EXPECT_EQ(1700000000, token->Expiry.Time().seconds);

  Seen s = seen();
  EXPECT_EQ("/identity/token", s.path);  // empty TokenEndpoint
  // The request sets no response type, yet "cloud_iam" is expected in the form. The fields come in
  // name order, which lets the whole body be compared as one string.
  EXPECT_EQ("grant_type=refresh_token&refresh_token=R1&response_type=cloud_iam", s.body);
  EXPECT_EQ("application/x-www-form-urlencoded", s.contentType);
  EXPECT_EQ("application/json", s.accept);
  EXPECT_EQ("Basic aWQ6c2Vj", s.authorization);  // id:sec
}

TEST_F(TokenClientTest, AskingForAUAATokenSendsTheUAAClient) {
  Serve(200, R"({"access_token":"A"})");
  TokenRequest request =
      iam::RefreshTokenRequest("R", {[](TokenRequest& r) {
                                 r.SetResponseType({kResponseTypeIAM, kResponseTypeUAA});
                               }});
  ASSERT_TRUE(IAM().GetToken(request).ok());
  // The two types are joined with a comma, which form encoding turns into %2C. Asking for "uaa"
  // also adds the UAA client's credentials from the config, and the unset secret is sent as an
  // empty field rather than left out.
  EXPECT_EQ(
      "grant_type=refresh_token&refresh_token=R&response_type=cloud_iam%2Cuaa&uaa_client_id=cf&"
      "uaa_client_secret=",
      seen().body);
}

// For an answer with a textual "errorCode", that code picks the error kind, and "errorDetails",
// when present, replaces "errorMessage" in the text. An answer that is not JSON, is empty, or has
// a missing or numeric code becomes kErrorResponse with the raw body quoted: {"errorCode":7}
// appears in the message unchanged.
TEST_F(TokenClientTest, IdentityServiceErrorsBecomeTypedErrors) {
  struct Case {
    int status;
    std::string body;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {400, R"({"errorCode":"CVNIM0408E","errorMessage":"expired"})",
       ErrorKind::kRefreshTokenExpiry, "expired"},
      {400, R"({"errorCode":"CVNIM0408E","errorMessage":"expired","errorDetails":"details"})",
       ErrorKind::kRefreshTokenExpiry, "details"},
      {400, R"({"errorCode":"CVNIM0407E","errorMessage":"bad"})", ErrorKind::kInvalidToken,
       "Invalid token: bad"},
      {401, R"({"errorCode":"CVNIM0400E","requirements":{"code":"C1","error":"needs 2FA"}})",
       ErrorKind::kExternalAuthentication,
       "External authentication failed. Error code: C1, message: needs 2FA"},
      {503, R"({"errorCode":"XYZ","errorMessage":"down"})", ErrorKind::kServerError,
       "Remote server error. Status code: 503, error code: XYZ, message: down"},
      {500, "oops", ErrorKind::kErrorResponse,
       "Error response from server. Status code: 500; message: oops"},
      {502, "", ErrorKind::kErrorResponse,
       "Error response from server. Status code: 502; message: "},
      {400, R"({"errorMessage":"no code"})", ErrorKind::kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"errorMessage":"no code"})"},
      {400, R"({"errorCode":7})", ErrorKind::kErrorResponse,
       R"(Error response from server. Status code: 400; message: {"errorCode":7})"},
  };
  for (const auto& c : cases) {
    // A server per case gives each its own handler. It is destroyed at the end of the iteration,
    // so the handler's reference to `c` stays valid for as long as it can be called.
    TestServer server;
    server.server().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    server.Start();
    iam::Config config;
    config.IAMEndpoint = server.URL();
    auto token = iam::Client(config, rest::Client()).GetToken(iam::RefreshTokenRequest("R"));
    ASSERT_FALSE(token.ok()) << c.body;
    EXPECT_EQ(c.kind, token.error().kind()) << c.body;
    EXPECT_EQ(c.message, token.error().message()) << c.body;
  }
}

TEST_F(TokenClientTest, SuccessWithoutUsableBodyFails) {
  // A 200 status alone is not success: without a body there is no token to return.
  Serve(200, "");
  EXPECT_EQ("empty response body", IAM().GetToken(iam::RefreshTokenRequest("R")).error().message());
}

TEST_F(TokenClientTest, TransportFailureComesBackUnchanged) {
  iam::Config config;
  config.IAMEndpoint = "http://127.0.0.1:1";  // nothing listens there
  auto token = iam::Client(config, rest::Client()).GetToken(iam::RefreshTokenRequest("R"));
  ASSERT_FALSE(token.ok());
  // No answer arrived, so the error must not carry an ErrorResponse payload; that payload marks
  // failures where the server did reply.
  EXPECT_EQ(nullptr, token.error().payload_as<rest::ErrorResponse>());
}

TEST_F(TokenClientTest, EndpointWithoutHostIsRefused) {
  // Both texts have a scheme but no "//" after it, so they parse without a host. The error quotes
  // the endpoint with the token path already appended, which shows that the joined URL is what
  // gets checked.
  for (const char* endpoint : {"https:evil.example", "mailto:a@b:c"}) {
    iam::Config config;
    config.IAMEndpoint = endpoint;
    auto token = iam::Client(config, rest::Client()).GetToken(iam::RefreshTokenRequest("R"));
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(Format("parse \"%s/identity/token\": no host in URL", endpoint),
              token.error().message());
  }
}

TEST_F(TokenClientTest, UAARenewalAndErrors) {
  Serve(200, R"({"access_token":"U","refresh_token":"UR","token_type":"bearer","expires_in":60})");
  // The config is filled by position: endpoint, client ID, then an empty secret, which is why the
  // Basic credentials below encode "cf:" with nothing after the colon.
  uaa::Client client({server_.URL(), "cf", ""}, rest::Client());
  auto token = client.GetToken(uaa::RefreshTokenRequest("old"));
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ("U", token->AccessToken);
  EXPECT_EQ(60, token->ExpiresIn);
  Seen s = seen();
  EXPECT_EQ("/oauth/token", s.path);
  // The empty "scope" field is part of the expected form, although the request never sets it.
  EXPECT_EQ("grant_type=refresh_token&refresh_token=old&response_type=uaa&scope=", s.body);
  EXPECT_EQ("Basic Y2Y6", s.authorization);  // cf:

  struct Case {
    std::string body;
    ErrorKind kind;
    std::string message;
  } cases[] = {
      {R"({"error":"invalid_grant","error_description":"gone"})", ErrorKind::kInvalidGrantType,
       "Invalid grant type: gone"},
      {R"({"error":"invalid-token","error_description":"bad"})", ErrorKind::kInvalidToken,
       "Invalid token: bad"},
      {R"({"error":"other","error_description":"d"})", ErrorKind::kServerError,
       "Remote server error. Status code: 401, error code: other, message: d"},
  };
  for (const auto& c : cases) {
    TestServer server;
    server.server().Post(".*", [&](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_content(c.body, "application/json");
    });
    server.Start();
    // Goes through ConnectToIAM rather than GetToken, so the same table also covers the error
    // mapping of the token exchange. The kind follows the "error" text, not the status, which is
    // 401 in all three cases.
    auto failed = uaa::Client({server.URL(), "cf", ""}, rest::Client()).ConnectToIAM("idt");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(c.kind, failed.error().kind());
    EXPECT_EQ(c.message, failed.error().message());
  }
}

TEST(RestRequestTest, BuildsQueryAndBodies) {
  auto built = rest::GetRequest("http://h/p?b=2&a=1").Query("b", "3").Query("c", "x y").Build();
  ASSERT_TRUE(built.ok());
  // Query adds to the values already in the URL: b=2 stays and b=3 follows it. Keys come out
  // sorted, so a moves ahead of b, and the space in "x y" becomes "+".
  EXPECT_EQ("/p?a=1&b=2&b=3&c=x+y", built->url.RequestURI());
  EXPECT_EQ(nullptr, built->body);

  auto json = rest::PostRequest("http://h/").SetBody(Json{{"k", "<v>"}}).Build();
  ASSERT_TRUE(json.ok());
  EXPECT_EQ(R"({"k":"\u003cv\u003e"})", *http::ReadAll(*json->body));

  auto multipart = rest::PostRequest("http://h/")
                       .File("up\"load", "a\\b.txt", http::NewStringReader("DATA"), "")
                       .Field("f", "v")
                       .Add("X-Extra", "1")
                       .Build();
  ASSERT_TRUE(multipart.ok());
  std::string type = http::HeaderGet(multipart->header, "Content-Type");
  // Must hold before the boundary is cut out below. The boundary is taken from the header instead
  // of being fixed in the test, and the body has to use the same one.
  ASSERT_EQ(0u, type.find("multipart/form-data; boundary="));
  std::string boundary = type.substr(type.find('=') + 1);
  // Quotes and backslashes in the part's names are escaped with a backslash, and the empty content
  // type given to File becomes application/octet-stream. A plain field gets no Content-Type line.
  EXPECT_EQ(
      "--" + boundary +
          "\r\nContent-Disposition: form-data; name=\"up\\\"load\"; filename=\"a\\\\b.txt\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\nDATA\r\n--" +
          boundary + "\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n--" + boundary +
          "--\r\n",
      *http::ReadAll(*multipart->body));
  EXPECT_EQ("1", http::HeaderGet(multipart->header, "X-Extra"));
}

TEST(TokenRequestTest, FormKeepsTheLastValueAndRefusesNil) {
  EXPECT_EQ("authentication: token request is nil", TokenRequestForm(nullptr).error().message());
  TokenRequest request(kGrantTypeIAMToken);
  request.SetTokenParam("iam_token", "first");
  // Setting a name again replaces its value, so only "second" reaches the form. With no response
  // types set, the bare form still has an empty "response_type".
  request.SetTokenParam("iam_token", "second");
  auto form = TokenRequestForm(&request);
  ASSERT_TRUE(form.ok());
  EXPECT_EQ("grant_type=iam_token&iam_token=second&response_type=", http::EncodeValues(*form));
}

}  // namespace
}  // namespace vaultry::host
