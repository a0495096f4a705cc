// Secret groups over HTTP, and the request checks every operation shares.
#include <regex>

#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

// Wraps the fields as the one resource of a request document that carries the group collection
// type, so a test spells out only what it varies.
Json Group(Json fields) { return Single(kGroupCollection, std::move(fields)); }

// Follows one group through its whole life over HTTP. The clock belongs to the test, so dates are
// compared as exact texts.
TEST(SecretGroups, CreateListGetUpdateDelete) {
  TestEmulator e(TestEmulator::Open());
  Reply created = e.Post("/api/v1/secret_groups", Group({{"name", "team"}, {"description", "d"}}));
  ASSERT_EQ(201, created.status) << created.body;
  EXPECT_EQ("application/json", created.headers.find("Content-Type")->second);
  EXPECT_EQ(Json({{"collection_type", kGroupCollection}, {"collection_total", 1}}),
            created.json["metadata"]);
  const Json group = created.Resource();
  const std::string id = group["id"];
  // The pattern is a random (version 4) UUID: the third block starts with 4 and the fourth with 8,
  // 9, a or b. regex_match requires the whole text to fit, so nothing may surround the ID.
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ("team", group["name"]);
  EXPECT_EQ("d", group["description"]);
  EXPECT_EQ("2027-01-15T08:00:00.000Z", group["creation_date"]);
  EXPECT_EQ("2027-01-15T08:00:00.000Z", group["last_update_date"]);
  EXPECT_EQ(kGroupCollection, group["type"]);

  // This group has no description, and the list must then leave the field out instead of giving
  // null or an empty text. The list follows the order of creation: by name, "other" would come
  // before "team".
  e.Post("/api/v1/secret_groups", Group({{"name", "other"}}));
  Reply list = e.Get("/api/v1/secret_groups");
  ASSERT_EQ(200, list.status);
  EXPECT_EQ(2, list.json["metadata"]["collection_total"]);
  EXPECT_EQ("team", list.json["resources"][0]["name"]);
  EXPECT_EQ("other", list.json["resources"][1]["name"]);
  EXPECT_FALSE(list.json["resources"][1].contains("description"));

  // Reading the group back must give the same document as the answer to its creation, field for
  // field.
  EXPECT_EQ(group, e.Get("/api/v1/secret_groups/" + id).Resource());

  // The clock counts milliseconds, so 1500 moves 08:00:00.000 to 08:00:01.500. Only the update
  // date may follow it; the creation date stays.
  e.now += 1500;
  // The update names only the description, and the name must survive: a field absent from the
  // document is left as it was.
  Reply updated = e.Put("/api/v1/secret_groups/" + id, Group({{"description", "new"}}));
  ASSERT_EQ(200, updated.status) << updated.body;
  EXPECT_EQ("team", updated.Resource()["name"]);
  EXPECT_EQ("new", updated.Resource()["description"]);
  EXPECT_EQ("2027-01-15T08:00:00.000Z", updated.Resource()["creation_date"]);
  EXPECT_EQ("2027-01-15T08:00:01.500Z", updated.Resource()["last_update_date"]);

  Reply deleted = e.Delete("/api/v1/secret_groups/" + id);
  EXPECT_EQ(204, deleted.status);
  EXPECT_EQ("", deleted.body);
  // An error document repeats the HTTP status in its body, next to the code of each error. A
  // second deletion also answers 404, so deleting is not silently repeatable.
  Reply gone = e.Get("/api/v1/secret_groups/" + id);
  EXPECT_EQ(404, gone.status);
  EXPECT_EQ("not_found", gone.json["errors"][0]["code"]);
  EXPECT_EQ(404, gone.json["status_code"]);
  EXPECT_EQ(404, e.Delete("/api/v1/secret_groups/" + id).status);
}

TEST(SecretGroups, NamesAreUniqueAndNonEmptyGroupsStay) {
  TestEmulator e(TestEmulator::Open());
  std::string a = e.Post("/api/v1/secret_groups", Group({{"name", "a"}})).Resource()["id"];
  std::string b = e.Post("/api/v1/secret_groups", Group({{"name", "b"}})).Resource()["id"];
  EXPECT_EQ(409, e.Post("/api/v1/secret_groups", Group({{"name", "a"}})).status);
  // The uniqueness rule holds for renaming as well as for creation: b may not take the name that a
  // already has.
  EXPECT_EQ(409, e.Put("/api/v1/secret_groups/" + b, Group({{"name", "a"}})).status);
  // Renaming a group to its own name is no conflict.
  EXPECT_EQ(200, e.Put("/api/v1/secret_groups/" + a, Group({{"name", "a"}})).status);

  // Puts one secret into group a, so that the deletion below is refused with 412 and a message
  // that counts it. The last check shows that the refusal left the group in place.
  e.Post("/api/v1/secrets/arbitrary",
         Single(kSecretCollection, {{"name", "s"}, {"payload", "p"}, {"secret_group_id", a}}));
  Reply refused = e.Delete("/api/v1/secret_groups/" + a);
  EXPECT_EQ(412, refused.status);
  EXPECT_EQ("The secret group '" + a + "' still holds 1 secret(s); delete or move them first.",
            refused.Message());
  EXPECT_EQ(200, e.Get("/api/v1/secret_groups/" + a).status);
}

TEST(SecretGroups, RejectsMalformedDocuments) {
  TestEmulator e(TestEmulator::Open());
  const Json good_metadata = {{"collection_type", kGroupCollection}, {"collection_total", 1}};
  // Each row breaks one rule and expects the exact message; `what` only labels a failure. The two
  // rows with a total of 2 differ on purpose: with one resource the total is wrong, while with two
  // it matches and the count of resources is refused instead. The name of 257 bytes is one over
  // the limit.
  struct Case {
    const char* what;
    std::string body;
    std::string message;
  } cases[] = {
      {"no body", "", "The request body is missing."},
      {"not an object", "[1]", "The request body must be a JSON object."},
      {"no metadata", R"({"resources":[{"name":"x"}]})",
       "The field 'metadata' is required and must be an object."},
      {"wrong collection type", Single(kSecretCollection, {{"name", "x"}}).dump(),
       std::string("The field 'metadata.collection_type' must be '") + kGroupCollection + "'."},
      {"total does not match",
       Json{{"metadata", {{"collection_type", kGroupCollection}, {"collection_total", 2}}},
            {"resources", {{{"name", "x"}}}}}
           .dump(),
       "The field 'metadata.collection_total' must equal the number of resources."},
      {"two resources",
       Json{{"metadata", {{"collection_type", kGroupCollection}, {"collection_total", 2}}},
            {"resources", {{{"name", "x"}}, {{"name", "y"}}}}}
           .dump(),
       "The field 'resources' must hold exactly one resource."},
      {"no name", Group({{"description", "d"}}).dump(),
       "The field 'name' is required and must not be empty."},
      {"blank name", Group({{"name", "  "}}).dump(),
       "The field 'name' is required and must not be empty."},
      {"name not a string", Group({{"name", 5}}).dump(), "The field 'name' must be a string."},
      {"name too long", Group({{"name", std::string(257, 'n')}}).dump(),
       "The field 'name' must not be longer than 256 characters."},
  };
  for (const auto& c : cases) {
    // An empty body stands for a request sent without any body, which goes through the shorter
    // form of Call.
    Reply r = c.body.empty() ? e.Call("POST", "/api/v1/secret_groups")
                             : e.Call("POST", "/api/v1/secret_groups", c.body);
    EXPECT_EQ(400, r.status) << c.what;
    EXPECT_EQ(c.message, r.Message()) << c.what;
    EXPECT_EQ("bad_request", r.json["errors"][0]["code"]) << c.what;
  }
  Reply not_json = e.Call("POST", "/api/v1/secret_groups", "{\"name\":");
  EXPECT_EQ(400, not_json.status);
  // The rest of this message depends on the JSON parser, so only its beginning is compared: rfind
  // with position 0 yields 0 exactly when the text starts with the prefix.
  EXPECT_EQ(0u, not_json.Message().rfind("The request body is not valid JSON: ", 0));
  // The document itself is valid here, so the media type alone causes the 415.
  Reply as_text =
      e.Call("POST", "/api/v1/secret_groups", Group({{"name", "x"}}).dump(), {}, "text/plain");
  EXPECT_EQ(415, as_text.status);
  EXPECT_EQ("unsupported_media_type", as_text.json["errors"][0]["code"]);
  // A JSON media type with parameters is fine.
  EXPECT_EQ(201, e.Call("POST", "/api/v1/secret_groups", Group({{"name", "x"}}).dump(), {},
                        "Application/JSON; charset=utf-8")
                     .status);
  // An update that names no field is refused. The ID comes from the list, which at this point
  // holds just the group created by the request above.
  EXPECT_EQ(400, e.Put("/api/v1/secret_groups/" +
                           e.Get("/api/v1/secret_groups").Resource()["id"].get<std::string>(),
                       Group(Json::object()))
                     .status);
  // Exactly one group exists after all these requests, which shows that none of the refused ones
  // stored anything.
  EXPECT_EQ(1, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
}

TEST(Routing, UnknownPathsAndMethods) {
  TestEmulator e(TestEmulator::Open());
  Reply missing = e.Get("/api/v1/nothing");
  EXPECT_EQ(404, missing.status);
  EXPECT_EQ("No such resource.", missing.Message());
  EXPECT_EQ(404, e.Get("/elsewhere").status);
  EXPECT_EQ(404, e.Get("/api/v1/secret_groups/").status);  // empty ID
  // The path exists but not for this method, so the answer is 405 with an Allow header naming the
  // methods that work, where an unknown path gives 404.
  Reply patch = e.Call("PATCH", "/api/v1/secret_groups", "{}");
  EXPECT_EQ(405, patch.status);
  EXPECT_EQ("GET, POST", patch.headers.find("Allow")->second);
  EXPECT_EQ(405, e.Delete("/api/v1/secrets").status);
}

}  // namespace
}  // namespace vaultry::emulator::testing
