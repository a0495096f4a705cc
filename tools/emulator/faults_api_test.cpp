// Fault injection through the control endpoints.
#include <chrono>
#include <regex>

#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

Reply AddFault(TestEmulator& e, const std::string& rule) {
  // Any content type is accepted, so a plain `curl -d` works.
  return e.Call("POST", "/_emulator/faults", rule, {}, "application/x-www-form-urlencoded");
}

TEST(Faults, StatusFaultsFailTheNextRequestsWithoutDoingThem) {
  TestEmulator e(TestEmulator::Open());
  // Methods match in any letter case.
  Reply added = AddFault(e, R"({"kind":"status","status":503,"count":2,"retry_after":"3",
                               "path":"/api/v1/secret_groups","method":"post"})");
  ASSERT_EQ(201, added.status) << added.body;
  const Json group = Single(kGroupCollection, {{"name", "g"}});

  EXPECT_EQ(200, e.Get("/api/v1/secret_groups").status);  // another method
  for (int i = 0; i < 2; ++i) {
    Reply failed = e.Post("/api/v1/secret_groups", group);
    EXPECT_EQ(503, failed.status);
    EXPECT_EQ("3", failed.headers.find("Retry-After")->second);
    EXPECT_EQ("Injected fault: Service Unavailable", failed.Message());
    EXPECT_EQ("service_unavailable", failed.json["errors"][0]["code"]);
  }
  EXPECT_EQ(0, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
  EXPECT_EQ(201, e.Post("/api/v1/secret_groups", group).status);

  // Rules are used in order; a 429 with its default count of one.
  AddFault(e, R"([{"kind":"status","status":429},{"kind":"status","status":500}])");
  EXPECT_EQ(429, e.Get("/api/v1/secret_groups").status);
  EXPECT_EQ(500, e.Get("/api/v1/secret_groups").status);
  EXPECT_EQ(200, e.Get("/api/v1/secret_groups").status);
}

TEST(Faults, NotJsonAndTruncatedAnswers) {
  TestEmulator e(TestEmulator::Open());
  AddFault(e, R"({"kind":"not_json"})");
  Reply not_json = e.Get("/api/v1/secret_groups");
  EXPECT_EQ(200, not_json.status);
  EXPECT_EQ("application/json", not_json.headers.find("Content-Type")->second);
  EXPECT_EQ("<html><body>this is not JSON</body></html>", not_json.body);

  AddFault(e,
           R"({"kind":"not_json","status":502,"content_type":"text/html","body":"bad gateway"})");
  Reply gateway = e.Get("/api/v1/secret_groups");
  EXPECT_EQ(502, gateway.status);
  EXPECT_EQ("text/html", gateway.headers.find("Content-Type")->second);
  EXPECT_EQ("bad gateway", gateway.body);

  // Answers that carry no body carry none, whatever the rule gave.
  AddFault(e, R"({"kind":"not_json","status":204,"body":"ignored"})");
  Reply empty = e.Get("/api/v1/secret_groups");
  EXPECT_EQ(204, empty.status);
  EXPECT_EQ("", empty.body);

  // A truncated answer still does the work: the group exists afterwards.
  AddFault(e, R"({"kind":"truncate"})");
  Reply cut = e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}}));
  EXPECT_EQ(0, cut.status);  // the client saw the connection close early
  EXPECT_EQ(1, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
}

TEST(Faults, DelaysAndTokenEndpoints) {
  EmulatorOptions o;
  o.auth = AuthModes{.token = true};
  o.api_keys = {{"k", true}};
  TestEmulator e(o);
  AddFault(e, R"({"kind":"status","status":400,"path":"/identity/token"})");
  const std::string grant =
      "grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=k";
  EXPECT_EQ(
      400,
      e.Call("POST", "/identity/token", grant, {}, "application/x-www-form-urlencoded").status);

  AddFault(e, R"({"kind":"delay","delay_ms":300})");
  auto start = std::chrono::steady_clock::now();
  Reply delayed = e.Call("POST", "/identity/token", grant, {}, "application/x-www-form-urlencoded");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(200, delayed.status);
}

TEST(Faults, ControlEndpoints) {
  TestEmulator e(TestEmulator::Open());
  struct Case {
    std::string rule;
    std::string message;
  } cases[] = {
      {R"({"kind":"explode"})", "'kind' must be status, delay, truncate or not_json."},
      {R"({"count":2})", "'kind' must be status, delay, truncate or not_json."},
      {R"({"kind":"status","status":200})", "A status fault needs a 'status' from 400 to 599."},
      {R"({"kind":"delay"})", "A delay fault needs 'delay_ms'."},
      {R"({"kind":"delay","delay_ms":120001})", "'delay_ms' must be an integer from 0 to 120000."},
      {R"({"kind":"status","count":0})", "'count' must be an integer from 1 to 1000000."},
      {R"({"kind":"status","path":"api"})", "'path' must start with \"/\"."},
      {R"("status")", "A fault must be a JSON object."},
  };
  for (const auto& c : cases) {
    Reply bad = AddFault(e, c.rule);
    EXPECT_EQ(400, bad.status) << c.rule;
    EXPECT_EQ(c.message, bad.Message()) << c.rule;
  }
  // A list with one bad rule adds none.
  EXPECT_EQ(400, AddFault(e, R"([{"kind":"truncate"},{"kind":"x"}])").status);
  EXPECT_EQ(Json({{"faults", Json::array()}}), e.Get("/_emulator/faults").json);

  // Each kind is written back by its name, with the defaults its rule was given.
  Reply every_kind = AddFault(e, R"([{"kind":"status"},{"kind":"delay","delay_ms":5},
                                     {"kind":"truncate","method":"get"},{"kind":"not_json"}])");
  EXPECT_EQ(201, every_kind.status);
  EXPECT_EQ(R"({"faults":[{"kind":"status","count":1,"path":"/","status":503},)"
            R"({"kind":"delay","count":1,"path":"/","delay_ms":5},)"
            R"({"kind":"truncate","count":1,"path":"/","method":"GET"},)"
            R"({"kind":"not_json","count":1,"path":"/","status":200,)"
            R"("content_type":"application/json",)"
            // The answers' writer escapes markup characters.
            R"("body":"\u003chtml\u003e\u003cbody\u003ethis is not JSON)"
            R"(\u003c/body\u003e\u003c/html\u003e"}]})",
            every_kind.body);
  EXPECT_EQ(204, e.Delete("/_emulator/faults").status);

  AddFault(e, R"({"kind":"status","count":3})");
  EXPECT_EQ(
      Json({{"faults", {{{"kind", "status"}, {"count", 3}, {"path", "/"}, {"status", 503}}}}}),
      e.Get("/_emulator/faults").json);
  EXPECT_EQ(503, e.Get("/api/v1/secret_groups").status);
  EXPECT_EQ(2, e.Get("/_emulator/faults").json["faults"][0]["count"]);
  EXPECT_EQ(204, e.Delete("/_emulator/faults").status);
  EXPECT_EQ(200, e.Get("/api/v1/secret_groups").status);

  // Reset forgets the state and the pending faults.
  e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}}));
  AddFault(e, R"({"kind":"truncate"})");
  EXPECT_EQ(204, e.Call("POST", "/_emulator/reset", "").status);
  EXPECT_EQ(0, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
  EXPECT_EQ(404, e.Get("/_emulator/other").status);
}

TEST(AccessLog, OneLinePerRequestWithoutSecrets) {
  EmulatorOptions o;
  o.auth = AuthModes{.token = true};
  o.api_keys = {{"the-api-key", true}};
  TestEmulator e(o);
  Reply grant =
      e.Call("POST", "/identity/token",
             "grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=the-api-key",
             {}, "application/x-www-form-urlencoded");
  const std::string token = grant.json["access_token"];
  e.Call("GET", "/api/v1/secrets?search=x", std::nullopt, {{"Authorization", "Bearer " + token}});
  e.Get("/api/v1/secret_groups");
  const std::string log = e.log.str();
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(log.substr(start, end - start));
  }
  ASSERT_EQ(3u, lines.size()) << log;
  // "<time> <method> <path> <status> <duration>ms"
  const std::regex shape(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z (\S+) (\S+) (\d{3}) \d+\.\dms)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
  EXPECT_EQ("POST /identity/token 200", m[1].str() + " " + m[2].str() + " " + m[3].str());
  ASSERT_TRUE(std::regex_match(lines[1], m, shape)) << lines[1];
  EXPECT_EQ("GET /api/v1/secrets 200", m[1].str() + " " + m[2].str() + " " + m[3].str());
  ASSERT_TRUE(std::regex_match(lines[2], m, shape)) << lines[2];
  EXPECT_EQ("401", m[3].str());
  EXPECT_EQ(std::string::npos, log.find("the-api-key"));
  EXPECT_EQ(std::string::npos, log.find(token.substr(token.rfind('.') + 1)));
  EXPECT_EQ(std::string::npos, log.find(grant.json["refresh_token"].get<std::string>()));
}

TEST(AccessLog, RefusedAndAbsoluteTargetsAreLoggedByPathOnly) {
  TestEmulator e(TestEmulator::Open());
  struct Case {
    std::string request;
    std::string logged;  // method, path, status
  } cases[] = {
      {"GET http://user:secret-pw@127.0.0.1:1/api/v1/secret_groups?x=1 HTTP/1.1\r\n\r\n",
       "GET /api/v1/secret_groups 200"},
      {"GET https://user:secret-pw@host HTTP/1.1\r\n\r\n", "GET / 404"},
      {"GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", "- - 414"},
      {"NONSENSE\r\n\r\n", "NONSENSE - 400"},
      {"POST /api/v1/secret_groups HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n",
       "POST /api/v1/secret_groups 413"},
  };
  for (const auto& c : cases) {
    e.log.str("");
    std::string request = c.request;
    request.insert(request.size() - 2,
                   "Host: 127.0.0.1:" + std::to_string(e.port()) + "\r\nConnection: close\r\n");
    RawExchange(e.port(), request);
    const std::string log = e.log.str();
    EXPECT_NE(std::string::npos, log.find("Z " + c.logged + " ")) << log;
    EXPECT_EQ(std::string::npos, log.find("secret-pw")) << log;
  }
}

}  // namespace
}  // namespace vaultry::emulator::testing
