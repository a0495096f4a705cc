// A user's session against the emulator, through the vaultry binary only: engine
// configuration, a secret group, secrets of the three types, listings and queries,
// metadata, rotation policies, actions and deletions. The plug-in finds the emulator
// through external configuration (VAULTRY_URL, VAULTRY_AUTH_URL, VAULTRY_APIKEY) and
// exchanges the API key at the emulator's token endpoint; the host configuration
// directory is empty, so there is no host session to fall back on.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "emulator_process.h"
#include "vaultry_run.h"

namespace vaultry::e2e {
namespace {

using Json = nlohmann::json;
using NameList = std::vector<std::string>;

constexpr char kGroupCollection[] = "application/vnd.zelvor.vaultry.secret.group+json";
constexpr char kSecretCollection[] = "application/vnd.zelvor.vaultry.secret+json";
constexpr char kPolicyCollection[] = "application/vnd.zelvor.vaultry.secret.policy+json";

// What a command in table format prints before its result, and the whole output of a
// command that answers only with success.
constexpr char kProgress[] = "...\n";
constexpr char kProgressAndOk[] = "...\nOK\n";
// The empty text that a command answering only with success prints in JSON format.
constexpr char kEmptyJsonText[] = "\"\"\n";
// Standard error before a service error document: the FAILED marker, the empty message
// line and an empty line.
constexpr char kFailedBeforeDocument[] = "FAILED\n\n\n";

constexpr char kEngineKey[] = "engine-api-key-e2e";
constexpr char kGroupName[] = "team-a";
constexpr char kGroupDescription[] = "Team A <backend> & ops";
constexpr char kPayload[] = "postgres://db.internal:5432/app?sslmode=require";
constexpr char kExpirationWritten[] = "2099-01-01T00:00:00Z";
constexpr char kExpirationRead[] = "2099-01-01T00:00:00.000Z";
constexpr char kUsername[] = "app";
constexpr char kPassword[] = "pa55-<&>-word";

std::string Text(const Json& value, const std::string& pointer) {
  return value.at(Json::json_pointer(pointer)).get<std::string>();
}

int64_t Integer(const Json& value, const std::string& pointer) {
  return value.at(Json::json_pointer(pointer)).get<int64_t>();
}

// The names of the resources of a list answer, in the answer's order. An empty list may
// be left out of the answer altogether.
NameList Names(const Json& answer) {
  NameList names;
  if (answer.contains("resources")) {
    for (const auto& resource : answer.at("resources")) {
      names.push_back(resource.at("name").get<std::string>());
    }
  }
  return names;
}

// A table as the table printer lays it out: each cell padded with blanks to the width
// of its column's widest cell (the last column unpadded), then three blanks. ASCII only.
std::string TableText(const std::vector<std::string>& headers,
                      const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths(headers.size());
  for (size_t c = 0; c < headers.size(); ++c) {
    widths[c] = headers[c].size();
    for (const auto& row : rows) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string text;
  auto line = [&](const std::vector<std::string>& cells) {
    for (size_t c = 0; c < cells.size(); ++c) {
      text += cells[c];
      if (c + 1 < cells.size()) text.append(widths[c] - cells[c].size(), ' ');
      text += "   ";
    }
    text += "\n";
  };
  line(headers);
  for (const auto& row : rows) line(row);
  return text;
}

// A printed table whose column order is not fixed (the keys of one object have none),
// read back as headers and rows of header → cell. A column starts where its header
// starts, which holds for headers without blanks and ASCII cells.
struct ParsedTable {
  std::vector<std::string> headers;
  std::vector<std::map<std::string, std::string>> rows;
};

ParsedTable ParseTable(const std::string& text) {
  std::istringstream lines(text);
  std::string header;
  std::getline(lines, header);
  ParsedTable table;
  std::vector<size_t> starts;
  for (size_t i = header.find_first_not_of(' '); i != std::string::npos;
       i = header.find_first_not_of(' ', i)) {
    const size_t end = header.find(' ', i);
    starts.push_back(i);
    table.headers.push_back(header.substr(i, end - i));
    i = end;
  }
  std::string line;
  while (std::getline(lines, line)) {
    std::map<std::string, std::string> row;
    for (size_t c = 0; c < starts.size(); ++c) {
      const size_t end = c + 1 < starts.size() ? starts[c + 1] : line.size();
      std::string cell = starts[c] < line.size() ? line.substr(starts[c], end - starts[c]) : "";
      cell.erase(cell.find_last_not_of(' ') + 1);
      row[table.headers[c]] = cell;
    }
    table.rows.push_back(row);
  }
  return table;
}

std::string Transcript(const std::vector<std::string>& args, const ProcessResult& result) {
  return CommandLine(args) + "\nstatus " + std::to_string(result.status) + "\nstdout:\n" +
         result.out + "\nstderr:\n" + result.err;
}

// A command that received the service's error document: status 1, and on standard
// error the FAILED block followed by the document as a table: its status_code first,
// then the columns of its one error, code and message, in either order.
void ExpectErrorDocument(const ProcessResult& result, int status, const std::string& code,
                         const std::string& message) {
  const std::string number = std::to_string(status);
  const std::string code_first =
      kFailedBeforeDocument +
      TableText({"status_code", "code", "message"}, {{number, code, message}});
  const std::string message_first =
      kFailedBeforeDocument +
      TableText({"status_code", "message", "code"}, {{number, message, code}});
  EXPECT_EQ(1, result.status);
  EXPECT_TRUE(result.err == code_first || result.err == message_first)
      << "stderr:\n"
      << result.err << "expected:\n"
      << code_first;
}

class EmulatorSessionTest : public ::testing::Test {
 protected:
  // What the session creates first; each test starts from it.
  struct Seeded {
    std::string group, arbitrary, login, ci;                       // IDs
    Json group_answer, arbitrary_answer, login_answer, ci_answer;  // creation answers
  };

  void SetUp() override { ASSERT_TRUE(emulator_.ok()) << emulator_.error(); }

  ProcessResult Vaultry(const std::vector<std::string>& args, const std::string& input = "") {
    return vaultry_(args,
                    {{"VAULTRY_URL", emulator_.url()},
                     {"VAULTRY_AUTH_URL", emulator_.url()},
                     {"VAULTRY_APIKEY", api_key_}},
                    input);
  }

  // Runs a command with --output json, expects it to succeed silently on standard
  // error, and returns its output parsed (a discarded value when it is not JSON).
  Json VaultryJson(std::vector<std::string> args) {
    args.insert(args.end(), {"--output", "json"});
    const ProcessResult result = Vaultry(args);
    EXPECT_EQ(0, result.status) << Transcript(args, result);
    EXPECT_EQ("", result.err) << Transcript(args, result);
    Json parsed = Json::parse(result.out, nullptr, false);
    EXPECT_FALSE(parsed.is_discarded()) << Transcript(args, result);
    return parsed;
  }

  // Runs a command in table format and expects it to succeed silently on standard error.
  std::string VaultryTable(const std::vector<std::string>& args) {
    const ProcessResult result = Vaultry(args);
    EXPECT_EQ(0, result.status) << Transcript(args, result);
    EXPECT_EQ("", result.err) << Transcript(args, result);
    return result.out;
  }

  Json ReadSecret(const std::string& type, const std::string& id) {
    return VaultryJson({"secret", "--secret-type", type, "--id", id}).at("resources").at(0);
  }

  // Configures the iam_credentials engine, creates the group team-a, two secrets in it
  // (arbitrary, with its resources read from a file, and username_password) and one
  // iam_credentials secret in the default group.
  Seeded Seed() {
    Seeded s;
    EXPECT_EQ(kProgressAndOk,
              VaultryTable({"config-update", "--secret-type", "iam_credentials",
                            "--engine-config-one-of", Json{{"api_key", kEngineKey}}.dump()}));

    s.group_answer = VaultryJson(
        {"secret-group-create", "--resources",
         Json::array({{{"name", kGroupName}, {"description", kGroupDescription}}}).dump()});
    s.group = Text(s.group_answer, "/resources/0/id");

    const std::string resources_file = files_.path() + "/arbitrary.json";
    std::ofstream(resources_file) << Json::array({{{"name", "db-url"},
                                                   {"description", "where the database lives"},
                                                   {"payload", kPayload},
                                                   {"labels", Json::array({"db", "prod"})},
                                                   {"secret_group_id", s.group},
                                                   {"expiration_date", kExpirationWritten}}});
    s.arbitrary_answer = VaultryJson(
        {"secret-create", "--secret-type", "arbitrary", "--resources", "@" + resources_file});
    s.arbitrary = Text(s.arbitrary_answer, "/resources/0/id");

    s.login_answer =
        VaultryJson({"secret-create", "--secret-type", "username_password", "--resources",
                     Json::array({{{"name", "db-login"},
                                   {"username", kUsername},
                                   {"password", kPassword},
                                   {"labels", Json::array({"db"})},
                                   {"secret_group_id", s.group}}})
                         .dump()});
    s.login = Text(s.login_answer, "/resources/0/id");

    s.ci_answer = VaultryJson({"secret-create", "--secret-type", "iam_credentials", "--resources",
                               R"([{"name": "ci", "ttl": "1h",
                                    "access_groups": ["AccessGroupId-1"]}])"});
    s.ci = Text(s.ci_answer, "/resources/0/id");
    return s;
  }

  const std::string api_key_ = ThrowAwayKey("e2e-session-");
  EmulatorProcess emulator_{VAULTRY_EMULATOR_BIN, {"--apikey", api_key_}};
  VaultryRun vaultry_;
  TempDir files_;
};

TEST_F(EmulatorSessionTest, SecretsOfEveryTypeReadBackWhatWasWritten) {
  const Seeded s = Seed();

  const Json config = VaultryJson({"config", "--secret-type", "iam_credentials"});
  EXPECT_EQ(kEngineKey, Text(config, "/resources/0/api_key"));
  EXPECT_NE("", Text(config, "/resources/0/api_key_hash"));

  EXPECT_EQ(kGroupCollection, Text(s.group_answer, "/metadata/collection_type"));
  EXPECT_EQ(1, Integer(s.group_answer, "/metadata/collection_total"));
  EXPECT_EQ(kGroupName, Text(s.group_answer, "/resources/0/name"));
  EXPECT_EQ(kGroupDescription, Text(s.group_answer, "/resources/0/description"));

  // Creation answers describe the new secret but never hold its value; fields the
  // service left out stay out of the output (no nulls).
  const struct {
    const Json& answer;
    std::string type, name, group;
  } created[] = {
      {s.arbitrary_answer, "arbitrary", "db-url", s.group},
      {s.login_answer, "username_password", "db-login", s.group},
      {s.ci_answer, "iam_credentials", "ci", "default"},
  };
  for (const auto& c : created) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(kSecretCollection, Text(c.answer, "/metadata/collection_type"));
    EXPECT_EQ(1, Integer(c.answer, "/metadata/collection_total"));
    const Json& resource = c.answer.at("resources").at(0);
    EXPECT_EQ(c.type, resource.at("secret_type").get<std::string>());
    EXPECT_EQ(c.name, resource.at("name").get<std::string>());
    EXPECT_EQ(c.group, resource.at("secret_group_id").get<std::string>());
    for (const char* key : {"payload", "password", "api_key", "secret_data"}) {
      EXPECT_FALSE(resource.contains(key)) << key;
    }
  }
  EXPECT_EQ(Json::array({"db", "prod"}), s.arbitrary_answer.at("resources").at(0).at("labels"));
  EXPECT_EQ(kExpirationRead, Text(s.arbitrary_answer, "/resources/0/expiration_date"));

  // Reading one secret gives back exactly the values written.
  const Json arbitrary = ReadSecret("arbitrary", s.arbitrary);
  EXPECT_EQ(kPayload, Text(arbitrary, "/payload"));
  EXPECT_EQ(kPayload, Text(arbitrary, "/secret_data/payload"));
  EXPECT_EQ("where the database lives", Text(arbitrary, "/description"));
  EXPECT_EQ(kExpirationRead, Text(arbitrary, "/expiration_date"));

  const Json login = ReadSecret("username_password", s.login);
  EXPECT_EQ(kUsername, Text(login, "/username"));
  EXPECT_EQ(kPassword, Text(login, "/password"));
  EXPECT_EQ(kPassword, Text(login, "/secret_data/password"));

  const Json ci = ReadSecret("iam_credentials", s.ci);
  EXPECT_NE("", Text(ci, "/api_key"));
  EXPECT_EQ("1h", Text(ci, "/ttl"));
  EXPECT_EQ(Json::array({"AccessGroupId-1"}), ci.at("access_groups"));

  // JSON output writes <, > and & inside texts as escapes; they read back as written.
  const ProcessResult group = Vaultry({"secret-group", "--id", s.group, "--output", "json"});
  EXPECT_EQ(0, group.status) << group.err;
  EXPECT_NE(std::string::npos, group.out.find(R"("Team A \u003cbackend\u003e \u0026 ops")"))
      << group.out;
}

TEST_F(EmulatorSessionTest, ListingsFilterPageSortAndQuery) {
  const Seeded s = Seed();

  const Json arbitrary = VaultryJson({"secrets", "--secret-type", "arbitrary"});
  EXPECT_EQ(1, Integer(arbitrary, "/metadata/collection_total"));
  EXPECT_EQ(NameList{"db-url"}, Names(arbitrary));
  EXPECT_FALSE(arbitrary.at("resources").at(0).contains("payload"));

  const struct {
    std::vector<std::string> args;
    int64_t total;   // matching secrets, whatever the page
    NameList names;  // the page
  } listings[] = {
      {{"--groups", s.group, "--sort-by", "name"}, 2, {"db-login", "db-url"}},
      {{"--groups", s.group + ",default", "--sort-by", "name"}, 3, {"ci", "db-login", "db-url"}},
      {{"--groups", s.group, "--groups", "default", "--sort-by", "name", "--limit", "1", "--offset",
        "2"},
       3,
       {"db-url"}},
      {{"--groups", "default"}, 1, {"ci"}},
      {{"--search", "DB", "--sort-by", "name", "--limit", "10"}, 2, {"db-login", "db-url"}},
      {{"--search", "prod"}, 1, {"db-url"}},
  };
  for (const auto& l : listings) {
    std::vector<std::string> args{"all-secrets"};
    args.insert(args.end(), l.args.begin(), l.args.end());
    SCOPED_TRACE(CommandLine(args));
    const Json answer = VaultryJson(args);
    EXPECT_EQ(l.total, Integer(answer, "/metadata/collection_total"));
    EXPECT_EQ(l.names, Names(answer));
  }

  const Json groups = VaultryJson({"secret-groups"});
  EXPECT_EQ(1, Integer(groups, "/metadata/collection_total"));
  EXPECT_EQ(NameList{kGroupName}, Names(groups));

  // Queries narrow the result before it is printed, in JSON and as tables.
  EXPECT_EQ(
      Json::array({kUsername}),
      VaultryJson({"all-secrets", "-j", "resources[?secret_type=='username_password'].username"}));
  EXPECT_EQ(Json(3), VaultryJson({"all-secrets", "--jmes-query", "metadata.collection_total"}));
  EXPECT_EQ(Json(nullptr),
            VaultryJson({"secret-groups", "-j", "resources[?name=='nobody'] | [0]"}));

  EXPECT_EQ(std::string(kProgress) +
                "name   \n"
                "db-url   \n",
            VaultryTable({"secrets", "--secret-type", "arbitrary", "-j", "resources[*].name"}));
  EXPECT_EQ(std::string(kProgress) +
                "collection_total   \n"
                "3   \n",
            VaultryTable({"all-secrets", "-j", "metadata.collection_total"}));
  EXPECT_EQ(std::string(kProgress) +
                "total   names   \n"
                "3       ci   \n"
                "3       db-login   \n"
                "3       db-url   \n",
            VaultryTable({"all-secrets", "--sort-by", "name", "-j",
                          "{total: metadata.collection_total, names: resources[*].name}"}));
  EXPECT_EQ(std::string(kProgress) + "Nothing to show.\n",
            VaultryTable({"all-secrets", "-j", "resources[?name=='nobody']"}));

  // A whole list answer as a table: its metadata first, then one column per key of the
  // resources, one row per resource; texts are shown as they are.
  const std::string table = VaultryTable({"secret-groups"});
  ASSERT_EQ(0u, table.rfind(kProgress, 0)) << table;
  const ParsedTable groups_table = ParseTable(table.substr(std::string(kProgress).size()));
  ASSERT_FALSE(groups_table.headers.empty()) << table;
  EXPECT_EQ("metadata", groups_table.headers.front()) << table;
  NameList headers = groups_table.headers;
  std::sort(headers.begin(), headers.end());
  EXPECT_EQ((NameList{"creation_date", "description", "id", "last_update_date", "metadata", "name",
                      "type"}),
            headers)
      << table;
  ASSERT_EQ(1u, groups_table.rows.size()) << table;
  const auto& row = groups_table.rows.front();
  EXPECT_EQ("<Nested Object>", row.at("metadata"));
  EXPECT_EQ(s.group, row.at("id"));
  EXPECT_EQ(kGroupName, row.at("name"));
  EXPECT_EQ(kGroupDescription, row.at("description"));
  EXPECT_EQ(kGroupCollection, row.at("type"));
}

TEST_F(EmulatorSessionTest, MetadataUpdatesAreReadBack) {
  const Seeded s = Seed();

  const Json updated = VaultryJson(
      {"secret-metadata-update", "--secret-type", "arbitrary", "--id", s.arbitrary, "--resources",
       R"([{"name": "db-url-primary", "description": "the primary database",
            "labels": ["db", "prod", "primary"]}])"});
  EXPECT_EQ(kSecretCollection, Text(updated, "/metadata/collection_type"));
  EXPECT_EQ("db-url-primary", Text(updated, "/resources/0/name"));

  const Json metadata =
      VaultryJson({"secret-metadata", "--secret-type", "arbitrary", "--id", s.arbitrary});
  EXPECT_EQ(1, Integer(metadata, "/metadata/collection_total"));
  EXPECT_EQ("db-url-primary", Text(metadata, "/resources/0/name"));
  EXPECT_EQ("the primary database", Text(metadata, "/resources/0/description"));
  EXPECT_EQ(Json::array({"db", "prod", "primary"}), metadata.at("resources").at(0).at("labels"));
  EXPECT_EQ("arbitrary", Text(metadata, "/resources/0/secret_type"));
  EXPECT_EQ(s.group, Text(metadata, "/resources/0/secret_group_id"));
  EXPECT_EQ(kExpirationRead, Text(metadata, "/resources/0/expiration_date"));
  EXPECT_FALSE(metadata.at("resources").at(0).contains("payload"));
  // The value itself is untouched.
  EXPECT_EQ(kPayload, Text(ReadSecret("arbitrary", s.arbitrary), "/payload"));

  const Json group_updated =
      VaultryJson({"secret-group-metadata-update", "--id", s.group, "--resources",
                   R"([{"description": "Team A, production"}])"});
  EXPECT_EQ(kGroupCollection, Text(group_updated, "/metadata/collection_type"));
  EXPECT_EQ("Team A, production", Text(group_updated, "/resources/0/description"));

  const Json group = VaultryJson({"secret-group", "--id", s.group});
  EXPECT_EQ(s.group, Text(group, "/resources/0/id"));
  EXPECT_EQ(kGroupName, Text(group, "/resources/0/name"));
  EXPECT_EQ("Team A, production", Text(group, "/resources/0/description"));

  const Json renamed = VaultryJson(
      {"secret-group-metadata-update", "--id", s.group, "--resources", R"([{"name": "team-b"}])"});
  EXPECT_EQ("team-b", Text(renamed, "/resources/0/name"));
  EXPECT_EQ(Json::array({"team-b"}), VaultryJson({"secret-groups", "-j", "resources[*].name"}));
}

TEST_F(EmulatorSessionTest, RotationPolicyAndActions) {
  const Seeded s = Seed();

  const Json policy = VaultryJson({"policy-update", "--secret-type", "username_password", "--id",
                                   s.login, "--policy", "rotation", "--resources",
                                   R"([{"type": "application/vnd.zelvor.vaultry.secret.policy+json",
            "rotation": {"interval": 2, "unit": "month"}}])"});
  EXPECT_EQ(kPolicyCollection, Text(policy, "/metadata/collection_type"));
  EXPECT_EQ(kPolicyCollection, Text(policy, "/resources/0/type"));
  const Json rotation = {{"interval", 2}, {"unit", "month"}};
  EXPECT_EQ(rotation, policy.at("resources").at(0).at("rotation"));

  for (const auto& args : std::vector<std::vector<std::string>>{
           {"policy", "--secret-type", "username_password", "--id", s.login, "--policy",
            "rotation"},
           {"policy", "--secret-type", "username_password", "--id", s.login}}) {
    const Json read = VaultryJson(args);
    EXPECT_EQ(1, Integer(read, "/metadata/collection_total"));
    EXPECT_EQ(Text(policy, "/resources/0/id"), Text(read, "/resources/0/id"));
    EXPECT_EQ(rotation, read.at("resources").at(0).at("rotation"));
  }
  const Json login = ReadSecret("username_password", s.login);
  ASSERT_TRUE(login.contains("next_rotation_date")) << login;
  EXPECT_GT(Text(login, "/next_rotation_date"), Text(login, "/creation_date"));

  // rotate: a new payload, a given password, a generated password.
  const std::string payload = "postgres://db2.internal:5432/app";
  const Json rotated =
      VaultryJson({"secret-update", "--secret-type", "arbitrary", "--id", s.arbitrary, "--action",
                   "rotate", "--body", Json{{"payload", payload}}.dump()});
  EXPECT_EQ(payload, Text(rotated, "/resources/0/payload"));
  const Json arbitrary = ReadSecret("arbitrary", s.arbitrary);
  EXPECT_EQ(payload, Text(arbitrary, "/payload"));
  EXPECT_EQ(2u, arbitrary.at("versions").size());

  const std::string password = "n3w-pa55word";
  VaultryJson({"secret-update", "--secret-type", "username_password", "--id", s.login, "--action",
               "rotate", "--body", Json{{"password", password}}.dump()});
  EXPECT_EQ(password, Text(ReadSecret("username_password", s.login), "/password"));

  const Json generated = VaultryJson({"secret-update", "--secret-type", "username_password", "--id",
                                      s.login, "--action", "rotate", "--body", "{}"});
  const std::string new_password = Text(generated, "/resources/0/password");
  EXPECT_TRUE(std::regex_match(new_password, std::regex("[A-Za-z0-9]{32}"))) << new_password;
  EXPECT_EQ(new_password, Text(ReadSecret("username_password", s.login), "/password"));

  // delete_credentials removes the API key; the next read is issued a new one.
  const Json ci = ReadSecret("iam_credentials", s.ci);
  const Json cleared = VaultryJson({"secret-update", "--secret-type", "iam_credentials", "--id",
                                    s.ci, "--action", "delete_credentials", "--body",
                                    Json{{"service_id", Text(ci, "/service_id")}}.dump()});
  EXPECT_FALSE(cleared.at("resources").at(0).contains("api_key")) << cleared;
  const std::string reissued = Text(ReadSecret("iam_credentials", s.ci), "/api_key");
  EXPECT_NE("", reissued);
  EXPECT_NE(Text(ci, "/api_key"), reissued);
}

TEST_F(EmulatorSessionTest, DeletionsAskUnlessForcedAndLeaveNothingBehind) {
  const Seeded s = Seed();

  // A group that still holds secrets is refused with the service's error document.
  const ProcessResult refused = Vaultry({"secret-group-delete", "--id", s.group, "--force"});
  EXPECT_EQ(kProgress, refused.out);
  ExpectErrorDocument(
      refused, 412, "precondition_failed",
      "The secret group '" + s.group + "' still holds 2 secret(s); delete or move them first.");

  // Without --force the question comes first; "n" sends nothing at all.
  const size_t before_question = emulator_.Requests().size();
  const ProcessResult kept =
      Vaultry({"secret-delete", "--secret-type", "arbitrary", "--id", s.arbitrary}, "n\n");
  EXPECT_EQ(0, kept.status) << kept.err;
  EXPECT_EQ("Are you sure you want to delete the secret? [Y/n]> n\n", kept.out);
  EXPECT_EQ("", kept.err);
  EXPECT_EQ(before_question, emulator_.Requests().size());
  EXPECT_EQ(kPayload, Text(ReadSecret("arbitrary", s.arbitrary), "/payload"));

  // An empty answer keeps the default, yes.
  const ProcessResult deleted =
      Vaultry({"secret-delete", "--secret-type", "arbitrary", "--id", s.arbitrary}, "\n");
  EXPECT_EQ(0, deleted.status) << deleted.err;
  EXPECT_EQ(std::string("Are you sure you want to delete the secret? [Y/n]> \n") + kProgressAndOk,
            deleted.out);
  const auto requests = emulator_.Requests();
  EXPECT_NE(requests.end(), std::find(requests.begin(), requests.end(),
                                      "DELETE /api/v1/secrets/arbitrary/" + s.arbitrary + " 204"));

  const ProcessResult forced = Vaultry({"secret-delete", "--secret-type", "username_password",
                                        "--id", s.login, "--force", "--output", "json"});
  EXPECT_EQ(0, forced.status) << forced.err;
  EXPECT_EQ(kEmptyJsonText, forced.out);
  EXPECT_EQ(kProgressAndOk, VaultryTable({"secret-delete", "--secret-type", "iam_credentials",
                                          "--id", s.ci, "-f"}));
  EXPECT_EQ("", VaultryTable({"secret-group-delete", "--id", s.group, "--force", "-q"}));

  // Reading what is gone fails with the service's document, as a table on standard error
  // whatever the output format.
  const ProcessResult gone = Vaultry({"secret", "--secret-type", "arbitrary", "--id", s.arbitrary});
  EXPECT_EQ(kProgress, gone.out);
  ExpectErrorDocument(gone, 404, "not_found",
                      "The secret '" + s.arbitrary + "' of type 'arbitrary' does not exist.");
  const ProcessResult group_gone = Vaultry({"secret-group", "--id", s.group, "--output", "json"});
  EXPECT_EQ("", group_gone.out);
  ExpectErrorDocument(group_gone, 404, "not_found",
                      "The secret group '" + s.group + "' does not exist.");

  EXPECT_EQ(0, Integer(VaultryJson({"all-secrets"}), "/metadata/collection_total"));
  EXPECT_EQ(0, Integer(VaultryJson({"secret-groups"}), "/metadata/collection_total"));
}

}  // namespace
}  // namespace vaultry::e2e
