// Secrets of the three types over HTTP: creation, listing, reading, actions, deletion
// and metadata.
#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

Json Secret(Json fields) { return Single(kSecretCollection, std::move(fields)); }

// An emulator with the iam_credentials engine configured.
struct Secrets : ::testing::Test {
  // The member e is initialized before this body runs, so the emulator is ready. The reply is not
  // checked here; without the configuration, creating an iam_credentials secret would answer 412.
  Secrets() { e.Put("/api/v1/config/iam_credentials", {{"api_key", "engine-key"}}); }

  // Creates a secret and returns its ID, or an empty string once a failure is recorded. It uses
  // EXPECT because the ASSERT macros of GoogleTest need a function that returns void.
  std::string Create(const std::string& type, Json fields) {
    Reply r = e.Post("/api/v1/secrets/" + type, Secret(std::move(fields)));
    EXPECT_EQ(201, r.status) << r.body;
    return r.status == 201 ? r.Resource()["id"].get<std::string>() : "";
  }

  // GoogleTest builds a new fixture for every test, so each test starts with its own emulator, and
  // secrets of one test are not seen by another.
  TestEmulator e{TestEmulator::Open()};
};

TEST_F(Secrets, ArbitrarySecretLifecycle) {
  Reply created =
      e.Post("/api/v1/secrets/arbitrary", Secret({{"name", "db"},
                                                  {"description", "the db"},
                                                  {"labels", {"x", "y"}},
                                                  {"expiration_date", "2027-02-01T00:00:00+01:00"},
                                                  {"payload", "s3cret"}}));
  ASSERT_EQ(201, created.status) << created.body;
  EXPECT_EQ(Json({{"collection_type", kSecretCollection}, {"collection_total", 1}}),
            created.json["metadata"]);
  const Json& r = created.Resource();
  const std::string id = r["id"];
  // The creation answer holds no secret value.
  EXPECT_FALSE(r.contains("payload"));
  EXPECT_FALSE(r.contains("secret_data"));
  // The request named no group, so the secret lands in the default one.
  EXPECT_EQ("default", r["secret_group_id"]);
  EXPECT_EQ(1, r["state"]);
  EXPECT_EQ("Active", r["state_description"]);
  EXPECT_EQ("arbitrary", r["secret_type"]);
  EXPECT_EQ("anonymous", r["created_by"]);
  // Dates are normalized to UTC: midnight on 1 February at +01:00 is 23:00 on 31 January.
  EXPECT_EQ("2027-01-31T23:00:00.000Z", r["expiration_date"]);
  ASSERT_EQ(1u, r["versions"].size());
  // This is where the test clock starts; the later dates in these tests follow from it and the
  // steps added to e.now.
  EXPECT_EQ("2027-01-15T08:00:00.000Z", r["versions"][0]["creation_date"]);
  EXPECT_EQ(false, r["versions"][0]["auto_rotated"]);

  // Member order follows the documented field order of the arbitrary secret.
  Reply read = e.Get("/api/v1/secrets/arbitrary/" + id);
  ASSERT_EQ(200, read.status);
  // The order is checked on the raw text. Each search starts at the previous hit, so a member that
  // comes too early is not found again and next becomes npos. The quotes in the keys keep "state"
  // from matching the start of "state_description".
  size_t at = read.body.find("\"type\"");
  for (const char* key :
       {"\"id\"", "\"name\"", "\"description\"", "\"secret_group_id\"", "\"labels\"", "\"state\"",
        "\"state_description\"", "\"secret_type\"", "\"crn\"", "\"creation_date\"",
        "\"created_by\"", "\"last_update_date\"", "\"versions\"", "\"expiration_date\"",
        "\"payload\"", "\"secret_data\""}) {
    size_t next = read.body.find(key, at);
    ASSERT_NE(std::string::npos, next) << key;
    at = next;
  }
  EXPECT_EQ("s3cret", read.Resource()["payload"]);
  // The value appears twice in a read, as a member of its own and inside secret_data, and both
  // must agree.
  EXPECT_EQ(Json({{"payload", "s3cret"}}), read.Resource()["secret_data"]);

  // One minute in milliseconds, which moves last_update_date from 08:00 to 08:01.
  e.now += 60000;
  Reply rotated = e.Call("POST", "/api/v1/secrets/arbitrary/" + id + "?action=rotate",
                         Json({{"payload", "next"}}).dump());
  ASSERT_EQ(200, rotated.status) << rotated.body;
  EXPECT_EQ("next", rotated.Resource()["payload"]);
  // A rotation appends a version and keeps the first one in the list.
  EXPECT_EQ(2u, rotated.Resource()["versions"].size());
  EXPECT_EQ("2027-01-15T08:01:00.000Z", rotated.Resource()["last_update_date"]);
  EXPECT_EQ("next", e.Get("/api/v1/secrets/arbitrary/" + id).Resource()["payload"]);

  // Secrets are found under their own type only.
  EXPECT_EQ(404, e.Get("/api/v1/secrets/username_password/" + id).status);
  // This deletion must leave the secret in place, or the next one, under the right type, would
  // answer 404 as well.
  EXPECT_EQ(404, e.Delete("/api/v1/secrets/iam_credentials/" + id).status);
  EXPECT_EQ(204, e.Delete("/api/v1/secrets/arbitrary/" + id).status);
  Reply gone = e.Get("/api/v1/secrets/arbitrary/" + id);
  EXPECT_EQ(404, gone.status);
  EXPECT_EQ("The secret '" + id + "' of type 'arbitrary' does not exist.", gone.Message());
}

TEST_F(Secrets, UsernamePasswordSecretGeneratesPasswords) {
  std::string given =
      Create("username_password", {{"name", "a"}, {"username", "u"}, {"password", "p"}});
  // Without a password in the request the emulator makes one up, checked below to be 32 characters
  // long.
  std::string generated = Create("username_password", {{"name", "b"}, {"username", "u"}});
  Reply read = e.Get("/api/v1/secrets/username_password/" + given);
  EXPECT_EQ("u", read.Resource()["username"]);
  EXPECT_EQ("p", read.Resource()["password"]);
  EXPECT_EQ(Json({{"password", "p"}, {"username", "u"}}), read.Resource()["secret_data"]);
  std::string password =
      e.Get("/api/v1/secrets/username_password/" + generated).Resource()["password"];
  EXPECT_EQ(32u, password.size());

  // An empty object asks for a newly generated password, while a password in the body, as in the
  // rotation after it, is taken as given.
  Reply rotated =
      e.Call("POST", "/api/v1/secrets/username_password/" + generated + "?action=rotate", "{}");
  ASSERT_EQ(200, rotated.status) << rotated.body;
  EXPECT_NE(password, rotated.Resource()["password"]);
  EXPECT_EQ(32u, rotated.Resource()["password"].get<std::string>().size());
  Reply chosen = e.Call("POST", "/api/v1/secrets/username_password/" + given + "?action=rotate",
                        R"({"password":"q"})");
  EXPECT_EQ("q", chosen.Resource()["password"]);
  // A listing never shows the password.
  Reply list = e.Get("/api/v1/secrets/username_password");
  // Both secrets have the username "u", so this check does not depend on which of them Resource()
  // returns.
  EXPECT_EQ("u", list.Resource()["username"]);
  EXPECT_FALSE(list.Resource().contains("password"));
}

TEST_F(Secrets, IamCredentialsNeedTheEngineAndIssueKeys) {
  // The fixture's emulator already has the engine configured, so a second one without it is needed
  // to see the refusal. The request itself is complete, which leaves the absent engine as the only
  // reason for 412.
  TestEmulator bare(TestEmulator::Open());
  Reply refused = bare.Post("/api/v1/secrets/iam_credentials",
                            Secret({{"name", "i"}, {"ttl", 3600}, {"access_groups", {"g"}}}));
  EXPECT_EQ(412, refused.status);
  EXPECT_EQ("precondition_failed", refused.json["errors"][0]["code"]);

  std::string id =
      Create("iam_credentials", {{"name", "i"}, {"ttl", "1h"}, {"access_groups", {"g"}}});
  Reply read = e.Get("/api/v1/secrets/iam_credentials/" + id);
  const Json& r = read.Resource();
  // The lifetime comes back in the form it was given, not converted to 3600 seconds.
  EXPECT_EQ("1h", r["ttl"]);
  EXPECT_EQ(Json({"g"}), r["access_groups"]);
  EXPECT_EQ(false, r["reuse_api_key"]);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the ID begins with the prefix.
  EXPECT_EQ(0u, r["service_id"].get<std::string>().rfind("ServiceId-", 0));
  const std::string key = r["api_key"];
  EXPECT_FALSE(key.empty());
  // A second read returns the same key: reading issues credentials only when there are none.
  EXPECT_EQ(key, e.Get("/api/v1/secrets/iam_credentials/" + id).Resource()["api_key"]);

  // The service ID must be the secret's own. A wrong one is refused, and the deletion that follows
  // sends the ID from the earlier read.
  Reply wrong_id =
      e.Call("POST", "/api/v1/secrets/iam_credentials/" + id + "?action=delete_credentials",
             R"({"service_id":"ServiceId-other"})");
  EXPECT_EQ(400, wrong_id.status);
  Reply deleted =
      e.Call("POST", "/api/v1/secrets/iam_credentials/" + id + "?action=delete_credentials",
             Json({{"service_id", r["service_id"]}}).dump());
  ASSERT_EQ(200, deleted.status) << deleted.body;
  EXPECT_FALSE(deleted.Resource().contains("api_key"));
  // The next read issues new credentials.
  std::string fresh = e.Get("/api/v1/secrets/iam_credentials/" + id).Resource()["api_key"];
  EXPECT_FALSE(fresh.empty());
  EXPECT_NE(key, fresh);
  // Unlike an arbitrary secret, which needs a payload to rotate, this type accepts an empty body,
  // since the new key is generated.
  Reply rotated = e.Call("POST", "/api/v1/secrets/iam_credentials/" + id + "?action=rotate", "");
  EXPECT_NE(fresh, rotated.Resource()["api_key"]);

  // The two bad lifetimes lie just outside the limits: 59 seconds against one minute, 91 days
  // against 90. The last case gives service_id in place of access_groups, so reuse_api_key, a
  // string where a boolean belongs, is its only fault.
  struct Case {
    Json fields;
    std::string message;
  } cases[] = {
      {{{"name", "x"}, {"access_groups", {"g"}}},
       "The field 'ttl' is required and must not be empty."},
      {{{"name", "x"}, {"ttl", 59}, {"access_groups", {"g"}}},
       "The field 'ttl' must be a number of seconds or a duration such as \"1h\", from 1 minute to "
       "90 days."},
      {{{"name", "x"}, {"ttl", "91d"}, {"access_groups", {"g"}}},
       "The field 'ttl' must be a number of seconds or a duration such as \"1h\", from 1 minute to "
       "90 days."},
      {{{"name", "x"}, {"ttl", "1h"}}, "Give 'access_groups' or 'service_id'."},
      {{{"name", "x"}, {"ttl", "1h"}, {"service_id", "s"}, {"reuse_api_key", "yes"}},
       "The field 'reuse_api_key' must be true or false."},
  };
  for (const auto& c : cases) {
    Reply bad = e.Post("/api/v1/secrets/iam_credentials", Secret(c.fields));
    EXPECT_EQ(400, bad.status) << c.fields;
    EXPECT_EQ(c.message, bad.Message()) << c.fields;
  }
}

TEST_F(Secrets, CreationChecks) {
  std::string group =
      e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}})).Resource()["id"];
  // A name must be unique only within one type and one group. These three secrets share a name but
  // differ in type or group, so all are created.
  Create("arbitrary", {{"name", "same"}, {"payload", "p"}});
  Create("arbitrary", {{"name", "same"}, {"payload", "p"}, {"secret_group_id", group}});
  Create("username_password", {{"name", "same"}, {"username", "u"}});
  // The payload differs from the stored one, which does not help: type, group and name decide the
  // conflict.
  Reply duplicate =
      e.Post("/api/v1/secrets/arbitrary", Secret({{"name", "same"}, {"payload", "q"}}));
  EXPECT_EQ(409, duplicate.status);
  EXPECT_EQ(
      "A secret of type 'arbitrary' named 'same' already exists in the secret group 'default'.",
      duplicate.Message());

  // Each case is complete except for one fault, so the message can be compared word for word. The
  // clock still stands at 08:00:00, which puts the expiration date 07:59:59 exactly one second in
  // the past.
  struct Case {
    std::string type;
    Json fields;
    std::string message;
  } cases[] = {
      {"certificates",
       {{"name", "x"}},
       "The secret type 'certificates' is not supported; use arbitrary, iam_credentials or "
       "username_password."},
      {"arbitrary", {{"name", "x"}}, "The field 'payload' is required and must not be empty."},
      {"arbitrary",
       {{"name", "x"}, {"payload", "p"}, {"secret_group_id", "nope"}},
       "The secret group 'nope' does not exist."},
      {"arbitrary",
       {{"name", "x"}, {"payload", "p"}, {"labels", "a"}},
       "The field 'labels' must be a list of strings."},
      {"arbitrary",
       {{"name", "x"}, {"payload", "p"}, {"expiration_date", "2027-01-15T07:59:59Z"}},
       "The field 'expiration_date' must lie in the future."},
      {"arbitrary",
       {{"name", "x"}, {"payload", "p"}, {"expiration_date", "tomorrow"}},
       "The field 'expiration_date' must be an RFC 3339 date-time."},
      {"username_password",
       {{"name", "x"}},
       "The field 'username' is required and must not be empty."},
  };
  for (const auto& c : cases) {
    Reply bad = e.Post("/api/v1/secrets/" + c.type, Secret(c.fields));
    EXPECT_EQ(400, bad.status) << c.fields;
    EXPECT_EQ(c.message, bad.Message()) << c.fields;
  }
  // The three secrets from the start of the test; neither the duplicate nor the refused cases left
  // anything behind.
  EXPECT_EQ(3, e.Get("/api/v1/secrets").json["metadata"]["collection_total"]);
}

TEST_F(Secrets, ListingPagesAndFilters) {
  std::string group =
      e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}})).Resource()["id"];
  // The names are created out of alphabetical order and one second apart, so creation order and
  // name order give different lists.
  for (const char* name : {"charlie", "alpha", "bravo"}) {
    Create("arbitrary", {{"name", name}, {"payload", "p"}});
    e.now += 1000;
  }
  // This secret differs from the others in type, label and group, so each of those filters can
  // single it out.
  Create("username_password",
         {{"name", "delta"}, {"username", "u"}, {"labels", {"Prod"}}, {"secret_group_id", group}});

  // Returns the names in the order listed, followed by the total, so that one comparison covers
  // the page and the count together.
  auto names = [&](const std::string& path) {
    Reply r = e.Get(path);
    EXPECT_EQ(200, r.status) << path << " " << r.body;
    std::vector<std::string> out;
    for (const auto& item : r.json["resources"]) out.push_back(item["name"]);
    out.push_back("total=" + std::to_string(r.json["metadata"]["collection_total"].get<int>()));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(V({"charlie", "alpha", "bravo", "total=3"}), names("/api/v1/secrets/arbitrary"));
  // The total counts all matches before paging: charlie is skipped, alpha fills the page of one,
  // and the total stays 3.
  EXPECT_EQ(V({"alpha", "total=3"}), names("/api/v1/secrets/arbitrary?limit=1&offset=1"));
  // An offset beyond the end is no error; it gives an empty page with the full total.
  EXPECT_EQ(V({"total=3"}), names("/api/v1/secrets/arbitrary?offset=5"));
  EXPECT_EQ(V({"charlie", "alpha", "bravo", "delta", "total=4"}), names("/api/v1/secrets"));
  EXPECT_EQ(V({"alpha", "bravo", "charlie", "delta", "total=4"}),
            names("/api/v1/secrets?sort_by=name"));
  // Sorting comes before paging: of alpha, bravo, charlie and delta the first is skipped and the
  // next two are returned.
  EXPECT_EQ(V({"bravo", "charlie", "total=4"}),
            names("/api/v1/secrets?sort_by=name&limit=2&offset=1"));
  // search looks at names and labels, ignoring case.
  EXPECT_EQ(V({"alpha", "total=1"}), names("/api/v1/secrets?search=AL"));
  EXPECT_EQ(V({"delta", "total=1"}), names("/api/v1/secrets?search=prod"));
  EXPECT_EQ(V({"delta", "total=1"}), names("/api/v1/secrets?groups=" + group));
  // The groups parameter takes a list; "%2C" is the encoded comma between the two group IDs.
  EXPECT_EQ(V({"charlie", "alpha", "bravo", "delta", "total=4"}),
            names("/api/v1/secrets?groups=default%2C" + group));

  // A value out of range is refused and not clamped to the nearest limit: 5001 is one above the
  // highest limit and -1 one below the lowest.
  struct Case {
    std::string query;
    std::string message;
  } cases[] = {
      {"limit=-1", "The query parameter 'limit' must be an integer from 0 to 5000."},
      {"limit=5001", "The query parameter 'limit' must be an integer from 0 to 5000."},
      {"limit=ten", "The query parameter 'limit' must be an integer from 0 to 5000."},
      {"offset=-1", "The query parameter 'offset' must be an integer from 0 to 999999999."},
      {"sort_by=size",
       "The query parameter 'sort_by' must be one of id, creation_date, expiration_date, "
       "secret_type, name."},
  };
  for (const auto& c : cases) {
    Reply bad = e.Get("/api/v1/secrets?" + c.query);
    EXPECT_EQ(400, bad.status) << c.query;
    EXPECT_EQ(c.message, bad.Message()) << c.query;
  }
  // 0 asks for the default page size.
  EXPECT_EQ(V({"charlie", "alpha", "bravo", "total=3"}),
            names("/api/v1/secrets/arbitrary?limit=0"));
}

TEST_F(Secrets, ActionsAreChecked) {
  std::string id = Create("arbitrary", {{"name", "a"}, {"payload", "p"}});
  const std::string path = "/api/v1/secrets/arbitrary/" + id;
  // Every case addresses an existing secret, so the refusal comes from the query or the body. The
  // last one sends the service_id that the action takes, which leaves the type of the secret as
  // the reason.
  struct Case {
    std::string query;
    std::string body;
    std::string message;
  } cases[] = {
      {"", "{}", "The query parameter 'action' is required."},
      {"?action=destroy", "{}",
       "The action 'destroy' is not supported; use rotate or delete_credentials."},
      {"?action=rotate", "{}", "The field 'payload' is required and must not be empty."},
      {"?action=rotate", "[]", "The request body must be a JSON object."},
      {"?action=delete_credentials", R"({"service_id":"s"})",
       "The action 'delete_credentials' applies to iam_credentials secrets only."},
  };
  for (const auto& c : cases) {
    Reply bad = e.Call("POST", path + c.query, c.body);
    EXPECT_EQ(400, bad.status) << c.query;
    EXPECT_EQ(c.message, bad.Message()) << c.query;
  }
  // The action and the body are valid here, so the 404 is due to the unknown ID alone.
  EXPECT_EQ(
      404,
      e.Call("POST", "/api/v1/secrets/arbitrary/nope?action=rotate", R"({"payload":"x"})").status);
  // Still one version: a refused rotation must not add another.
  EXPECT_EQ(1u, e.Get(path).Resource()["versions"].size());
}

TEST_F(Secrets, Metadata) {
  std::string id = Create("arbitrary", {{"name", "a"}, {"payload", "p"}, {"labels", {"l"}}});
  // Exists only so that a later rename to its name meets a conflict.
  Create("arbitrary", {{"name", "taken"}, {"payload", "p"}});
  const std::string path = "/api/v1/secrets/arbitrary/" + id + "/metadata";
  Reply read = e.Get(path);
  ASSERT_EQ(200, read.status);
  EXPECT_EQ(kSecretCollection, read.json["metadata"]["collection_type"]);
  EXPECT_EQ("a", read.Resource()["name"]);
  EXPECT_EQ(Json({"l"}), read.Resource()["labels"]);
  // Metadata leaves out the secret value and also the list of versions, which a full read
  // contains.
  EXPECT_FALSE(read.Resource().contains("payload"));
  EXPECT_FALSE(read.Resource().contains("versions"));

  // Two seconds, so that last_update_date can be told apart from the creation time.
  e.now += 2000;
  Reply updated = e.Put(path, Secret({{"name", "b"},
                                      {"description", "d"},
                                      {"expiration_date", "2028-01-01T00:00:00.000Z"}}));
  ASSERT_EQ(200, updated.status) << updated.body;
  EXPECT_EQ("b", updated.Resource()["name"]);
  EXPECT_EQ("d", updated.Resource()["description"]);
  EXPECT_EQ(Json({"l"}), updated.Resource()["labels"]);  // absent fields stay
  EXPECT_EQ("2028-01-01T00:00:00.000Z", updated.Resource()["expiration_date"]);
  EXPECT_EQ("2027-01-15T08:00:02.000Z", updated.Resource()["last_update_date"]);
  // The new name must also show when the secret itself is read, not only in its metadata.
  EXPECT_EQ("b", e.Get("/api/v1/secrets/arbitrary/" + id).Resource()["name"]);

  // A missing or null name keeps the name; a blank or taken one is refused.
  struct Case {
    Json resource;
    int status;
  } cases[] = {
      {{{"description", "no name"}}, 200},
      {{{"name", nullptr}, {"description", "null name"}}, 200},
      {{{"name", " "}}, 400},
      {{{"name", "taken"}}, 409},
      {{{"name", "b"}, {"ttl", 3600}}, 400},
  };
  // The cases run in order against the same secret, which is called "b" by now, and its name is
  // read back after each one, whether the update was accepted or refused. The last case repeats
  // the current name, so ttl is what gets it refused.
  for (const auto& c : cases) {
    EXPECT_EQ(c.status, e.Put(path, Secret(c.resource)).status) << c.resource;
    EXPECT_EQ("b", e.Get(path).Resource()["name"]) << c.resource;
  }
  // The second case was the last one accepted, so its description remains: a null name does not
  // keep the other fields from being stored.
  EXPECT_EQ("null name", e.Get(path).Resource()["description"]);
  EXPECT_EQ(404, e.Get("/api/v1/secrets/arbitrary/nope/metadata").status);
}

}  // namespace
}  // namespace vaultry::emulator::testing
