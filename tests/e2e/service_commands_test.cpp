// The seventeen service commands run end to end: the built plug-in against a recording
// HTTP server, checking byte for byte the request each command sends and what it prints
// in the three output formats, and the failure paths around the call (service errors,
// credentials, option values, files, quiet mode and the delete confirmation).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "recording_server.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

using Values = std::vector<std::string>;

// Environment() hands this to the plug-in and ExpectRequest() looks for it after the word Bearer,
// so one constant keeps the two in step.
constexpr const char* kBearerToken = "tok-e2e";

// How the plug-in finds the service and its credentials: the external configuration
// environment of the service "vaultry", or nothing at all.
enum class Credentials {
  kBearer,     // the server's URL and a fixed bearer token
  kNoAuth,     // the server's URL, no authentication
  kURLOnly,    // the server's URL and no authentication type, so an API key is required
  kQuotedURL,  // a bearer token and the URL in double quotes, which the client refuses
  kNone,       // no external configuration, and the host is not logged in
};

// Gives the variables for one run. The URL carries the port the server was given when it was
// constructed, so the server has to exist first. The switch has no default, which lets the
// compiler warn when a new enumerator is left out.
std::map<std::string, std::string> Environment(const RecordingServer& server,
                                               Credentials credentials) {
  switch (credentials) {
    case Credentials::kBearer:
      return {{"VAULTRY_URL", server.url()},
              {"VAULTRY_AUTH_TYPE", "bearerToken"},
              {"VAULTRY_BEARER_TOKEN", kBearerToken}};
    case Credentials::kNoAuth:
      return {{"VAULTRY_URL", server.url()}, {"VAULTRY_AUTH_TYPE", "noAuth"}};
    // With no authentication type the client wants an API key. That is the difference from
    // kNoAuth: the same URL ends in a credentials failure instead of a request without a token.
    case Credentials::kURLOnly:
      return {{"VAULTRY_URL", server.url()}};
    case Credentials::kQuotedURL:
      // The quotes become part of the value itself. The run that uses this expects the URL to be
      // refused with no request sent.
      return {{"VAULTRY_URL", "\"" + server.url() + "\""},
              {"VAULTRY_AUTH_TYPE", "bearerToken"},
              {"VAULTRY_BEARER_TOKEN", kBearerToken}};
    case Credentials::kNone:
      break;
  }
  // kNone ends here: no variables, not even the URL, so such a run cannot learn where the server
  // is.
  return {};
}

// A collection document of the service: the envelope's metadata, keys in model order, and
// the resources.
std::string Collection(const std::string& collection_type, const std::string& resources,
                       int total = 1) {
  // Pastes the pieces together without escaping, so `resources` must already be JSON.
  // Collection("config", "[]") gives
  // {"metadata":{"collection_type":"application/vnd.zelvor.vaultry.config+json","collection_total":1},"resources":[]}.
  // The total is not counted from the resources: a caller with two of them passes 2, and
  // SecretCreateWithOwnMetadata passes 2 with a single resource to show that the user's own number
  // is sent.
  return R"({"metadata":{"collection_type":"application/vnd.zelvor.vaultry.)" + collection_type +
         R"(+json","collection_total":)" + std::to_string(total) + R"(},"resources":)" + resources +
         "}";
}

// The same document as a request body: the client ends a JSON body with a line feed.
std::string CollectionBody(const std::string& collection_type, const std::string& resources,
                           int total = 1) {
  return Collection(collection_type, resources, total) + "\n";
}

// What one command must send.
struct ExpectedRequest {
  std::string method;
  std::string target;     // path and query, percent-encoded as sent
  std::string body = {};  // exact bytes; empty means no body and no Content-Type
  // False for the commands whose answer has no body; the request must then carry no Accept header
  // at all.
  bool accepts_json = true;
};

// Compares one recorded request with the expected one. The header checks compare the whole list of
// values, so a header sent twice fails just as a missing one does, and Values{} demands that the
// header is absent.
void ExpectRequest(const ExpectedRequest& expected, const RecordedRequest& actual,
                   bool with_token) {
  EXPECT_EQ(expected.method, actual.method);
  EXPECT_EQ(expected.target, actual.target);
  EXPECT_EQ(expected.body, actual.body);
  const Values agent = actual.HeaderValues("User-Agent");
  // agent[0] is read next, so a wrong count has to stop here. ASSERT leaves this function only,
  // which must return void for it; the caller's loop goes on.
  ASSERT_EQ(1u, agent.size());
  EXPECT_EQ(0u, agent[0].find("vaultry-service-client/0.1.20 (lang=")) << agent[0];
  EXPECT_EQ(Values{"vaultry/0.0.10"}, actual.HeaderValues("X-Original-User-Agent"));
  EXPECT_EQ(expected.accepts_json ? Values{"application/json"} : Values{},
            actual.HeaderValues("Accept"));
  // Content-Type is tied to the body: the GET and DELETE rows leave the body empty, and then the
  // header must be missing too.
  EXPECT_EQ(expected.body.empty() ? Values{} : Values{"application/json"},
            actual.HeaderValues("Content-Type"));
  EXPECT_EQ(with_token ? Values{std::string("Bearer ") + kBearerToken} : Values{},
            actual.HeaderValues("Authorization"));
}

// A result as each output format prints it on standard output; the table comes after the
// "..." progress line.
struct Rendered {
  std::string table;
  std::string json;
  std::string yaml;
};

// The operations that answer without a body print only a marker.
const Rendered kOkOutput = {"OK\n", "\"\"\n", "\"\"\n\n"};

// The service's answers: unknown keys, dates in several accepted forms and keys in the
// service's own order. The outputs below show them decoded into the answer models and
// printed as generic data: unknown secret keys dropped, extra group keys kept, dates
// written with three fraction digits, keys sorted. YAML quotes the texts that a reader could
// take for something else (dates, texts starting with a digit, texts holding a colon).
const std::string kConfigAnswer =
    Collection("config", R"([{"api_key":"key-1","api_key_hash":"9f2c"}])");
// The date has an offset of two hours. The output keeps it and adds only the fraction,
// 05:06:07.000+02:00; nothing is converted to UTC.
const std::string kPolicyAnswer =
    Collection("secret.policy", R"([{"id":"pol-1","crn":"crn:v1:vy:policy:pol-1",)"
                                R"("creation_date":"2021-03-04T05:06:07+02:00",)"
                                R"("type":"application/vnd.zelvor.vaultry.secret.policy+json",)"
                                R"("rotation":{"interval":30,"unit":"day"}}])");
// x_extra is the key outside the model that must survive. The name and description hold angle
// brackets and an ampersand, which the formats treat differently.
const std::string kGroupAnswer =
    Collection("secret.group", R"([{"id":"grp-1","name":"team <a>","description":"first & only",)"
                               R"("creation_date":"2021-03-04T05:06:07Z","x_extra":5}])");
// Two groups with different keys: the second has an owner but neither date nor description. The
// total is passed as 2 because Collection() would otherwise write 1.
const std::string kGroupsAnswer =
    Collection("secret.group",
               R"([{"id":"grp-1","name":"team-a","description":"first",)"
               R"("creation_date":"2021-03-04T05:06:07Z"},)"
               R"({"id":"grp-2","name":"team-b","owner":"ops"}])",
               2);
// This date has a space in place of the T and no zone. It is read as UTC and comes out as
// 2021-03-05T06:07:08.000Z.
const std::string kGroupRenamedAnswer =
    Collection("secret.group", R"([{"id":"grp-1","name":"renamed","description":"new",)"
                               R"("last_update_date":"2021-03-05 06:07:08"}])");
// locks_total is unknown to the secret model and must vanish from the output, unlike x_extra in a
// group.
const std::string kSecretCreatedAnswer = Collection(
    "secret",
    R"([{"id":"sec-1","name":"db-pass","secret_type":"arbitrary","labels":["a","b"],"state":1,)"
    R"("creation_date":"2021-03-04T05:06:07Z","locks_total":0}])");
// The first secret has an empty label list, which the output leaves out altogether. The second has
// its ttl as the text 1h; the metadata answer below has the number 3600, and each keeps its kind.
const std::string kSecretsAnswer = Collection(
    "secret",
    R"([{"id":"sec-1","name":"db-pass","secret_type":"arbitrary","state":1,"labels":[]},)"
    R"({"id":"sec-2","name":"login","secret_type":"username_password","username":"admin",)"
    R"("next_rotation_date":"2021-04-04T05:06:07Z","ttl":"1h"}])",
    2);
// auto_rotated is false and still has to be printed: an empty list is dropped, a false value is
// not. The ampersand in the password exercises the JSON escape.
const std::string kSecretAnswer = Collection(
    "secret",
    R"([{"id":"sec-2","name":"login","secret_type":"username_password","username":"admin",)"
    R"("password":"p&ss","versions":[{"id":"v1","auto_rotated":false,"created_by":"iam-1"}]}])");
// The fraction .5 is filled up to .500. The new value stands both at the top of the secret and
// inside secret_data, so the output shows it at both depths.
const std::string kSecretRotatedAnswer = Collection(
    "secret",
    R"([{"id":"sec-1","name":"db-pass","secret_type":"arbitrary","payload":"new <value>",)"
    R"("secret_data":{"payload":"new <value>"},"last_update_date":"2021-03-05T06:07:08.5Z"}])");
// Six fraction digits go in and three come out: .123456 is printed as .123.
const std::string kMetadataAnswer = Collection(
    "secret",
    R"([{"id":"sec-1","name":"db-pass","labels":["a"],"state":1,"secret_type":"arbitrary",)"
    R"("ttl":3600,"creation_date":"2021-03-04T05:06:07.123456Z"}])");
const std::string kMetadataUpdatedAnswer =
    Collection("secret", R"([{"id":"sec-1","name":"renamed","description":"d","labels":["x"]}])");

// How the tables here are laid out: metadata is the first column, then one column per key of the
// resources, each as wide as its widest cell plus three spaces. The cell key-1 is thus padded from
// 5 to 10 characters, as its heading api_key has 7. In the last column the cells get the three
// spaces but no padding. YAML quotes 9f2c because it starts with a digit, and its output ends with
// a blank line.
const Rendered kConfigOutput = {
    "metadata          api_key   api_key_hash   \n"
    "<Nested Object>   key-1     9f2c   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.config+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"api_key\": \"key-1\",\n"
    "      \"api_key_hash\": \"9f2c\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.config+json\n"
    "resources:\n"
    "  - api_key: key-1\n"
    "    api_key_hash: \"9f2c\"\n"
    "\n"};

// Long rows are split across adjacent literals, so a new source line is not a new output line;
// only a line feed in the text ends one, and a comma separates the three formats. In YAML the date
// and the crn are quoted, the crn for its colons, while the type needs no quotes and the interval
// 30 stays a bare number.
const Rendered kPolicyOutput = {
    "metadata          creation_date                   crn                      id      rotation   "
    "       type   \n"
    "<Nested Object>   2021-03-04T05:06:07.000+02:00   crn:v1:vy:policy:pol-1   pol-1   <Nested "
    "Object>   application/vnd.zelvor.vaultry.secret.policy+json   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret.policy+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"creation_date\": \"2021-03-04T05:06:07.000+02:00\",\n"
    "      \"crn\": \"crn:v1:vy:policy:pol-1\",\n"
    "      \"id\": \"pol-1\",\n"
    "      \"rotation\": {\n"
    "        \"interval\": 30,\n"
    "        \"unit\": \"day\"\n"
    "      },\n"
    "      \"type\": \"application/vnd.zelvor.vaultry.secret.policy+json\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret.policy+json\n"
    "resources:\n"
    "  - creation_date: \"2021-03-04T05:06:07.000+02:00\"\n"
    "    crn: \"crn:v1:vy:policy:pol-1\"\n"
    "    id: pol-1\n"
    "    rotation:\n"
    "      interval: 30\n"
    "      unit: day\n"
    "    type: application/vnd.zelvor.vaultry.secret.policy+json\n"
    "\n"};

const Rendered kGroupOutput = {
    "metadata          creation_date              description    id      name       x_extra   \n"
    "<Nested Object>   2021-03-04T05:06:07.000Z   first & only   grp-1   team <a>   5   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret.group+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"creation_date\": \"2021-03-04T05:06:07.000Z\",\n"
    "      \"description\": \"first \\u0026 only\",\n"
    "      \"id\": \"grp-1\",\n"
    "      \"name\": \"team \\u003ca\\u003e\",\n"
    "      \"x_extra\": 5\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret.group+json\n"
    "resources:\n"
    "  - creation_date: \"2021-03-04T05:06:07.000Z\"\n"
    "    description: first & only\n"
    "    id: grp-1\n"
    "    name: team <a>\n"
    "    x_extra: 5\n"
    "\n"};

// A table has the same columns for each row, so a key that one group lacks is shown as a dash;
// JSON and YAML simply omit it. The metadata of the one answer is repeated in front of both rows.
const Rendered kGroupsOutput = {
    "metadata          creation_date              description   id      name     owner   \n"
    "<Nested Object>   2021-03-04T05:06:07.000Z   first         grp-1   team-a   -   \n"
    "<Nested Object>   -                          -             grp-2   team-b   ops   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 2,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret.group+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"creation_date\": \"2021-03-04T05:06:07.000Z\",\n"
    "      \"description\": \"first\",\n"
    "      \"id\": \"grp-1\",\n"
    "      \"name\": \"team-a\"\n"
    "    },\n"
    "    {\n"
    "      \"id\": \"grp-2\",\n"
    "      \"name\": \"team-b\",\n"
    "      \"owner\": \"ops\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 2\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret.group+json\n"
    "resources:\n"
    "  - creation_date: \"2021-03-04T05:06:07.000Z\"\n"
    "    description: first\n"
    "    id: grp-1\n"
    "    name: team-a\n"
    "  - id: grp-2\n"
    "    name: team-b\n"
    "    owner: ops\n"
    "\n"};

const Rendered kGroupRenamedOutput = {
    "metadata          description   id      last_update_date           name   \n"
    "<Nested Object>   new           grp-1   2021-03-05T06:07:08.000Z   renamed   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret.group+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"description\": \"new\",\n"
    "      \"id\": \"grp-1\",\n"
    "      \"last_update_date\": \"2021-03-05T06:07:08.000Z\",\n"
    "      \"name\": \"renamed\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret.group+json\n"
    "resources:\n"
    "  - description: new\n"
    "    id: grp-1\n"
    "    last_update_date: \"2021-03-05T06:07:08.000Z\"\n"
    "    name: renamed\n"
    "\n"};

// The table shows a list as the same marker whatever it holds, so only JSON and YAML can prove
// that both labels arrived in their order.
const Rendered kSecretCreatedOutput = {
    "metadata          creation_date              id      labels    name      secret_type   state  "
    " \n"
    "<Nested Object>   2021-03-04T05:06:07.000Z   sec-1   <Array>   db-pass   arbitrary     1   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"creation_date\": \"2021-03-04T05:06:07.000Z\",\n"
    "      \"id\": \"sec-1\",\n"
    "      \"labels\": [\n"
    "        \"a\",\n"
    "        \"b\"\n"
    "      ],\n"
    "      \"name\": \"db-pass\",\n"
    "      \"secret_type\": \"arbitrary\",\n"
    "      \"state\": 1\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret+json\n"
    "resources:\n"
    "  - creation_date: \"2021-03-04T05:06:07.000Z\"\n"
    "    id: sec-1\n"
    "    labels:\n"
    "      - a\n"
    "      - b\n"
    "    name: db-pass\n"
    "    secret_type: arbitrary\n"
    "    state: 1\n"
    "\n"};

// Columns are gathered row by row: first the sorted keys of sec-1 (id, name, secret_type, state),
// then the keys that sec-2 adds, sorted among themselves (next_rotation_date, ttl, username).
// Sorting all of them together would put next_rotation_date before secret_type. In YAML 1h is
// quoted, since it is a text that starts with a digit, and the number 1 is not.
const Rendered kSecretsOutput = {
    "metadata          id      name      secret_type         state   next_rotation_date         "
    "ttl   username   \n"
    "<Nested Object>   sec-1   db-pass   arbitrary           1       -                          -  "
    "   -   \n"
    "<Nested Object>   sec-2   login     username_password   -       2021-04-04T05:06:07.000Z   1h "
    "   admin   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 2,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"id\": \"sec-1\",\n"
    "      \"name\": \"db-pass\",\n"
    "      \"secret_type\": \"arbitrary\",\n"
    "      \"state\": 1\n"
    "    },\n"
    "    {\n"
    "      \"id\": \"sec-2\",\n"
    "      \"name\": \"login\",\n"
    "      \"next_rotation_date\": \"2021-04-04T05:06:07.000Z\",\n"
    "      \"secret_type\": \"username_password\",\n"
    "      \"ttl\": \"1h\",\n"
    "      \"username\": \"admin\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 2\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret+json\n"
    "resources:\n"
    "  - id: sec-1\n"
    "    name: db-pass\n"
    "    secret_type: arbitrary\n"
    "    state: 1\n"
    "  - id: sec-2\n"
    "    name: login\n"
    "    next_rotation_date: \"2021-04-04T05:06:07.000Z\"\n"
    "    secret_type: username_password\n"
    "    ttl: \"1h\"\n"
    "    username: admin\n"
    "\n"};

// Sorting goes down into nested values: the version came as id, auto_rotated, created_by and is
// printed with id last. In the table the whole list is a single marker cell.
const Rendered kSecretOutput = {
    "metadata          id      name    password   secret_type         username   versions   \n"
    "<Nested Object>   sec-2   login   p&ss       username_password   admin      <Array>   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"id\": \"sec-2\",\n"
    "      \"name\": \"login\",\n"
    "      \"password\": \"p\\u0026ss\",\n"
    "      \"secret_type\": \"username_password\",\n"
    "      \"username\": \"admin\",\n"
    "      \"versions\": [\n"
    "        {\n"
    "          \"auto_rotated\": false,\n"
    "          \"created_by\": \"iam-1\",\n"
    "          \"id\": \"v1\"\n"
    "        }\n"
    "      ]\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret+json\n"
    "resources:\n"
    "  - id: sec-2\n"
    "    name: login\n"
    "    password: p&ss\n"
    "    secret_type: username_password\n"
    "    username: admin\n"
    "    versions:\n"
    "      - auto_rotated: false\n"
    "        created_by: iam-1\n"
    "        id: v1\n"
    "\n"};

const Rendered kSecretRotatedOutput = {
    "metadata          id      last_update_date           name      payload       secret_data      "
    " secret_type   \n"
    "<Nested Object>   sec-1   2021-03-05T06:07:08.500Z   db-pass   new <value>   <Nested Object>  "
    " arbitrary   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"id\": \"sec-1\",\n"
    "      \"last_update_date\": \"2021-03-05T06:07:08.500Z\",\n"
    "      \"name\": \"db-pass\",\n"
    "      \"payload\": \"new \\u003cvalue\\u003e\",\n"
    "      \"secret_data\": {\n"
    "        \"payload\": \"new \\u003cvalue\\u003e\"\n"
    "      },\n"
    "      \"secret_type\": \"arbitrary\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret+json\n"
    "resources:\n"
    "  - id: sec-1\n"
    "    last_update_date: \"2021-03-05T06:07:08.500Z\"\n"
    "    name: db-pass\n"
    "    payload: new <value>\n"
    "    secret_data:\n"
    "      payload: new <value>\n"
    "    secret_type: arbitrary\n"
    "\n"};

const Rendered kMetadataOutput = {
    "metadata          creation_date              id      labels    name      secret_type   state  "
    " ttl   \n"
    "<Nested Object>   2021-03-04T05:06:07.123Z   sec-1   <Array>   db-pass   arbitrary     1      "
    " 3600   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"creation_date\": \"2021-03-04T05:06:07.123Z\",\n"
    "      \"id\": \"sec-1\",\n"
    "      \"labels\": [\n"
    "        \"a\"\n"
    "      ],\n"
    "      \"name\": \"db-pass\",\n"
    "      \"secret_type\": \"arbitrary\",\n"
    "      \"state\": 1,\n"
    "      \"ttl\": 3600\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret+json\n"
    "resources:\n"
    "  - creation_date: \"2021-03-04T05:06:07.123Z\"\n"
    "    id: sec-1\n"
    "    labels:\n"
    "      - a\n"
    "    name: db-pass\n"
    "    secret_type: arbitrary\n"
    "    state: 1\n"
    "    ttl: 3600\n"
    "\n"};

const Rendered kMetadataUpdatedOutput = {
    "metadata          description   id      labels    name   \n"
    "<Nested Object>   d             sec-1   <Array>   renamed   \n",
    "{\n"
    "  \"metadata\": {\n"
    "    \"collection_total\": 1,\n"
    "    \"collection_type\": \"application/vnd.zelvor.vaultry.secret+json\"\n"
    "  },\n"
    "  \"resources\": [\n"
    "    {\n"
    "      \"description\": \"d\",\n"
    "      \"id\": \"sec-1\",\n"
    "      \"labels\": [\n"
    "        \"x\"\n"
    "      ],\n"
    "      \"name\": \"renamed\"\n"
    "    }\n"
    "  ]\n"
    "}\n",
    "metadata:\n"
    "  collection_total: 1\n"
    "  collection_type: application/vnd.zelvor.vaultry.secret+json\n"
    "resources:\n"
    "  - description: d\n"
    "    id: sec-1\n"
    "    labels:\n"
    "      - x\n"
    "    name: renamed\n"
    "\n"};

// One command with what it must send and print. The test runs each row three times, once per
// format; the request must be the same each time, as the format is settled on the plug-in's side.
struct ServiceCommandCase {
  const char* name;  // the test's name
  // Some values are chosen for the way they are rewritten. In AllSecrets `--groups a,b --groups c`
  // is sent as one list, groups=a%2Cb%2Cc, and `--limit 0x10` as 16; the query parameters are
  // sorted by name. A space is sent as + in a query and as %20 in a path, while a slash in an ID
  // becomes %2F.
  std::vector<std::string> args;
  ExpectedRequest request;
  std::string answer;  // a JSON answer with status 200; empty: 204 without a body
  const Rendered* output;
  Credentials credentials = Credentials::kBearer;
};

// The keys are in neither alphabetical nor model order, and the date has no fraction. The next
// constant shows what the client makes of both.
const std::string kSecretResourceIn =
    R"([{"payload":"s3cr3t","labels":["a","b"],"name":"db-pass",)"
    R"("expiration_date":"2030-01-01T00:00:00Z","secret_group_id":"grp-1"}])";
// The same resource as sent: name, group, labels, date, payload, with .000 added to the date.
// These two strings must stand before the table of cases, which copies them at start-up.
const std::string kSecretResourceOut =
    R"([{"name":"db-pass","secret_group_id":"grp-1","labels":["a","b"],)"
    R"("expiration_date":"2030-01-01T00:00:00.000Z","payload":"s3cr3t"}])";

// One row per command (and one for a user's own collection metadata). IDs hold a slash
// and a space where the path has an ID, to show that each is one escaped path segment.
const ServiceCommandCase kServiceCommandCases[] = {
    {"ConfigUpdate",
     {"config-update", "--secret-type", "iam_credentials", "--engine-config-one-of",
      R"({"api_key_hash":"9f2c","api_key":"key-<1>"})"},
     {"PUT", "/api/v1/config/iam_credentials",
      R"({"api_key":"key-\u003c1\u003e","api_key_hash":"9f2c"})"
      "\n",
      false},
     "",
     &kOkOutput},
    {"Config",
     {"config", "--secret-type", "iam_credentials"},
     {"GET", "/api/v1/config/iam_credentials"},
     kConfigAnswer,
     &kConfigOutput},
    {"PolicyUpdate",
     {"policy-update", "--secret-type", "username_password", "--id", "a/b c", "--policy",
      "rotation", "--resources",
      R"([{"rotation":{"unit":"day","interval":30},)"
      R"("type":"application/vnd.zelvor.vaultry.secret.policy+json"}])"},
     {"PUT", "/api/v1/secrets/username_password/a%2Fb%20c/policies?policy=rotation",
      CollectionBody("secret.policy",
                     R"([{"type":"application/vnd.zelvor.vaultry.secret.policy+json",)"
                     R"("rotation":{"interval":30,"unit":"day"}}])")},
     kPolicyAnswer,
     &kPolicyOutput},
    {"Policy",
     {"policy", "--secret-type", "username_password", "--id", "a/b c"},
     {"GET", "/api/v1/secrets/username_password/a%2Fb%20c/policies"},
     kPolicyAnswer,
     &kPolicyOutput},
    {"SecretGroupCreate",
     {"secret-group-create", "--resources",
      R"([{"name":"team <a>","x_extra":5,"description":"first & only"}])"},
     {"POST", "/api/v1/secret_groups",
      CollectionBody(
          "secret.group",
          R"([{"description":"first \u0026 only","name":"team \u003ca\u003e","x_extra":5}])")},
     kGroupAnswer,
     &kGroupOutput},
    {"SecretGroups",
     {"secret-groups"},
     {"GET", "/api/v1/secret_groups"},
     kGroupsAnswer,
     &kGroupsOutput,
     Credentials::kNoAuth},
    {"SecretGroup",
     {"secret-group", "--id", "a/b c"},
     {"GET", "/api/v1/secret_groups/a%2Fb%20c"},
     kGroupAnswer,
     &kGroupOutput},
    {"SecretGroupMetadataUpdate",
     {"secret-group-metadata-update", "--id", "grp-1", "--resources",
      R"([{"description":"new","name":"renamed"}])"},
     {"PUT", "/api/v1/secret_groups/grp-1",
      CollectionBody("secret.group", R"([{"name":"renamed","description":"new"}])")},
     kGroupRenamedAnswer,
     &kGroupRenamedOutput},
    {"SecretGroupDelete",
     {"secret-group-delete", "--id", "a/b c", "--force"},
     {"DELETE", "/api/v1/secret_groups/a%2Fb%20c", "", false},
     "",
     &kOkOutput},
    {"SecretCreate",
     {"secret-create", "--secret-type", "arbitrary", "--resources", kSecretResourceIn},
     {"POST", "/api/v1/secrets/arbitrary", CollectionBody("secret", kSecretResourceOut)},
     kSecretCreatedAnswer,
     &kSecretCreatedOutput},
    {"SecretCreateWithOwnMetadata",
     {"secret-create", "--secret-type", "arbitrary", "--resources", kSecretResourceIn, "--metadata",
      R"({"collection_total":2,"collection_type":"application/vnd.zelvor.vaultry.secret+json"})"},
     {"POST", "/api/v1/secrets/arbitrary", CollectionBody("secret", kSecretResourceOut, 2)},
     kSecretCreatedAnswer,
     &kSecretCreatedOutput},
    {"Secrets",
     {"secrets", "--secret-type", "arbitrary", "--limit", "10", "--offset", "0"},
     {"GET", "/api/v1/secrets/arbitrary?limit=10&offset=0"},
     kSecretsAnswer,
     &kSecretsOutput},
    {"AllSecrets",
     {"all-secrets", "--sort-by", "name", "--search", "db pass", "--groups", "a,b", "--groups", "c",
      "--offset", "20", "--limit", "0x10"},
     {"GET", "/api/v1/secrets?groups=a%2Cb%2Cc&limit=16&offset=20&search=db+pass&sort_by=name"},
     kSecretsAnswer,
     &kSecretsOutput},
    {"Secret",
     {"secret", "--secret-type", "username_password", "--id", "a/b c"},
     {"GET", "/api/v1/secrets/username_password/a%2Fb%20c"},
     kSecretAnswer,
     &kSecretOutput},
    {"SecretUpdate",
     {"secret-update", "--secret-type", "arbitrary", "--id", "sec-1", "--action", "rotate",
      "--body", R"({"payload":"new <value>"})"},
     {"POST", "/api/v1/secrets/arbitrary/sec-1?action=rotate",
      R"({"payload":"new \u003cvalue\u003e"})"
      "\n"},
     kSecretRotatedAnswer,
     &kSecretRotatedOutput},
    {"SecretDelete",
     {"secret-delete", "--secret-type", "arbitrary", "--id", "a/b c", "-f"},
     {"DELETE", "/api/v1/secrets/arbitrary/a%2Fb%20c", "", false},
     "",
     &kOkOutput},
    {"SecretMetadata",
     {"secret-metadata", "--secret-type", "arbitrary", "--id", "sec-1"},
     {"GET", "/api/v1/secrets/arbitrary/sec-1/metadata"},
     kMetadataAnswer,
     &kMetadataOutput},
    {"SecretMetadataUpdate",
     {"secret-metadata-update", "--secret-type", "arbitrary", "--id", "sec-1", "--resources",
      R"([{"description":"d","name":"renamed","labels":["x"]}])"},
     {"PUT", "/api/v1/secrets/arbitrary/sec-1/metadata",
      CollectionBody("secret", R"([{"labels":["x"],"name":"renamed","description":"d"}])")},
     kMetadataUpdatedAnswer,
     &kMetadataUpdatedOutput},
};

// Names a case by its command line in test reports.
void PrintTo(const ServiceCommandCase& c, std::ostream* os) { *os << CommandLine(c.args); }

class ServiceCommandTest : public testing::TestWithParam<ServiceCommandCase> {};

TEST_P(ServiceCommandTest, SendsTheRequestAndPrintsTheAnswerInEachFormat) {
  const ServiceCommandCase& c = GetParam();
  // The table is the default and needs no option. It alone is preceded by the progress line, so
  // JSON and YAML output can be fed to a parser as it stands.
  const std::pair<std::vector<std::string>, std::string> formats[] = {
      {{}, "...\n" + c.output->table},
      {{"--output", "json"}, c.output->json},
      {{"--output", "yaml"}, c.output->yaml},
  };
  // One server serves the three runs; the Reset at the start of each round forgets the request of
  // the round before, so the count below must be exactly one.
  RecordingServer server;
  for (const auto& [format_args, expected_out] : formats) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), format_args.begin(), format_args.end());
    SCOPED_TRACE(CommandLine(args));
    // An empty answer stands for 204, where the plug-in has no document to print and shows its
    // marker for success instead.
    server.Reset(c.answer.empty() ? CannedAnswer{204, "", ""}
                                  : CannedAnswer{200, "application/json", c.answer});

    // Each run has its own VaultryRun, so that it does not depend on what an earlier one left
    // behind. The last test of the file keeps one for two runs, since there the second must meet
    // the files of the first.
    ProcessResult r = VaultryRun()(args, Environment(server, c.credentials));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(expected_out, r.out);
    EXPECT_EQ("", r.err);
    const std::vector<RecordedRequest> requests = server.requests();
    // requests[0] is read next. ASSERT ends the whole test here, so the remaining formats are not
    // run after a wrong count.
    ASSERT_EQ(1u, requests.size());
    ExpectRequest(c.request, requests[0], c.credentials == Credentials::kBearer);
  }
}

INSTANTIATE_TEST_SUITE_P(AllCommands, ServiceCommandTest, testing::ValuesIn(kServiceCommandCases),
                         [](const testing::TestParamInfo<ServiceCommandCase>& info) {
                           // GoogleTest takes letters, digits and underscores in this suffix and
                           // needs it to be unique, so the `name` of a new row has to follow both
                           // rules.
                           return std::string(info.param.name);
                         });

// How the whole standard error is compared.
enum class Match { kExact, kPrefix, kSuffix };

// One run around the service call; rows differ only in data.
struct RunCase {
  const char* what;
  std::vector<std::string> args;
  std::string input = {};  // standard input; empty means it is closed at once
  Credentials credentials = Credentials::kBearer;
  // Rows that fail before a request leave this out. The server would then answer 200 with an empty
  // body, but the zero in `requests` demands that it was not asked.
  CannedAnswer answer = {};
  int requests = 0;       // how many requests reach the server
  // Used to tell where an option value came from: the file, the standard input and the file named
  // with a dash each hold another group name.
  std::string body = {};  // when not empty, the body of the one request
  std::string out = {};   // standard output, exactly
  std::string err = {};   // standard error, compared by `match`
  // The rows for faulty JSON, rejected models and the missing file fix the first lines only; the
  // detail printed after them is left open. The closed input row fixes the end, since a usage page
  // comes before it.
  Match match = Match::kExact;
  int status = 0;
};

const CannedAnswer kNoContent = {204, "", ""};
const CannedAnswer kNotFound = {404, "application/json", R"({"errors":[{"message":"not found"}]})"};
const CannedAnswer kSmallGroup = {200, "application/json",
                                  Collection("secret.group", R"([{"id":"grp-9","name":"x"}])")};
const std::string kSmallGroupTable =
    "metadata          id      name   \n"
    "<Nested Object>   grp-9   x   \n";

// The error document {"errors":[{"message":"not found"}]} as a table.
const std::string kNotFoundTable =
    "message   \n"
    "not found   \n";

// Ends after the heading; each row adds what is reported, the raw body or the reason, and the
// closing blank line.
const std::string kResponseFailure =
    "FAILED\nError processing the response received, most likely an error response:\n";
// Common to two causes: no credentials at all, and a URL for which an API key is missing. The test
// appends the reason after the last line.
const std::string kCredentialsFailure =
    "FAILED\nCould not authenticate the plugin.\n"
    "You must either log in with 'tarvex login', export credentials as environment variables, "
    "or store them in a credentials file.\n"
    "For more information, see https://vaultry.dev/docs/configuration.\n"
    "Error:\n";
// Has no line feed of its own: the echoed answer, such as n with its line feed, completes the
// line.
const std::string kSecretQuestion = "Are you sure you want to delete the secret? [Y/n]> ";
const std::string kGroupQuestion = "Are you sure you want to delete the secret group? [Y/n]> ";

// Lacks the force option, so used as it is the command asks; Concat() adds the option for the rows
// that should not.
const std::vector<std::string> kDeleteSecret = {"secret-delete", "--secret-type", "arbitrary",
                                                "--id", "s1"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// GroupBody("from-file") is the collection document with the one resource {"name":"from-file"} and
// the final line feed. The name is inserted without escaping, so it must hold no quotes or
// backslashes.
std::string GroupBody(const std::string& name) {
  return CollectionBody("secret.group", R"([{"name":")" + name + R"("}])");
}

// Makes a directory the working directory of the test and its child processes while
// the object lives, so that relative file names in options resolve there.
class WorkingDirectory {
 public:
  // The old directory is saved before the change. If `dir` cannot be entered the call throws, with
  // nothing changed. The current directory belongs to the whole process, not to this thread.
  explicit WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDirectory() { std::filesystem::current_path(previous_); }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Runs each row once against one server and compares status, both streams, the number of requests
// and, where given, the body. Together these show how far a command got: the progress line says
// that credentials and configuration were accepted, a request that the option values were decoded
// as well. With JSON output or in quiet mode the progress line is missing, and the request count
// alone tells.
TEST(ServiceCommandRuns, FailurePathsFilesQuietModeAndConfirmation) {
  // Designated initialisers must follow the order of RunCase, and a field left out keeps its
  // default, so an omitted `out` or `err` demands an empty stream. Of the three line feeds after
  // FAILED, the first ends the word, the second is an empty message line and the third the blank
  // line after it; quiet mode keeps the message line only. In the row with two answers, `maybe` is
  // echoed, the hint follows, the question is printed again and y lets the deletion run.
  const RunCase cases[] = {
      // Service error documents: a table on standard error, whatever the format and query.
      {.what = "error document",
       .args = {"secret-group", "--id", "missing"},
       .answer = kNotFound,
       .requests = 1,
       .out = "...\n",
       .err = "FAILED\n\n\n" + kNotFoundTable,
       .status = 1},
      {.what = "error document with JSON output",
       .args = {"secret-group", "--id", "missing", "--output", "json"},
       .answer = kNotFound,
       .requests = 1,
       .err = "FAILED\n\n\n" + kNotFoundTable,
       .status = 1},
      {.what = "error document ignores the query",
       .args = {"secret-group", "--id", "missing", "-j", "resources"},
       .answer = kNotFound,
       .requests = 1,
       .out = "...\n",
       .err = "FAILED\n\n\n" + kNotFoundTable,
       .status = 1},
      {.what = "quiet error document keeps only the empty message line",
       .args = {"secret-group", "--id", "missing", "-q"},
       .answer = kNotFound,
       .requests = 1,
       .err = "\n" + kNotFoundTable,
       .status = 1},
      {.what = "error body that is not JSON",
       .args = {"secret-group", "--id", "g1"},
       .answer = {500, "text/plain", "internal <oops>"},
       .requests = 1,
       .out = "...\n",
       .err = kResponseFailure + "internal <oops>\n\n",
       .status = 1},
      // A success status whose body is no answer document is no empty success.
      {.what = "null answer",
       .args = {"secret-group", "--id", "g1"},
       .answer = {200, "application/json", "null"},
       .requests = 1,
       .out = "...\n",
       .err = kResponseFailure + "input to unmarshall is nil\n\n",
       .status = 1},
      {.what = "array answer",
       .args = {"secret-groups", "--output", "json"},
       .answer = {200, "application/json", "[]"},
       .requests = 1,
       .err = kResponseFailure + "[]\n\n",
       .status = 1},

      // Credentials and configuration are settled before the progress line.
      {.what = "no credentials at all",
       .args = {"secret-groups"},
       .credentials = Credentials::kNone,
       .err = kCredentialsFailure + "No credentials provided.\n\n",
       .status = 1},
      {.what = "a URL without credentials",
       .args = {"secret-groups"},
       .credentials = Credentials::kURLOnly,
       .err = kCredentialsFailure + "The ApiKey property is required but was not specified.\n\n",
       .status = 1},
      {.what = "a URL the client refuses",
       .args = {"secret-groups"},
       .credentials = Credentials::kQuotedURL,
       .err = "FAILED\nCould not configure the plugin:\nThe URL property is invalid. Please remove "
              "any surrounding {, }, or \" characters.\n\n",
       .status = 1},

      // JSON option values are decoded after the progress line; nothing is sent.
      {.what = "option value that is not JSON",
       .args = {"config-update", "--secret-type", "iam_credentials", "--engine-config-one-of",
                "{bad"},
       .out = "...\n",
       .err = "FAILED\nError parsing flag 'engine-config-one-of' as JSON:\n",
       .match = Match::kPrefix,
       .status = 1},
      {.what = "object where an array is expected",
       .args = {"secret-create", "--secret-type", "arbitrary", "--resources", R"({"name":"x"})"},
       .out = "...\n",
       .err = "FAILED\nError parsing flag 'resources' as JSON:\n",
       .match = Match::kPrefix,
       .status = 1},
      {.what = "array where an object is expected",
       .args = {"secret-update", "--secret-type", "arbitrary", "--id", "s1", "--action", "rotate",
                "--body", R"(["rotate"])"},
       .out = "...\n",
       .err = "FAILED\nError parsing flag 'body' as JSON:\n",
       .match = Match::kPrefix,
       .status = 1},
      {.what = "array element the model rejects",
       .args = {"policy-update", "--secret-type", "arbitrary", "--id", "s1", "--resources",
                R"([{"type":"rotation","rotation":{"interval":"thirty","unit":"day"}}])"},
       .out = "...\n",
       .err = "FAILED\nError parsing flag 'resources' as model 'SecretPolicyRotation':\n",
       .match = Match::kPrefix,
       .status = 1},
      {.what = "object the model rejects",
       .args = {"secret-update", "--secret-type", "arbitrary", "--id", "s1", "--action", "rotate",
                "--body", R"({"payload":5})"},
       .out = "...\n",
       .err = "FAILED\nError parsing flag 'body' as model 'SecretActionOneOf':\n",
       .match = Match::kPrefix,
       .status = 1},
      {.what = "metadata is decoded before resources",
       .args = {"secret-group-create", "--metadata", "nope", "--resources", "nope"},
       .out = "...\n",
       .err = "FAILED\nError parsing flag 'metadata' as JSON:\n",
       .match = Match::kPrefix,
       .status = 1},

      // Option values from files and from standard input.
      {.what = "missing file",
       .args = {"secret-group-create", "--resources", "@missing.json"},
       .out = "...\n",
       .err = "FAILED\nError reading file 'missing.json':\n",
       .match = Match::kPrefix,
       .status = 1},
      {.what = "value from a file",
       .args = {"secret-group-create", "--resources", "@res.json", "--output", "json", "-j",
                "resources[0].id"},
       .answer = kSmallGroup,
       .requests = 1,
       .body = GroupBody("from-file"),
       .out = "\"grp-9\"\n"},
      {.what = "value from standard input",
       .args = {"secret-group-create", "--resources", "@-", "--output", "json", "-j",
                "resources[0].id"},
       .input = R"([{"name":"from-stdin"}])",
       .answer = kSmallGroup,
       .requests = 1,
       .body = GroupBody("from-stdin"),
       .out = "\"grp-9\"\n"},
      {.what = "a file named -",
       .args = {"secret-group-create", "--resources", "@./-", "--output", "json", "-j",
                "resources[0].id"},
       .input = R"([{"name":"from-stdin"}])",
       .answer = kSmallGroup,
       .requests = 1,
       .body = GroupBody("dash-file"),
       .out = "\"grp-9\"\n"},

      // Quiet mode holds back the progress line and the marker, not the result.
      {.what = "quiet table",
       .args = {"secret-groups", "-q"},
       .answer = kSmallGroup,
       .requests = 1,
       .out = kSmallGroupTable},
      {.what = "quiet deletion",
       .args = Concat(kDeleteSecret, {"-f", "-q"}),
       .answer = kNoContent,
       .requests = 1},

      // The delete confirmation: yes is the default; piped answers are echoed.
      {.what = "answer no",
       .args = kDeleteSecret,
       .input = "n\n",
       .answer = kNoContent,
       .out = kSecretQuestion + "n\n"},
      {.what = "answer no to the group question",
       .args = {"secret-group-delete", "--id", "g1"},
       .input = "no\n",
       .answer = kNoContent,
       .out = kGroupQuestion + "no\n"},
      {.what = "empty answer deletes",
       .args = kDeleteSecret,
       .input = "\n",
       .answer = kNoContent,
       .requests = 1,
       .out = kSecretQuestion + "\n...\nOK\n"},
      {.what = "an answer that is no boolean asks again",
       .args = kDeleteSecret,
       .input = "maybe\ny\n",
       .answer = kNoContent,
       .requests = 1,
       .out = kSecretQuestion + "maybe\nPlease enter 'y', 'n', 'yes' or 'no'.\n" + kSecretQuestion +
              "y\n...\nOK\n"},
      {.what = "closed input",
       .args = kDeleteSecret,
       .answer = kNoContent,
       .out = kSecretQuestion,
       .err = "\nFAILED\nError executing command:\nCould not read from input: EOF\n\n",
       .match = Match::kSuffix,
       .status = 1},
      {.what = "force mark without its value",
       .args = Concat(kDeleteSecret, {"--force=false"}),
       .answer = kNoContent,
       .requests = 1,
       .out = "...\nOK\n"},
  };

  TempDir files;
  // The stream is a temporary, so the file is flushed and closed at the end of the statement,
  // before a run reads it.
  std::ofstream(files.path() + "/res.json") << R"([{"name":"from-file"}])";
  // A file whose name is a single dash, with other content than the standard input of the row that
  // names it. `@./-` must read the file, `@-` the input.
  std::ofstream(files.path() + "/-") << R"([{"name":"dash-file"}])";
  // Declared after `files`, so destroyed first: the process has left the directory by the time
  // `files` goes.
  WorkingDirectory working_directory(files.path());

  RecordingServer server;
  for (const RunCase& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + CommandLine(c.args));
    server.Reset(c.answer);
    ProcessResult r = VaultryRun()(c.args, Environment(server, c.credentials), c.input);
    EXPECT_EQ(c.status, r.status);
    EXPECT_EQ(c.out, r.out);
    switch (c.match) {
      case Match::kExact:
        EXPECT_EQ(c.err, r.err);
        break;
      case Match::kPrefix:
        // substr stops at the end of the text, so an error shorter than expected simply compares
        // unequal. The whole text is printed as well, since the comparison shows only its start.
        EXPECT_EQ(c.err, r.err.substr(0, c.err.size())) << r.err;
        break;
      case Match::kSuffix:
        // The smaller length keeps the subtraction from going below zero, which for size_t would
        // wrap to a huge start and make substr throw. With 100 characters received and 60 expected
        // it compares from 40; with 10 received it starts at 0 and the check fails in the ordinary
        // way.
        EXPECT_EQ(c.err, r.err.substr(r.err.size() - std::min(r.err.size(), c.err.size())))
            << r.err;
        break;
    }
    const std::vector<RecordedRequest> requests = server.requests();
    // EXPECT lets the remaining rows run after a wrong count, so the body check below asks again
    // whether there is exactly one request to look at.
    EXPECT_EQ(static_cast<size_t>(c.requests), requests.size());
    if (!c.body.empty() && requests.size() == 1) {
      EXPECT_EQ(c.body, requests[0].body);
    }
  }
}

// A logged-out run writes the default host configuration files into the empty
// configuration directory; the next run must be able to read them back.
TEST(ServiceCommandRuns, LoggedOutRunsReadTheConfigurationTheyWrote) {
  // Needed here for the parameter of Environment(): with kNone its URL is not passed on, so the
  // runs are not told of it.
  RecordingServer server;
  // One object for both runs, so that the second meets what the first wrote.
  VaultryRun vaultry;
  // Both rounds expect the same text. In the second, a complaint about the files would show up as
  // extra text and fail the exact comparison.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ProcessResult r = vaultry({"secret-groups"}, Environment(server, Credentials::kNone));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(kCredentialsFailure + "No credentials provided.\n\n", r.err);
  }
}

}  // namespace
}  // namespace vaultry::e2e
