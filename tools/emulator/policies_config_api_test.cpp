// Rotation policies and the iam_credentials engine configuration over HTTP.
#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

// Builds a request body with the right type, so that cases differ only in interval and unit. Cases
// about a wrong type or an absent rotation call Single themselves.
Json Rotation(Json rotation) {
  return Single(kPolicyCollection,
                {{"type", kPolicyCollection}, {"rotation", std::move(rotation)}});
}

TEST(EngineConfig, PutThenGet) {
  TestEmulator e(TestEmulator::Open());
  Reply missing = e.Get("/api/v1/config/iam_credentials");
  EXPECT_EQ(404, missing.status);
  EXPECT_EQ("The iam_credentials engine is not configured.", missing.Message());

  // The answer to a PUT has no body, so the stored configuration must be read back to be checked.
  Reply put = e.Put("/api/v1/config/iam_credentials", {{"api_key", "abc"}});
  EXPECT_EQ(204, put.status);
  EXPECT_EQ("", put.body);
  Reply got = e.Get("/api/v1/config/iam_credentials");
  ASSERT_EQ(200, got.status);
  EXPECT_EQ(Json({{"collection_type", kConfigCollection}, {"collection_total", 1}}),
            got.json["metadata"]);
  // The request held api_key alone; the emulator adds api_key_hash to the answer.
  EXPECT_EQ("abc", got.Resource()["api_key"]);
  // SHA-256 of "abc".
  EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            got.Resource()["api_key_hash"]);

  EXPECT_EQ(400, e.Put("/api/v1/config/iam_credentials", {{"api_key", ""}}).status);
  EXPECT_EQ(400, e.Put("/api/v1/config/iam_credentials", Json::object()).status);
  Reply wrong_type = e.Put("/api/v1/config/arbitrary", {{"api_key", "x"}});
  EXPECT_EQ(400, wrong_type.status);
  EXPECT_EQ("The secret type 'arbitrary' has no engine configuration.", wrong_type.Message());
  // An unknown engine type is a bad request, whereas a known type without a configuration gave 404
  // above.
  EXPECT_EQ(400, e.Get("/api/v1/config/unknown").status);
  // The refused requests above must not have touched the stored key.
  EXPECT_EQ("abc", e.Get("/api/v1/config/iam_credentials").Resource()["api_key"]);
}

TEST(RotationPolicies, SetReadAndRotate) {
  TestEmulator e(TestEmulator::Open());
  std::string id = e.Post("/api/v1/secrets/username_password",
                          Single(kSecretCollection, {{"name", "a"}, {"username", "u"}}))
                       .Resource()["id"];
  const std::string path = "/api/v1/secrets/username_password/" + id + "/policies";
  // A secret without a policy answers with an empty collection and not with 404, which is kept for
  // a secret that does not exist.
  Reply none = e.Get(path);
  ASSERT_EQ(200, none.status);
  EXPECT_EQ(Json({{"metadata", {{"collection_type", kPolicyCollection}, {"collection_total", 0}}},
                  {"resources", Json::array()}}),
            none.json);

  Reply put = e.Put(path + "?policy=rotation", Rotation({{"interval", 1}, {"unit", "month"}}));
  ASSERT_EQ(200, put.status) << put.body;
  const Json policy = put.Resource();
  EXPECT_EQ(kPolicyCollection, policy["type"]);
  EXPECT_EQ(Json({{"interval", 1}, {"unit", "month"}}), policy["rotation"]);
  EXPECT_EQ("anonymous", policy["created_by"]);
  EXPECT_EQ("anonymous", policy["updated_by"]);
  EXPECT_EQ(policy, e.Get(path + "?policy=rotation").Resource());
  // The clock starts at 2027-01-15T08:00Z and the interval is a calendar month: a fixed 30 days
  // would give 14 February.
  EXPECT_EQ("2027-02-15T08:00:00.000Z",
            e.Get("/api/v1/secrets/username_password/" + id).Resource()["next_rotation_date"]);

  // Replacing keeps the policy's identity; a rotation restarts the interval.
  e.now += 86400000;
  // The clock counts milliseconds and now stands one day later, so last_update_date must move
  // while creation_date stays. The policy parameter is left out here, and the request means the
  // same.
  Reply replaced = e.Put(path, Rotation({{"interval", 10}, {"unit", "day"}}));
  EXPECT_EQ(policy["id"], replaced.Resource()["id"]);
  EXPECT_EQ(policy["creation_date"], replaced.Resource()["creation_date"]);
  EXPECT_EQ("2027-01-16T08:00:00.000Z", replaced.Resource()["last_update_date"]);
  // A second day separates the rotation from the policy change, so the next date shows which of
  // them the interval counts from.
  e.now += 86400000;
  Reply rotated =
      e.Call("POST", "/api/v1/secrets/username_password/" + id + "?action=rotate", "{}");
  // Ten days after the rotation on 17 January. Counting from the policy change on 16 January would
  // give the 26th.
  EXPECT_EQ("2027-01-27T08:00:00.000Z", rotated.Resource()["next_rotation_date"]);
}

TEST(RotationPolicies, RejectsBadPolicies) {
  TestEmulator e(TestEmulator::Open());
  std::string up = e.Post("/api/v1/secrets/username_password",
                          Single(kSecretCollection, {{"name", "a"}, {"username", "u"}}))
                       .Resource()["id"];
  // A secret of another type, needed for the last case of the table.
  std::string arb = e.Post("/api/v1/secrets/arbitrary",
                           Single(kSecretCollection, {{"name", "a"}, {"payload", "p"}}))
                        .Resource()["id"];
  const std::string path = "/api/v1/secrets/username_password/" + up + "/policies";
  // Each case breaks one rule and is otherwise valid, so the message names the fault meant. The
  // first has a good body and a wrong query; 25 months is one above the limit for that unit,
  // although 25 days would pass.
  struct Case {
    std::string path;
    Json body;
    std::string message;
  } cases[] = {
      {path + "?policy=expiry", Rotation({{"interval", 1}, {"unit", "day"}}),
       "The policy type 'expiry' is not supported; use rotation."},
      {path, Rotation({{"interval", 0}, {"unit", "day"}}),
       "The field 'interval' must be an integer from 1 to 730 for the unit day."},
      {path, Rotation({{"interval", 25}, {"unit", "month"}}),
       "The field 'interval' must be an integer from 1 to 24 for the unit month."},
      {path, Rotation({{"interval", 1}, {"unit", "week"}}),
       "The field 'unit' must be day or month."},
      {path, Single(kPolicyCollection, {{"type", kPolicyCollection}}),
       "The field 'rotation' is required and must be an object."},
      {path,
       Single(kPolicyCollection, {{"type", "x"}, {"rotation", {{"interval", 1}, {"unit", "day"}}}}),
       std::string("The field 'type' must be '") + kPolicyCollection + "'."},
      {"/api/v1/secrets/arbitrary/" + arb + "/policies",
       Rotation({{"interval", 1}, {"unit", "day"}}),
       "Rotation policies apply to username_password secrets only."},
  };
  for (const auto& c : cases) {
    Reply bad = e.Put(c.path, c.body);
    EXPECT_EQ(400, bad.status) << c.body;
    EXPECT_EQ(c.message, bad.Message()) << c.body;
  }
  EXPECT_EQ(404, e.Get("/api/v1/secrets/username_password/nope/policies").status);
  // A total of 0 shows that no refused policy was stored.
  EXPECT_EQ(0, e.Get(path).json["metadata"]["collection_total"]);
}

}  // namespace
}  // namespace vaultry::emulator::testing
