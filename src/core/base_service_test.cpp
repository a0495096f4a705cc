/*
 * Checks BaseService from building and configuring it to authenticating, sending, retrying and
 * decoding. Tests of options and configuration touch only the object, while most others send real
 * HTTP to a server started in the test process and compare both ends: the returned
 * ServiceCallResult, and what the server's handlers recorded. The fixture ties these together: its
 * routes write into members that a test reads once Request has returned, and an optional trace
 * captures the SDK logger. Broken bodies and stalls come from a raw socket server, which can break
 * the protocol on purpose, and certificate failures from a self-signed one.
 */
#include "core/base_service.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "core/basic_authenticator.h"
#include "core/bearer_token_authenticator.h"
#include "core/log.h"
#include "core/noauth_authenticator.h"
#include "core/request_builder.h"
#include "core/retryable_client.h"
#include "http/raw_server.h"
#include "http/test_server.h"

namespace vaultry::core {
namespace {

using http::testing::TestServer;

// Callers must pass a URL that NewBaseService accepts, since the result is dereferenced even if
// the expectation above it fails. An empty URL qualifies; one with braces or quotes does not.
std::shared_ptr<BaseService> NewService(const std::string& url) {
  Result<std::shared_ptr<BaseService>> service =
      NewBaseService({url, NewNoAuthAuthenticator(), false});
  EXPECT_TRUE(service.ok());
  return *service;
}

// An empty body becomes a null reader, so a test cannot ask here for a body that is present but
// has length zero.
http::Request NewRequest(const std::string& method, const std::string& url, std::string body = "") {
  Result<http::Request> request =
      http::NewRequest(method, url, body.empty() ? nullptr : http::NewStringReader(body));
  EXPECT_TRUE(request.ok());
  return *request;
}

// First in this file on purpose: when the whole binary runs in one process, no
// earlier test may have sent anything.
TEST(BaseServiceStartTest, BuildingAServiceDoesNotLoadLibcurl) {
  std::shared_ptr<BaseService> service = NewService("https://h");
  // This call and the next each replace the client, so the check below covers the plain, the
  // retrying and the non-verifying client, not just the one built first.
  service->EnableRetries(2, std::chrono::seconds(1));
  service->DisableSSLVerification();
  EXPECT_FALSE(http::IsLibCurlLoaded());
  // The kernel's list of mapped files is a second witness, independent of the flag behind
  // IsLibCurlLoaded: it would also show a libcurl that was linked in or loaded by some other
  // route.
  std::ifstream maps("/proc/self/maps");
  std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  EXPECT_EQ(std::string::npos, text.find("libcurl"));
}

TEST(BaseServiceTest, ValidatesTheURLAndAuthenticator) {
  const std::string invalid =
      "The URL property is invalid. Please remove any surrounding {, }, or \" characters.";
  // A quote at the front alone is enough to be refused; the closing one need not be there.
  EXPECT_EQ(invalid,
            NewBaseService({"\"https://h", NewNoAuthAuthenticator(), false}).error().message());
  EXPECT_EQ("Authentication information was not properly configured.",
            NewBaseService({"https://h", nullptr, false}).error().message());
  // A default-built authenticator lacks its username. The text of its own validation comes back
  // unchanged, with no prefix from the service.
  auto incomplete = std::make_shared<BasicAuthenticator>();
  EXPECT_EQ("The Username property is required but was not specified.",
            NewBaseService({"https://h", incomplete, false}).error().message());

  std::shared_ptr<BaseService> service = NewService("");
  EXPECT_EQ(invalid, service->SetServiceURL("https://h}").message());
  EXPECT_TRUE(service->SetServiceURL("").ok());
  EXPECT_TRUE(service->SetURL("https://other").ok());
  EXPECT_EQ("https://other", service->GetServiceURL());

  // The clone owns its options, so a new URL there must not reach the original. The client is
  // compared by pointer because it is shared, not copied.
  std::shared_ptr<BaseService> clone = service->Clone();
  ASSERT_TRUE(clone->SetServiceURL("https://clone").ok());
  EXPECT_EQ("https://other", service->GetServiceURL());
  EXPECT_EQ(service->Client, clone->Client);
}

TEST(BaseServiceTest, UserAgentAndClientSwitches) {
  std::shared_ptr<BaseService> service = NewService("https://h");
  const std::string agent = buildUserAgent();
  EXPECT_EQ(0u, agent.find("vaultry-core-5.1.0 (arch="));
  EXPECT_NE(std::string::npos, agent.find("; os="));
  EXPECT_EQ(')', agent.back());
  EXPECT_EQ(agent, service->UserAgent);
  service->SetUserAgent("mine/1");
  EXPECT_EQ("mine/1", service->UserAgent);
  service->SetUserAgent("");
  EXPECT_EQ(agent, service->UserAgent);

  EXPECT_FALSE(service->IsSSLDisabled());
  service->DisableSSLVerification();
  EXPECT_TRUE(service->IsSSLDisabled());
  // Zero is not "no retries": both values keep their defaults. The retrying client still replaces
  // the insecure one, which is why verification counts as on again.
  service->EnableRetries(0, std::chrono::seconds(0));
  EXPECT_FALSE(service->IsSSLDisabled());
  // Going back to a plain client does not bring back the earlier choice to skip verification;
  // whoever needs that must call DisableSSLVerification again afterwards.
  service->DisableRetries();
  EXPECT_FALSE(service->IsSSLDisabled());
}

TEST(BaseServiceTest, ConfigureServiceFromTheEnvironment) {
  // Builds a fresh service for each environment, so no case inherits settings from the one before.
  // Both directories point at a path that should not exist, which keeps configuration files on the
  // test machine from influencing the result.
  auto configure = [](std::vector<std::string> environment) {
    std::shared_ptr<BaseService> service = NewService("https://h");
    ConfigSources sources;
    sources.environment = std::move(environment);
    sources.working_directory = ::testing::TempDir() + "/no-such-dir";
    sources.home_directory = sources.working_directory;
    EXPECT_TRUE(service->ConfigureService("vaultry", sources).ok());
    return service;
  };
  // The short form "t" counts as true, just as "true" does here and "1" does in the retry case
  // below.
  std::shared_ptr<BaseService> service = configure(
      {"VAULTRY_URL=https://configured", "VAULTRY_DISABLE_SSL=true", "VAULTRY_ENABLE_GZIP=t"});
  EXPECT_EQ("https://configured", service->GetServiceURL());
  EXPECT_TRUE(service->IsSSLDisabled());
  EXPECT_TRUE(service->GetEnableGzipCompression());

  // "yes" is not a boolean and changes nothing; "false" switches compression off.
  service = configure({"VAULTRY_ENABLE_GZIP=yes"});
  EXPECT_FALSE(service->GetEnableGzipCompression());
  EXPECT_EQ("https://h", service->GetServiceURL());

  // Retries replace the insecure client: the retrying client verifies certificates.
  service = configure({"VAULTRY_DISABLE_SSL=1", "VAULTRY_ENABLE_RETRIES=true",
                       "VAULTRY_MAX_RETRIES=7", "VAULTRY_RETRY_INTERVAL=x"});
  EXPECT_FALSE(service->IsSSLDisabled());
  // The retrying client is reachable only through the transport of the HTTP client; a null cast
  // would mean that a plain client was left in place.
  auto* retrying = dynamic_cast<RetryingTransport*>(service->Client->transport().get());
  ASSERT_NE(nullptr, retrying);
  EXPECT_EQ(7, retrying->client()->RetryMax);
  // The interval "x" is not a number, so the 30 s default stays, while the valid maximum of 7
  // beside it is still applied. One bad value does not discard the other.
  EXPECT_EQ(std::chrono::seconds(30), retrying->client()->RetryWaitMax);

  std::shared_ptr<BaseService> bad = NewService("https://h");
  ConfigSources sources;
  sources.environment = {"VAULTRY_URL={https://h}"};
  EXPECT_EQ("The URL property is invalid. Please remove any surrounding {, }, or \" characters.",
            bad->ConfigureService("vaultry", sources).message());
}

// An authenticator whose token service refused the credentials.
class RefusedAuthenticator : public Authenticator {
 public:
  std::string AuthenticationType() const override { return "refused"; }
  // Validation has to pass, so that the failure comes from the authentication step of a request
  // and not from an earlier check.
  Error Validate() const override { return Error(); }
  // The error carries the token service's answer. Request is expected to hand that answer on as
  // its own response, which is how a caller sees status 400 although the service itself was never
  // contacted.
  Error Authenticate(http::Request&) override {
    auto response = std::make_shared<DetailedResponse>();
    response->StatusCode = 400;
    return NewAuthenticationError(response, "bad api key");
  }
};

class BaseServiceServerTest : public ::testing::Test {
 protected:
  // Routes are registered before the server starts, and the service is built last because it needs
  // the URL of the running server.
  void SetUp() override {
    httplib::Server& s = server_.server();
    s.Get("/headers", [](const httplib::Request& req, httplib::Response& res) {
      Json headers = Json::object();
      // Values are collected in an array per name, so a header sent twice would show up as two
      // elements instead of hiding behind the last one.
      for (const auto& [name, value] : req.headers) headers[name].push_back(value);
      res.set_content(headers.dump(), "application/json; charset=utf-8");
    });
    // Lets the test dictate the answer: the status comes from the path, the content type and body
    // from the query. Without a type no content is set at all, so the body parameter then has no
    // effect.
    s.Get(R"(/answer/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      std::string type = req.get_param_value("type");
      std::string body = req.get_param_value("body");
      if (!type.empty()) res.set_content(body, type.c_str());
    });
    s.Get("/deep", [](const httplib::Request&, httplib::Response& res) {
      // A hundred thousand opening brackets and no closing one: a decoder that recursed without a
      // limit could exhaust the stack here.
      res.set_content(std::string(100000, '['), "application/json");
    });
    s.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      // Keeps the whole request for the test to inspect. The answer holds a "payload" member so
      // that hiding of secrets can be checked on responses as well as on requests.
      echoed_ = req;
      res.set_content(R"({"payload":"answered secret","id":"1"})", "application/json");
    });
    // Redirects to the echo route with the status named in the query, so that a test can tell from
    // the echoed request whether the body survived the redirect.
    s.Post("/moved", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/echo", std::stoi(req.get_param_value("status")));
    });
    s.Post("/flaky", [this](const httplib::Request& req, httplib::Response& res) {
      // One entry is added per attempt, so the size of the list is the number of attempts and its
      // contents show whether each one sent the full body.
      bodies_.push_back(req.body);
      res.status = std::stoi(req.get_param_value("status"));
      // The default of "0" makes retries follow at once, unless a test asks for another value.
      res.set_header("Retry-After",
                     req.has_param("retry_after") ? req.get_param_value("retry_after") : "0");
    });
    server_.Start();
    service_ = NewService(server_.URL());
  }

  // SetLogger outlives a single test, and the tracing logger writes into a member of this fixture.
  // It must be replaced before the fixture is destroyed, or later log lines would go to a dead
  // object.
  void TearDown() override { SetLogger(NewLogger(kLevelError, nullptr, nullptr)); }

  // Captures the SDK logger's lines at level 4.
  StringWriter& Trace() {
    // The same writer serves both outputs of the logger, so lines land in one text whichever
    // output they are meant for. It writes to trace_ through a plain pointer.
    auto writer = std::make_shared<LineWriter>(&trace_, "", false);
    SetLogger(NewLogger(kLevelDebug, writer, writer));
    return trace_;
  }

  // The path of an answer with that status, content type and body.
  static std::string Answer(int status, const std::string& type, const std::string& body) {
    // Type and body are escaped because JSON, HTML, "&" and "%" would otherwise be cut or altered
    // in the query before the server could send them back.
    return "/answer/" + std::to_string(status) + "?type=" + http::QueryEscape(type) +
           "&body=" + http::QueryEscape(body);
  }

  ServiceCallResult Get(const std::string& path, ResultKind kind) {
    http::Request request = NewRequest("GET", server_.URL() + path);
    return service_->Request(request, kind);
  }

  TestServer server_;
  std::shared_ptr<BaseService> service_;
  // The last request that reached the echo route. It keeps its value until overwritten, so a test
  // that sends several requests must reset it in between.
  httplib::Request echoed_;
  // Bodies received by the flaky route, in order of arrival. Tests that loop over cases clear it
  // first, since the attempts are counted by its size.
  std::vector<std::string> bodies_;
  StringWriter trace_;
};

TEST_F(BaseServiceServerTest, DefaultHeadersUserAgentAndAuthorization) {
  service_->Options->Authenticator = *NewBasicAuthenticator("u", "p");
  // The values of one default header are joined without a separator into a single line, so "a" and
  // "b" arrive as "ab". The name is sent in canonical form, X-Default.
  service_->SetDefaultHeaders({{"x-default", {"a", "b"}}});
  ServiceCallResult result = Get("/headers", ResultKind::kJSON);
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  const Json* headers = result.response->GetResultAsMap();
  ASSERT_NE(nullptr, headers);
  EXPECT_EQ(Json({"ab"}), headers->at("X-Default"));
  EXPECT_EQ(Json({service_->UserAgent}), headers->at("User-Agent"));
  // The credentials are the Base64 form of "u:p".
  EXPECT_EQ(Json({"Basic dTpw"}), headers->at("Authorization"));

  http::Request own = NewRequest("GET", server_.URL() + "/headers");
  // A user agent already set on the request wins over the one of the service.
  own.header["User-Agent"] = {"caller/2"};
  result = service_->Request(own, ResultKind::kJSON);
  EXPECT_EQ(Json({"caller/2"}), result.response->GetResultAsMap()->at("User-Agent"));
}

TEST_F(BaseServiceServerTest, HeaderThatCouldSplitIsRefusedAndNotRetried) {
  struct Case {
    http::Header defaults;
    // The error member holds only the middle of the expected message; the request line in front
    // and the list of forbidden characters behind it are added in the loop.
    std::string token, user_agent, error;
  } cases[] = {
      {{{"x-team", {"a\r\nX-Injected: 1"}}}, "t", "", "invalid value of header \"X-Team\""},
      {{{"Bad Name", {"v"}}}, "t", "", "invalid header name \"Bad Name\""},
      {{}, "t\r\nX-Injected: 1", "", "invalid value of header \"Authorization\""},
      {{}, std::string("t\0", 2), "", "invalid value of header \"Authorization\""},
      {{}, "t", "agent\n", "invalid value of header \"User-Agent\""},
  };
  StringWriter& trace = Trace();
  // Retries are switched on so that the last check means something: a refused header would fail
  // the same way each time, and must end the call at the first attempt.
  service_->EnableRetries(2, std::chrono::milliseconds(1));
  for (const Case& c : cases) {
    // All three sources are set anew for each case, so a bad value cannot leak into the next. An
    // empty user agent restores the default one.
    service_->SetDefaultHeaders(c.defaults);
    service_->Options->Authenticator = *NewBearerTokenAuthenticator(c.token);
    service_->SetUserAgent(c.user_agent);
    ServiceCallResult result = Get("/headers", ResultKind::kJSON);
    // Only a refused value names the forbidden characters; a refused name such as "Bad Name" ends
    // after the name itself.
    EXPECT_EQ(
        "Get \"" + server_.URL() + "/headers\": " + c.error +
            (c.error.find("value") != std::string::npos ? ": CR, LF and NUL are not allowed" : ""),
        result.error.message());
    // The request is refused before anything is sent, so there is no answer to report.
    EXPECT_EQ(nullptr, result.response);
  }
  EXPECT_EQ(std::string::npos, trace.str().find("retrying in"));
}

TEST_F(BaseServiceServerTest, ErrorAnswers) {
  struct Case {
    int status;
    std::string type, body;
    std::string message;
    bool has_result;
    // The body as text, expected only where it was not decoded into an object. It is absent for
    // the 503 case, which has no body at all.
    std::optional<std::string> raw;
  } cases[] = {
      {404, "application/json", R"({"errors":[{"message":"x"}],"message":"y"})", "x", true,
       std::nullopt},
      {404, "application/json", R"({"errors":[],"message":"y"})", "y", true, std::nullopt},
      {400, "application/json", R"({"error":5,"errorMessage":"100% %d wrong"})", "100% %d wrong",
       true, std::nullopt},
      {409, "application/json", R"({"errors":[{"code":"c"}]})", "", true, std::nullopt},
      {404, "text/html", "<h1>gone</h1>", "Not Found", false, "<h1>gone</h1>"},
      {500, "application/json", "[1,2]", "Internal Server Error", false, "[1,2]"},
      {503, "", "", "Service Unavailable", false, std::nullopt},
      {599, "text/plain", "odd", "", false, "odd"},
  };
  // The cases fix the order of the message sources. In the 400 case "error" is a number and is
  // passed over, and "100% %d wrong" must come out literally, not be taken as a format. In the 409
  // case the first element is an object without a message, which gives an empty text and not the
  // reason phrase. HTML and the array [1,2] fall back to the phrase of the status, and 599 has
  // none.
  for (const Case& c : cases) {
    ServiceCallResult result = Get(Answer(c.status, c.type, c.body), ResultKind::kJSON);
    ASSERT_NE(nullptr, result.response) << c.body;
    EXPECT_EQ(c.status, result.response->StatusCode);
    // Must hold even where the message is empty, as for 409 and 599. Callers therefore have to
    // test ok() and not the text.
    EXPECT_FALSE(result.error.ok()) << c.body;
    EXPECT_EQ(c.message, result.error.message()) << c.body;
    EXPECT_EQ(c.has_result, result.response->GetResultAsMap() != nullptr) << c.body;
    EXPECT_EQ(c.raw, result.response->RawResult) << c.body;
  }
}

TEST_F(BaseServiceServerTest, SuccessAnswers) {
  ServiceCallResult none = Get("/answer/204", ResultKind::kNone);
  EXPECT_TRUE(none.error.ok());
  EXPECT_EQ(204, none.response->StatusCode);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(none.response->Result));

  // The body "[" is broken JSON, yet the call succeeds, because without a holder the body is not
  // read.
  ServiceCallResult no_holder = Get(Answer(200, "application/json", "["), ResultKind::kNone);
  EXPECT_TRUE(no_holder.error.ok());

  ServiceCallResult empty_json = Get(Answer(200, "application/json", ""), ResultKind::kJSON);
  EXPECT_EQ(0u, empty_json.error.message().find(
                    "An error occurred while unmarshalling the response body: "));
  // The raw result is present and empty, not absent: an answer that had an empty body stays
  // distinguishable from one whose body was not kept.
  EXPECT_EQ(std::optional<std::string>(""), empty_json.response->RawResult);

  // Nesting far beyond the decoder's limit is refused, not followed.
  ServiceCallResult deep = Get("/deep", ResultKind::kJSON);
  EXPECT_EQ(0u,
            deep.error.message().find("An error occurred while unmarshalling the response body: "));

  ServiceCallResult text = Get(Answer(200, "text/plain", "hi"), ResultKind::kText);
  EXPECT_TRUE(text.error.ok());
  EXPECT_EQ("hi", std::get<std::string>(text.response->Result));

  // A content type other than JSON is refused before any decoding. Here the body is kept as bytes
  // in Result, unlike a failed decoding, which keeps it as text in RawResult.
  ServiceCallResult unexpected = Get(Answer(200, "text/plain", "hi"), ResultKind::kJSON);
  EXPECT_EQ("The response contained unexpected content", unexpected.error.message());
  EXPECT_EQ((std::vector<uint8_t>{'h', 'i'}),
            std::get<std::vector<uint8_t>>(unexpected.response->Result));

  // Request returns before the body is consumed; the reader stays usable afterwards and delivers
  // the text only now.
  ServiceCallResult stream = Get(Answer(200, "text/plain", "streamed"), ResultKind::kStream);
  auto reader = std::get<std::shared_ptr<http::Reader>>(stream.response->Result);
  EXPECT_EQ("streamed", *http::ReadAll(*reader));
}

TEST_F(BaseServiceServerTest, ObjectHolderTakesOnlyAnObjectOrNull) {
  const std::string kUnmarshalling = "An error occurred while unmarshalling the response body: ";
  struct Case {
    std::string body;
    std::string message;  // "" for success
  } cases[] = {
      {"{}", ""},
      {R"({"a":[1]})", ""},
      {"null", ""},
      {"[]", kUnmarshalling + "cannot decode a JSON array into an object"},
      {"[1]", kUnmarshalling + "cannot decode a JSON array into an object"},
      {R"("text")", kUnmarshalling + "cannot decode a JSON string into an object"},
      {"42", kUnmarshalling + "cannot decode a JSON number into an object"},
      {"true", kUnmarshalling + "cannot decode a JSON boolean into an object"},
      // The raw body keeps escapes as they came.
      {R"(["a\nb\u00e9\\"])", kUnmarshalling + "cannot decode a JSON array into an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ServiceCallResult result =
        Get(Answer(200, "application/json", c.body), ResultKind::kJSONObject);
    ASSERT_NE(nullptr, result.response);
    EXPECT_EQ(200, result.response->StatusCode);
    EXPECT_EQ(c.message, result.error.message());
    if (c.message.empty()) {
      // The tree is converted and compared with a separate parse of the same body, which also
      // covers "null", where the root is a JSON null and not a missing tree.
      EXPECT_EQ(*ParseJSON(c.body),
                ToJson(std::get<std::shared_ptr<const JsonTree>>(result.response->Result)->root()));
      EXPECT_EQ(std::nullopt, result.response->RawResult);
    } else {
      // On a refused value nothing half-decoded is left behind: Result stays empty and the
      // untouched body is found in RawResult.
      EXPECT_TRUE(std::holds_alternative<std::monostate>(result.response->Result));
      EXPECT_EQ(c.body, result.response->RawResult);
    }
  }

  // Neither an empty nor a broken body decodes; the generic holder takes any value.
  ServiceCallResult empty = Get(Answer(200, "application/json", ""), ResultKind::kJSONObject);
  EXPECT_EQ(0u, empty.error.message().find(kUnmarshalling));
  EXPECT_EQ(std::optional<std::string>(""), empty.response->RawResult);
  ServiceCallResult broken = Get(Answer(200, "application/json", "[1"), ResultKind::kJSONObject);
  EXPECT_EQ(0u, broken.error.message().find(kUnmarshalling));
  EXPECT_EQ(std::optional<std::string>("[1"), broken.response->RawResult);
  // The first member parses and its escapes are valid; the text breaks off only after the second
  // key. The raw body must still show the escapes as sent, even though the decoder has already
  // passed over them.
  const std::string escaped_then_broken = R"({"a":"x\ty\u00e9","b":)";
  ServiceCallResult escaped =
      Get(Answer(200, "application/json", escaped_then_broken), ResultKind::kJSONObject);
  EXPECT_EQ(0u, escaped.error.message().find(kUnmarshalling));
  EXPECT_EQ(escaped_then_broken, escaped.response->RawResult);
  // The same kind of body that the object holder refuses above is accepted here, so the limit
  // belongs to the holder and not to the parser.
  ServiceCallResult generic = Get(Answer(200, "application/json", "[1]"), ResultKind::kJSON);
  EXPECT_TRUE(generic.error.ok());
  EXPECT_EQ(Json::array({1}), std::get<Json>(generic.response->Result));
}

TEST_F(BaseServiceServerTest, AuthenticationFailures) {
  service_->Options->Authenticator = std::make_shared<RefusedAuthenticator>();
  ServiceCallResult result = Get("/headers", ResultKind::kJSON);
  EXPECT_EQ("An error occurred while performing the 'authenticate' step: bad api key",
            result.error.message());
  // This is the answer of the token service, taken from the authenticator's error; the route asked
  // for would have answered 200.
  ASSERT_NE(nullptr, result.response);
  EXPECT_EQ(400, result.response->StatusCode);

  // Writing to the options directly goes around the check made when a service is built, so Request
  // has to check for a missing authenticator itself.
  service_->Options->Authenticator = nullptr;
  result = Get("/headers", ResultKind::kJSON);
  EXPECT_EQ("Authentication information was not properly configured.", result.error.message());
  EXPECT_EQ(nullptr, result.response);
}

TEST_F(BaseServiceServerTest, TraceHidesSecretsAndKeepsTheBody) {
  StringWriter& trace = Trace();
  service_->Options->Authenticator = *NewBasicAuthenticator("u", "p");
  http::Request request =
      NewRequest("POST", server_.URL() + "/echo", R"({"name":"n","payload":"the secret"})");
  request.header["Content-Type"] = {"application/json"};
  ServiceCallResult result = service_->Request(request, ResultKind::kJSON);
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  // Hiding applies to the trace alone; the server must receive the body with its real payload.
  EXPECT_EQ(R"({"name":"n","payload":"the secret"})", echoed_.body);
  std::string text = trace.str();
  EXPECT_NE(std::string::npos, text.find("[Debug] Request:\nPOST /echo HTTP/1.1\r\n"));
  EXPECT_NE(std::string::npos, text.find("Authorization: [PRIVATE DATA HIDDEN]\r\n"));
  EXPECT_NE(std::string::npos, text.find(R"({"name":"n","payload":"[PRIVATE DATA HIDDEN]"})"));
  EXPECT_NE(std::string::npos, text.find("[Debug] Response:\nHTTP/1.1 200 OK\r\n"));
  EXPECT_NE(std::string::npos, text.find(R"({"payload":"[PRIVATE DATA HIDDEN]","id":"1"})"));
  // Searching for the word with its closing quote catches both "the secret" in the request and
  // "answered secret" in the response.
  EXPECT_EQ(std::string::npos, text.find("secret\""));
  EXPECT_EQ(std::string::npos, text.find("dTpw"));
}

TEST_F(BaseServiceServerTest, GzipBodyIsReadBackByTheServer) {
  service_->SetEnableGzipCompression(true);
  RequestBuilder builder("POST");
  // Compression is done by the request builder, so the service's setting has to be carried over to
  // it before Build; Request is handed a body that is already compressed.
  builder.EnableGzipCompression = service_->GetEnableGzipCompression();
  ASSERT_TRUE(builder.ResolveRequestURL(service_->GetServiceURL(), "/echo", nullptr).ok());
  std::string big(300000, 'z');
  builder.AddHeader("Content-Type", "text/plain").SetBodyContentString(big);
  http::Request request = *builder.Build();
  ServiceCallResult result = service_->Request(request, ResultKind::kJSON);
  ASSERT_TRUE(result.error.ok()) << result.error.message();
  EXPECT_EQ("gzip", echoed_.get_header_value("Content-Encoding"));
  // The server library unpacks the body but leaves the Content-Encoding header in place, which
  // allows both to be checked on the same recorded request.
  EXPECT_EQ(big, echoed_.body);
}

// A 307 or 308 sends the body again, also when it goes out compressed, with retries
// off or on.
TEST_F(BaseServiceServerTest, RedirectedRequestSendsItsBodyAgain) {
  // Retries off must come first: the service is shared by all eight combinations, and nothing in
  // the loop switches retries off again.
  for (bool retries : {false, true}) {
    for (bool gzip : {false, true}) {
      for (const char* status : {"307", "308"}) {
        SCOPED_TRACE(std::string(status) + (gzip ? " gzip" : "") + (retries ? " retries" : ""));
        service_->SetEnableGzipCompression(gzip);
        if (retries) service_->EnableRetries(1, std::chrono::milliseconds(1));
        RequestBuilder builder("POST");
        builder.EnableGzipCompression = service_->GetEnableGzipCompression();
        ASSERT_TRUE(builder.ResolveRequestURL(service_->GetServiceURL(), "/moved", nullptr).ok());
        builder.AddQuery("status", status);
        builder.AddHeader("Content-Type", "application/json");
        ASSERT_TRUE(builder.SetBodyContentJSON(Json{{"payload", "sent twice"}}).ok());
        http::Request request = *builder.Build();
        // Without this reset, the request of the previous round could satisfy the checks even if
        // the body were lost this time.
        echoed_ = {};
        ServiceCallResult result = service_->Request(request, ResultKind::kJSON);
        ASSERT_TRUE(result.error.ok()) << result.error.message();
        // The JSON body setter ends its text with a newline, which is part of what is sent.
        EXPECT_EQ("{\"payload\":\"sent twice\"}\n", echoed_.body);
        EXPECT_EQ(gzip ? "gzip" : "", echoed_.get_header_value("Content-Encoding"));
      }
    }
  }
}

TEST_F(BaseServiceServerTest, RetriesUpToTheMaximumThenReportsTheLastAnswer) {
  StringWriter& trace = Trace();
  service_->EnableRetries(2, std::chrono::milliseconds(1));
  http::Request request = NewRequest("POST", server_.URL() + "/flaky?status=503", "again");
  ServiceCallResult result = service_->Request(request, ResultKind::kJSON);
  EXPECT_EQ("Service Unavailable", result.error.message());
  EXPECT_EQ(503, result.response->StatusCode);
  // Two retries after the first attempt make three. Each must send "again" in full, so the body
  // has to be rewound before every further attempt.
  EXPECT_EQ((std::vector<std::string>{"again", "again", "again"}), bodies_);
  std::string url = server_.URL() + "/flaky?status=503";
  EXPECT_NE(std::string::npos, trace.str().find("[DEBUG] POST " + url + "\n"));
  // The wait is 0 s because the route answers with Retry-After 0. The number left is counted
  // before the retry it announces, so it runs from 2 to 1 and no line follows the third answer.
  EXPECT_NE(std::string::npos,
            trace.str().find("[DEBUG] POST " + url + " (status: 503): retrying in 0s (2 left)\n"));
  EXPECT_NE(std::string::npos,
            trace.str().find("[DEBUG] POST " + url + " (status: 503): retrying in 0s (1 left)\n"));

  // 429 and 500 are tried again, giving three bodies each. 501 is left alone although it is a
  // server error, and so is 400, giving one body each.
  for (int status : {429, 500, 501, 400}) {
    bodies_.clear();
    http::Request again =
        NewRequest("POST", server_.URL() + "/flaky?status=" + std::to_string(status), "b");
    service_->Request(again, ResultKind::kJSON);
    EXPECT_EQ(status == 429 || status == 500 ? 3u : 1u, bodies_.size()) << status;
  }
}

// A success answer whose body breaks off reports the failure to read the body, with the
// transport's text as its cause and the answer's status and headers. With retries on it
// is tried again, as a failure without answer is.
TEST(BaseServiceBrokenBodyTest, BodyThatBreaksOffIsAReadFailure) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
  for (bool retries : {false, true}) {
    SCOPED_TRACE(retries ? "retries on" : "retries off");
    // The header promises 100 bytes, but only the 13 of the opening fragment are sent before the
    // connection closes. The status line and headers are therefore complete while the body is not.
    http::testing::RawServer server(head + "Content-Length: 100\r\n\r\n{\"resources\":",
                                    http::testing::RawServer::kClose);
    std::shared_ptr<BaseService> service = NewService(server.URL());
    if (retries) service->EnableRetries(2, std::chrono::milliseconds(1));
    http::Request request = NewRequest("GET", server.URL() + "/api/v1/secret_groups");
    ServiceCallResult result = service->Request(request, ResultKind::kJSON);
    const std::string prefix = "An error occurred while reading the response body: Get \"" +
                               server.URL() + "/api/v1/secret_groups\": ";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // What follows is the transport's own text, of which only the presence is checked.
    EXPECT_EQ(0u, result.error.message().rfind(prefix, 0)) << result.error.message();
    EXPECT_GT(result.error.message().size(), prefix.size());
    ASSERT_NE(nullptr, result.response);
    EXPECT_EQ(200, result.response->StatusCode);
    // The server closes after each answer, so connections equal attempts: one without retries, and
    // one plus two with them.
    EXPECT_EQ(retries ? 3 : 1, server.connections());
  }
}

// A server that stops talking ends the attempt at the stall limit; with retries on, the
// attempt is tried again.
TEST(BaseServiceStallTest, StalledAttemptIsRetried) {
  http::testing::RawServer silent("", http::testing::RawServer::kHold);
  auto retrying = std::make_shared<RetryableClient>();
  http::TransportSettings settings;
  // A short limit keeps the test quick. It applies to each attempt on its own, so the two attempts
  // take about 400 ms together.
  settings.stall_limit = std::chrono::milliseconds(200);
  retrying->HTTPClient = http::NewClient(settings);
  retrying->RetryMax = 1;
  retrying->RetryWaitMin = retrying->RetryWaitMax = std::chrono::milliseconds(1);
  std::shared_ptr<BaseService> service = NewService(silent.URL());
  // The client is assembled by hand because EnableRetries takes only a count and a maximum wait,
  // with no way to pass a stall limit.
  service->SetHTTPClient(
      std::make_shared<http::Client>(std::make_shared<RetryingTransport>(retrying)));
  http::Request request = NewRequest("POST", silent.URL() + "/x", "{}");
  ServiceCallResult result = service->Request(request, ResultKind::kJSON);
  EXPECT_EQ("Post \"" + silent.URL() + "/x\": nothing arrived for 200 ms", result.error.message());
  EXPECT_EQ(ErrorKind::kStalled, result.error.kind());
  // The first attempt and the single allowed retry. The error reported above is the one of an
  // attempt, with no added text about retries having run out.
  EXPECT_EQ(2, silent.connections());
}

TEST_F(BaseServiceServerTest, RetryAfterBeyondTheLimitReportsTheAnswerAtOnce) {
  StringWriter& trace = Trace();
  service_->EnableRetries(2, std::chrono::milliseconds(1));
  char tomorrow[64];
  // One day ahead, written below as an HTTP date. This gives the date form of the header the same
  // length as the case "86400" in seconds.
  std::time_t later = std::time(nullptr) + 86400;
  std::tm gmt{};
  std::strftime(tomorrow, sizeof tomorrow, "%a, %d %b %Y %H:%M:%S GMT", gmtime_r(&later, &gmt));
  struct Case {
    std::string retry_after;
    size_t attempts;
  } cases[] = {
      {"86400", 1},  {"301", 1}, {"99999999999999999999999", 1},
      {tomorrow, 1}, {"0", 3},   {"Thu, 01 Jan 1970 00:00:00 GMT", 3},
      {"soon", 3},   {"", 3},
  };
  // Waits above 300 s end the call after one attempt, with 301 as the first value beyond the
  // limit; a number with too many digits for an integer counts as too long, not as invalid. Zero
  // and a date in the past allow the retry at once. Text that is neither number nor date, or
  // nothing at all, does not stop the three attempts.
  for (const Case& c : cases) {
    bodies_.clear();
    // An empty value still puts the parameter into the query, so the route sends an empty
    // Retry-After instead of its default "0". Escaping protects the spaces, commas and colons of
    // the dates.
    http::Request request = NewRequest(
        "POST", server_.URL() + "/flaky?status=503&retry_after=" + http::QueryEscape(c.retry_after),
        "b");
    ServiceCallResult result = service_->Request(request, ResultKind::kJSON);
    EXPECT_EQ(c.attempts, bodies_.size()) << c.retry_after;
    EXPECT_EQ("Service Unavailable", result.error.message()) << c.retry_after;
    ASSERT_NE(nullptr, result.response);
    EXPECT_EQ(503, result.response->StatusCode);
  }
  EXPECT_NE(
      std::string::npos,
      trace.str().find(" (status: 503): Retry-After 86400 is longer than 300s, not retrying\n"));
}

TEST(BaseServiceTLSTest, CertificateFailureGivesTheAdvice) {
  TestServer server(http::testing::NewSelfSignedServer());
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.Start(/*tls=*/true);
  std::shared_ptr<BaseService> service = NewService(server.URL());
  http::Request request = NewRequest("GET", server.URL() + "/");
  ServiceCallResult refused = service->Request(request, ResultKind::kJSON);
  // The handshake fails before any HTTP is exchanged, so only the error is set.
  EXPECT_EQ(nullptr, refused.response);
  const std::string advice =
      "The connection failed because the SSL certificate is not valid. To use a self-signed "
      "certificate, disable verification of the server's SSL certificate by invoking the "
      "DisableSSLVerification() function on your service instance and/or use the "
      "DisableSSLVerification option of the authenticator.\n";
  EXPECT_EQ(0u, refused.error.message().find(advice));
  // The longer message shows that the transport's own reason follows the advice and is not
  // replaced by it.
  EXPECT_GT(refused.error.message().size(), advice.size());

  // DISABLE_SSL in the service's external configuration lets it through.
  ConfigSources sources;
  sources.environment = {"VAULTRY_DISABLE_SSL=true"};
  sources.working_directory = ::testing::TempDir() + "/no-such-dir";
  // Configuring replaces the client of the existing service, so the same object that was refused
  // above now gets through without being rebuilt.
  ASSERT_TRUE(service->ConfigureService("vaultry", sources).ok());
  http::Request again = NewRequest("GET", server.URL() + "/");
  EXPECT_TRUE(service->Request(again, ResultKind::kJSON).error.ok());
}

TEST(GetErrorMessageTest, ChoosesTheFirstUsableMember) {
  struct Case {
    const char* document;
    const char* want;
  } cases[] = {
      {R"({"errors":[{"message":"first"},{"message":"second"}],"error":"e"})", "first"},
      {R"({"errors":["text"],"error":"e"})", "e"},
      {R"({"error":{"nested":1},"message":"m"})", "m"},
      {R"({"errorMessage":"em"})", "em"},
      {R"({"other":1})", "Bad Request"},
  };
  // An element of "errors" that is plain text is passed over in favour of "error", and an "error"
  // that is an object in favour of "message". With no usable member, status 400 supplies its
  // reason phrase.
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, getErrorMessage(*ParseJSON(c.document), 400)) << c.document;
  }
}

}  // namespace
}  // namespace vaultry::core
