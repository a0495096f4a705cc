/*
 * Drives the typed client over real HTTP against a loopback server and checks both directions: the
 * method, target, headers and body that arrive, and the model, response and error that come back.
 * The fixture starts the server, points a client without authentication at it, and keeps the
 * recorded requests and the canned answer behind one mutex, because handlers run on the server's
 * threads. A test sets the answer first, then calls an operation, then looks at the last request
 * or the request count. Tables of lambdas put operations with different option and result types
 * through the same checks. The final test needs no server and covers creating, cloning and
 * configuring clients.
 */
#include "vaultry/vaultry_v1.h"

#include <gtest/gtest.h>
#include <vaultry/settings.h>

#include <functional>
#include <iterator>
#include <mutex>
#include <regex>

#include "core/noauth_authenticator.h"
#include "http/test_server.h"

namespace vaultry::vaultryv1 {
namespace {

using http::testing::TestServer;

// What the server saw of one request.
struct Seen {
  std::string method;
  std::string target;  // path and query as sent
  // Keyed by exact spelling, so "Accept" and "accept" are separate entries. A name sent twice in
  // the same spelling keeps only the value iterated last.
  std::map<std::string, std::string> headers;
  std::string body;
};

// A loopback Vaultry stand-in that records every request and answers with the status
// and body set by the test.
class VaultryV1Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs on a server thread while the test thread waits inside the client call. The request is
    // stored before the answer goes out, so once a call returns, Last() and Count() already
    // include it.
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mutex_);
      Seen seen{req.method, req.target, {}, req.body};
      for (const auto& [name, value] : req.headers) {
        // httplib adds the address and port entries to the request itself, and Host carries the
        // server's own address. None of them tells anything about the headers the client chose.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT" || name == "Host") {
          continue;
        }
        seen.headers[name] = value;
      }
      seen_.push_back(seen);
      res.status = status_;
      // With an empty answer neither a body nor a Content-Type is set, which is what the 204 test
      // relies on.
      if (!answer_.empty()) res.set_content(answer_, "application/json");
    };
    // The pattern takes any path, so a wrongly built target is recorded and shows up in a
    // comparison instead of ending as a 404 from the server. Only these four methods are recorded.
    server_.server().Get(".*", handler);
    server_.server().Post(".*", handler);
    server_.server().Put(".*", handler);
    server_.server().Delete(".*", handler);
    server_.Start();
    VaultryV1Options options;
    options.URL = server_.URL();
    options.Authenticator = core::NewNoAuthAuthenticator();
    Result<std::shared_ptr<VaultryV1>> client = NewVaultryV1(options);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so tests may use client_
    // without checking it for null.
    ASSERT_TRUE(client.ok()) << client.error().message();
    client_ = *client;
  }

  // The answer stays in force for all later requests until the next call, whichever operation
  // sends them. Both values change under one lock, so a handler can't pair a new status with an
  // old body.
  void Answer(int status, std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
    answer_ = std::move(body);
  }

  // With nothing recorded it fails the test but still returns an empty Seen, since back() on an
  // empty vector is undefined. The caller's comparisons then run on empty strings.
  Seen Last() {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_FALSE(seen_.empty());
    return seen_.empty() ? Seen{} : seen_.back();
  }
  // Counts from the start of the current test, as GoogleTest builds a new fixture for each one.
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_.size();
  }

  TestServer server_;
  std::shared_ptr<VaultryV1> client_;
  std::mutex mutex_;
  // In order of arrival; guarded by mutex_, as are the status and answer below.
  std::vector<Seen> seen_;
  int status_ = 200;
  std::string answer_;
};

// The total is fixed at 1 and is independent of the resources a test sends: some tests pair it
// with an empty list. The error half of the constructor's result is dropped, so the type must be
// one it accepts.
std::shared_ptr<CollectionMetadata> Meta(const char* type) {
  return NewCollectionMetadata(type, 1).model;
}

// Matched against the whole header value, so nothing may stand before or after it. The client
// version is written out and has to change together with the client's. The architecture part
// allows letters and digits only: "amd64" matches, "x86_64" would not.
const char* const kUserAgentPattern =
    R"(vaultry-service-client/0\.1\.20 \(lang=c\+\+; arch=[a-z0-9]+; os=[a-z]+; )"
    R"(cxx\.compiler=(gcc|clang)-\d+\.\d+\.\d+\))";

// Sends one request per table row and compares it with the literal text expected on the wire. A
// new operation needs a row here, and one with an answer model also needs a row in
// EveryAnswerModelNeedsAnObject.
TEST_F(VaultryV1Test, EveryOperationSendsItsRequest) {
  struct Case {
    const char* name;
    // Returns just the error, the one part that all result types share, so that operations with
    // and without a model fit in one table.
    std::function<Error(VaultryV1&)> call;
    const char* method;
    const char* target;
    const char* body;  // "" for none
    // Whether "Accept: application/json" is expected. It is false for the three operations that
    // have no answer model: PutConfig, DeleteSecretGroup and DeleteSecret.
    bool accept;
  };
  // The lambdas below capture this and the other locals by reference, so they must stay alive and
  // unchanged until the loop has run.
  auto metadata = Meta(kSecretCollectionType);
  auto arbitrary = NewSecretResourceArbitrarySecretResource("n").model;
  arbitrary->Payload = "s<&>";
  arbitrary->Labels = std::vector<std::string>{"a"};
  auto group = std::make_shared<SecretGroupResource>();
  group->Name = "g";
  // A property the model has no field for. It is written beside the known ones, and the expected
  // body has "extra" ahead of "name".
  group->SetProperty("extra", 1);
  SecretGroupMetadataUpdatable group_update;
  group_update.Description = "d";
  auto rotation = NewSecretPolicyRotation("application/vnd.zelvor.vaultry.secret.policy+json",
                                          NewSecretPolicyRotationRotation(1, "day").model)
                      .model;

  const std::vector<Case> cases = {
      {"PutConfig",
       [](VaultryV1& c) {
         return c
             .PutConfig(NewPutConfigOptions(
                 "iam_credentials", NewEngineConfigOneOfIamSecretEngineRootConfig("k").model))
             .error;
       },
       "PUT", "/api/v1/config/iam_credentials", "{\"api_key\":\"k\"}\n", false},
      {"GetConfig",
       [](VaultryV1& c) { return c.GetConfig(NewGetConfigOptions("iam_credentials")).error; },
       "GET", "/api/v1/config/iam_credentials", "", true},
      {"PutPolicy",
       [&](VaultryV1& c) {
         // The space in the ID must become %20 in the path, while the policy set below goes into
         // the query instead of the body.
         auto options = NewPutPolicyOptions("username_password", "i d",
                                            Meta(kSecretPolicyCollectionType), {*rotation});
         options->SetPolicy("rotation");
         return c.PutPolicy(options).error;
       },
       "PUT", "/api/v1/secrets/username_password/i%20d/policies?policy=rotation",
       "{\"metadata\":{\"collection_type\":\"application/vnd.zelvor.vaultry.secret.policy+json\","
       "\"collection_total\":1},\"resources\":[{\"type\":\"application/"
       "vnd.zelvor.vaultry.secret.policy+json\",\"rotation\":{\"interval\":1,\"unit\":\"day\"}}]}"
       "\n",
       true},
      {"GetPolicy",
       [](VaultryV1& c) { return c.GetPolicy(NewGetPolicyOptions("arbitrary", "x")).error; }, "GET",
       "/api/v1/secrets/arbitrary/x/policies", "", true},
      {"CreateSecretGroup",
       [&](VaultryV1& c) {
         return c.CreateSecretGroup(NewCreateSecretGroupOptions(metadata, {*group})).error;
       },
       "POST", "/api/v1/secret_groups",
       "{\"metadata\":{\"collection_type\":\"application/vnd.zelvor.vaultry.secret+json\","
       "\"collection_total\":1},\"resources\":[{\"extra\":1,\"name\":\"g\"}]}\n",
       true},
      {"ListSecretGroups",
       [](VaultryV1& c) { return c.ListSecretGroups(NewListSecretGroupsOptions()).error; }, "GET",
       "/api/v1/secret_groups", "", true},
      {"GetSecretGroup",
       [](VaultryV1& c) { return c.GetSecretGroup(NewGetSecretGroupOptions("a/b")).error; }, "GET",
       "/api/v1/secret_groups/a%2Fb", "", true},
      {"UpdateSecretGroupMetadata",
       [&](VaultryV1& c) {
         // Only the description is set on the resource, and the expected body holds only that:
         // unset fields are left out, not written as null.
         return c
             .UpdateSecretGroupMetadata(
                 NewUpdateSecretGroupMetadataOptions("g1", metadata, {group_update}))
             .error;
       },
       "PUT", "/api/v1/secret_groups/g1",
       "{\"metadata\":{\"collection_type\":\"application/vnd.zelvor.vaultry.secret+json\","
       "\"collection_total\":1},\"resources\":[{\"description\":\"d\"}]}\n",
       true},
      {"DeleteSecretGroup",
       [](VaultryV1& c) { return c.DeleteSecretGroup(NewDeleteSecretGroupOptions("g1")).error; },
       "DELETE", "/api/v1/secret_groups/g1", "", false},
      {"CreateSecret",
       [&](VaultryV1& c) {
         // The resource is passed as a pointer because this list holds different kinds of secret
         // behind one interface; the group lists above take copies of the object.
         return c.CreateSecret(NewCreateSecretOptions("arbitrary", metadata, {arbitrary})).error;
       },
       "POST", "/api/v1/secrets/arbitrary",
       "{\"metadata\":{\"collection_type\":\"application/vnd.zelvor.vaultry.secret+json\","
       "\"collection_total\":1},\"resources\":[{\"name\":\"n\",\"labels\":[\"a\"],"
       "\"payload\":\"s\\u003c\\u0026\\u003e\"}]}\n",
       true},
      {"ListSecrets",
       [](VaultryV1& c) {
         auto options = NewListSecretsOptions("arbitrary");
         // Offset is set before limit, yet the expected query is "limit=10&offset=20": parameters
         // are ordered by name, not by the order of the setters.
         options->SetOffset(20).SetLimit(10);
         return c.ListSecrets(options).error;
       },
       "GET", "/api/v1/secrets/arbitrary?limit=10&offset=20", "", true},
      {"ListAllSecrets",
       [](VaultryV1& c) {
         auto options = NewListAllSecretsOptions();
         // Groups are joined with a comma that is then escaped, giving a%2Cb. The space in the
         // search becomes "+", unlike the %20 used in paths. A limit of 0 is still sent, since a
         // value that was set differs from one left unset.
         options->SetGroups({"a", "b"}).SetSearch("x y").SetSortBy("name").SetLimit(0);
         return c.ListAllSecrets(options).error;
       },
       "GET", "/api/v1/secrets?groups=a%2Cb&limit=0&search=x+y&sort_by=name", "", true},
      {"GetSecret",
       [](VaultryV1& c) { return c.GetSecret(NewGetSecretOptions("arbitrary", "s1")).error; },
       "GET", "/api/v1/secrets/arbitrary/s1", "", true},
      {"UpdateSecret",
       [](VaultryV1& c) {
         // The action name travels in the query, and the body is the action's own object, without
         // the metadata and resources wrapper of the other writes.
         return c
             .UpdateSecret(
                 NewUpdateSecretOptions("arbitrary", "s1", "rotate",
                                        NewSecretActionOneOfRotateArbitrarySecretBody("new").model))
             .error;
       },
       "POST", "/api/v1/secrets/arbitrary/s1?action=rotate", "{\"payload\":\"new\"}\n", true},
      {"DeleteSecret",
       [](VaultryV1& c) { return c.DeleteSecret(NewDeleteSecretOptions("arbitrary", "s1")).error; },
       "DELETE", "/api/v1/secrets/arbitrary/s1", "", false},
      {"GetSecretMetadata",
       [](VaultryV1& c) {
         return c.GetSecretMetadata(NewGetSecretMetadataOptions("arbitrary", "s1")).error;
       },
       "GET", "/api/v1/secrets/arbitrary/s1/metadata", "", true},
      {"UpdateSecretMetadata",
       [&](VaultryV1& c) {
         return c
             .UpdateSecretMetadata(NewUpdateSecretMetadataOptions("arbitrary", "s1", metadata,
                                                                  {*NewSecretMetadata("m").model}))
             .error;
       },
       "PUT", "/api/v1/secrets/arbitrary/s1/metadata",
       "{\"metadata\":{\"collection_type\":\"application/vnd.zelvor.vaultry.secret+json\","
       "\"collection_total\":1},\"resources\":[{\"name\":\"m\"}]}\n",
       true},
  };
  // An empty object is enough for any of the answer models to decode, so an error in the loop
  // comes from building or sending the request.
  Answer(200, "{}");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.call(*client_).ok());
    // If a call had failed before sending, this would return the previous row's request. The
    // comparisons and the count after the loop bring that to light.
    Seen seen = Last();
    EXPECT_EQ(c.method, seen.method);
    EXPECT_EQ(c.target, seen.target);
    EXPECT_EQ(c.body, seen.body);
    EXPECT_TRUE(std::regex_match(seen.headers["User-Agent"], std::regex(kUserAgentPattern)))
        << seen.headers["User-Agent"];
    // operator[] gives an empty string for a header that did not arrive, so "" here stands for
    // "not sent".
    EXPECT_EQ(c.accept ? "application/json" : "", seen.headers["Accept"]);
    // Tests the first character of the expected body: an empty string begins with its terminator,
    // so rows without a body expect no Content-Type.
    EXPECT_EQ(*c.body ? "application/json" : "", seen.headers["Content-Type"]);
  }
  // One request per row: a retry or an extra call would make the count larger, a call that never
  // reached the server smaller.
  EXPECT_EQ(cases.size(), Count());
}

TEST_F(VaultryV1Test, CallerHeadersComeFirstAndLoseToTheClientsOwn) {
  Answer(200, "{}");
  auto options = NewListSecretGroupsOptions();
  // The lower-case "accept" is not the exact name the client replaces. The recorded map separates
  // spellings, so it can't hide the value looked up under "Accept".
  options->SetHeaders(
      {{"Accept", "text/plain"}, {"User-Agent", "me"}, {"X-Extra", "1"}, {"accept", "lower"}});
  // Client-wide headers map a name to a list of values, whereas the headers of one call hold a
  // single value per name.
  client_->SetDefaultHeaders({{"X-Default", {"d"}}});
  EXPECT_TRUE(client_->ListSecretGroups(options).error.ok());
  Seen seen = Last();
  EXPECT_EQ("application/json", seen.headers["Accept"]);
  EXPECT_NE("me", seen.headers["User-Agent"]);
  EXPECT_EQ("1", seen.headers["X-Extra"]);
  EXPECT_EQ("d", seen.headers["X-Default"]);
}

TEST_F(VaultryV1Test, NilOptionsAndValidationSendNothing) {
  // The message names the options type with its first letter in lower case, and callers see that
  // exact text.
  EXPECT_EQ("listSecretGroupsOptions cannot be nil",
            client_->ListSecretGroups(nullptr).error.message());
  EXPECT_EQ("deleteSecretOptions cannot be nil", client_->DeleteSecret(nullptr).error.message());
  EXPECT_EQ("putConfigOptions cannot be nil", client_->PutConfig(nullptr).error.message());

  auto options = std::make_shared<CreateSecretOptions>();
  // Covers three ways to be incomplete. The secret type is set but empty, so it fails 'ne' and not
  // 'required'. The metadata is present but blank, so its own fields are reported under a nested
  // path. The resources were never set and fail 'required'. All four failures are expected in one
  // message, one per line, in field order.
  options->SetSecretType("").SetMetadata(std::make_shared<CollectionMetadata>());
  EXPECT_EQ(
      "createSecretOptions failed validation:\n"
      "Key: 'CreateSecretOptions.SecretType' Error:Field validation for 'SecretType' failed on "
      "the 'ne' tag\n"
      "Key: 'CreateSecretOptions.Metadata.CollectionType' Error:Field validation for "
      "'CollectionType' failed on the 'required' tag\n"
      "Key: 'CreateSecretOptions.Metadata.CollectionTotal' Error:Field validation for "
      "'CollectionTotal' failed on the 'required' tag\n"
      "Key: 'CreateSecretOptions.Resources' Error:Field validation for 'Resources' failed on "
      "the 'required' tag",
      client_->CreateSecret(options).error.message());

  // The action is empty too, but the expected message lists only the payload, so an empty action
  // passes validation. The check does reach into the body object, whose payload was never set.
  auto update = NewUpdateSecretOptions(
      "arbitrary", "s", "", std::make_shared<SecretActionOneOfRotateArbitrarySecretBody>());
  EXPECT_EQ(
      "updateSecretOptions failed validation:\n"
      "Key: 'UpdateSecretOptions.SecretActionOneOf.Payload' Error:Field validation for 'Payload' "
      "failed on the 'required' tag",
      client_->UpdateSecret(update).error.message());
  EXPECT_EQ(0u, Count());
}

TEST_F(VaultryV1Test, AnswersDecodeIntoModels) {
  // The date has an offset and no fraction of a second, and "other" is a property the secret model
  // does not know; both matter for the JSON form compared below.
  Answer(200, R"({"metadata":{"collection_type":"application/vnd.zelvor.vaultry.secret+json",)"
              R"("collection_total":1},"resources":[{"id":"s1","secret_type":"username_password",)"
              R"("username":"u","password":"p","creation_date":"2021-03-04T05:06:07+02:00",)"
              R"("ttl":"1h","other":true}]})");
  OperationResult<GetSecret> got =
      client_->GetSecret(NewGetSecretOptions("username_password", "s1"));
  ASSERT_TRUE(got.error.ok()) << got.error.message();
  ASSERT_TRUE(got.result);
  // Resources are held through an interface, so the concrete type has to be recovered. The cast
  // gives null if the decoder picked another type, which the assertion catches before the fields
  // are read.
  auto* secret = dynamic_cast<SecretResource*>((*got.result->Resources)[0].get());
  ASSERT_NE(nullptr, secret);
  EXPECT_EQ("u", secret->Username);
  EXPECT_EQ(200, got.response->StatusCode);
  // The response's result is now the model's JSON form.
  const auto* result = std::get_if<std::shared_ptr<const JsonTree>>(&got.response->Result);
  ASSERT_TRUE(result != nullptr && *result);
  // Differs from the answer in three ways: the keys are sorted by name, the date has gained ".000"
  // while keeping its +02:00 offset, and the unknown "other" is gone.
  EXPECT_EQ(
      R"({"metadata":{"collection_total":1,"collection_type":"application/vnd.zelvor.vaultry.secret+json"},)"
      R"("resources":[{"creation_date":"2021-03-04T05:06:07.000+02:00","id":"s1","password":"p",)"
      R"("secret_type":"username_password","ttl":"1h","username":"u"}]})",
      WriteJSON((*result)->root()));

  Answer(200, R"({"metadata":{"collection_type":"p","collection_total":1},"resources":[{"id":"i",)"
              R"("type":"t","rotation":{"interval":3,"unit":"month"}}]})");
  auto policy = client_->GetPolicy(NewGetPolicyOptions("arbitrary", "s1"));
  ASSERT_TRUE(policy.error.ok()) << policy.error.message();
  // Here the model writes itself, and its fields keep their declared order: collection_type comes
  // before collection_total, the reverse of the sorted form above.
  EXPECT_EQ(
      R"({"metadata":{"collection_type":"p","collection_total":1},"resources":[{"id":"i","type":"t",)"
      R"("rotation":{"interval":3,"unit":"month"}}]})",
      WriteJSON(policy.result->ToJSON()));

  Answer(
      200,
      R"({"metadata":{"collection_type":"g","collection_total":1},"resources":[{"id":"g1","x":[1]}]})");
  auto groups = client_->ListSecretGroups(NewListSecretGroupsOptions());
  ASSERT_TRUE(groups.error.ok());
  // Groups keep properties they don't know and return them by name, whereas the secret above
  // dropped its unknown one.
  EXPECT_EQ(Json::array({1}), (*groups.result->Resources)[0].GetProperty("x"));
}

TEST_F(VaultryV1Test, DecodingFailureKeepsTheUndecodedAnswer) {
  // The messages nest from the model down to the property at fault. In the second answer the first
  // resource is valid and the second has a string where a list belongs, so one bad element fails
  // the whole listing.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"metadata":5,"resources":[]})",
       "error unmarshalling vaultryv1.ListSecrets: error unmarshalling property 'metadata' as "
       "vaultryv1.CollectionMetadata: cannot decode JSON number as map[string]RawJSON"},
      {R"({"resources":[{"name":"a"},{"name":"b","labels":"x\"y"}],"metadata":{}})",
       "error unmarshalling vaultryv1.ListSecrets: error unmarshalling property 'resources' as "
       "[]vaultryv1.SecretResourceIntf: error unmarshalling property 'labels': "
       "cannot decode JSON string as []string"},
  };
  // Without models a listing takes another route and decodes its resources one by one. Both routes
  // must fail with the same message and leave the same answer behind.
  for (const bool return_models : {true, false}) {
    client_->SetReturnModels(return_models);
    for (const auto& [answer, message] : cases) {
      SCOPED_TRACE(answer);
      Answer(200, answer);
      auto got = client_->ListSecrets(NewListSecretsOptions("arbitrary"));
      EXPECT_EQ(nullptr, got.result);
      EXPECT_EQ(message, got.error.message());
      ASSERT_NE(nullptr, got.response);
      const auto& document = std::get<std::shared_ptr<const JsonTree>>(got.response->Result);
      ASSERT_TRUE(document);
      // Compared as parsed values, so spacing and key order don't matter. A partly decoded or
      // rewritten document would differ, for example by lacking the bad "labels" string.
      EXPECT_EQ(*ParseJSON(answer), ToJson(document->root()));
    }
  }
}

// What an operation with an answer model gave back, whatever the model's type.
struct Outcome {
  bool has_model;
  std::shared_ptr<core::DetailedResponse> response;
  Error error;
};

// Reduces the model to whether it is present, so that results for different model types can share
// one list of functions. The response is shared with the result, not copied.
template <typename M>
Outcome OutcomeOf(const OperationResult<M>& result) {
  return {result.result != nullptr, result.response, result.error};
}

// Crosses each operation that has an answer model with seven bodies of different JSON kinds, in
// both return modes. Only an object may decode.
TEST_F(VaultryV1Test, EveryAnswerModelNeedsAnObject) {
  auto metadata = Meta(kSecretCollectionType);
  auto rotate = NewSecretActionOneOfRotateArbitrarySecretBody("new").model;
  const std::vector<std::pair<const char*, std::function<Outcome(VaultryV1&)>>> operations = {
      {"GetConfig",
       [](VaultryV1& c) { return OutcomeOf(c.GetConfig(NewGetConfigOptions("arbitrary"))); }},
      {"PutPolicy",
       [&](VaultryV1& c) {
         // An empty resource list passes validation, as it was given and is merely empty; a list
         // never set is refused, as the validation test shows.
         return OutcomeOf(c.PutPolicy(NewPutPolicyOptions("arbitrary", "s1", metadata, {})));
       }},
      {"GetPolicy",
       [](VaultryV1& c) { return OutcomeOf(c.GetPolicy(NewGetPolicyOptions("arbitrary", "s1"))); }},
      {"CreateSecretGroup",
       [&](VaultryV1& c) {
         return OutcomeOf(c.CreateSecretGroup(NewCreateSecretGroupOptions(metadata, {})));
       }},
      {"ListSecretGroups",
       [](VaultryV1& c) { return OutcomeOf(c.ListSecretGroups(NewListSecretGroupsOptions())); }},
      {"GetSecretGroup",
       [](VaultryV1& c) { return OutcomeOf(c.GetSecretGroup(NewGetSecretGroupOptions("g1"))); }},
      {"UpdateSecretGroupMetadata",
       [&](VaultryV1& c) {
         return OutcomeOf(
             c.UpdateSecretGroupMetadata(NewUpdateSecretGroupMetadataOptions("g1", metadata, {})));
       }},
      {"CreateSecret",
       [&](VaultryV1& c) {
         return OutcomeOf(c.CreateSecret(NewCreateSecretOptions("arbitrary", metadata, {})));
       }},
      {"ListSecrets",
       [](VaultryV1& c) { return OutcomeOf(c.ListSecrets(NewListSecretsOptions("arbitrary"))); }},
      {"ListAllSecrets",
       [](VaultryV1& c) { return OutcomeOf(c.ListAllSecrets(NewListAllSecretsOptions())); }},
      {"GetSecret",
       [](VaultryV1& c) { return OutcomeOf(c.GetSecret(NewGetSecretOptions("arbitrary", "s1"))); }},
      {"UpdateSecret",
       [&](VaultryV1& c) {
         return OutcomeOf(
             c.UpdateSecret(NewUpdateSecretOptions("arbitrary", "s1", "rotate", rotate)));
       }},
      {"GetSecretMetadata",
       [](VaultryV1& c) {
         return OutcomeOf(c.GetSecretMetadata(NewGetSecretMetadataOptions("arbitrary", "s1")));
       }},
      {"UpdateSecretMetadata",
       [&](VaultryV1& c) {
         return OutcomeOf(c.UpdateSecretMetadata(
             NewUpdateSecretMetadataOptions("arbitrary", "s1", metadata, {})));
       }},
  };
  const std::string kUnmarshalling = "An error occurred while unmarshalling the response body: ";
  // A null body stands apart from the other failures: its message lacks the common prefix and no
  // raw text is kept. The other kinds keep their exact text in RawResult.
  struct Case {
    std::string body;
    std::string message;             // "" for success
    std::optional<std::string> raw;  // the response's RawResult
  } cases[] = {
      {"{}", "", std::nullopt},
      {"null", "input to unmarshall is nil", std::nullopt},
      {"[]", kUnmarshalling + "cannot decode a JSON array into an object", "[]"},
      {"[1]", kUnmarshalling + "cannot decode a JSON array into an object", "[1]"},
      {R"("text")", kUnmarshalling + "cannot decode a JSON string into an object", R"("text")"},
      {"42", kUnmarshalling + "cannot decode a JSON number into an object", "42"},
      {"true", kUnmarshalling + "cannot decode a JSON boolean into an object", "true"},
  };
  // A client that returns no models decodes and fails the same, and shows the same.
  for (const bool return_models : {true, false}) {
    client_->SetReturnModels(return_models);
    for (const Case& c : cases) {
      Answer(200, c.body);
      for (const auto& [name, call] : operations) {
        SCOPED_TRACE(std::string(name) + " answered " + c.body);
        Outcome outcome = call(*client_);
        EXPECT_EQ(c.message, outcome.error.message());
        // A model needs both a successful decode and the mode that returns models. With "{}" and
        // models turned off there is no error and still no model.
        EXPECT_EQ(c.message.empty() && return_models, outcome.has_model);
        ASSERT_NE(nullptr, outcome.response);
        EXPECT_EQ(200, outcome.response->StatusCode);
        EXPECT_EQ(c.raw, outcome.response->RawResult);
        // Only a decoded model leaves an object to show.
        const auto* document =
            std::get_if<std::shared_ptr<const JsonTree>>(&outcome.response->Result);
        // get_if gives null when Result holds another alternative, and the && then stops before
        // the dereference. The check is the same in both modes, because the JSON form is kept even
        // when the model is not returned.
        EXPECT_EQ(c.message.empty(), document != nullptr && (*document)->root().is_object());
      }
    }
  }
  // 2 modes times 7 bodies times 14 operations makes 196 requests: failures to decode are neither
  // retried nor skipped.
  EXPECT_EQ(2 * std::size(cases) * operations.size(), Count());
}

TEST_F(VaultryV1Test, NoContentAndServiceErrors) {
  Answer(204, "");
  ResponseResult deleted = client_->DeleteSecret(NewDeleteSecretOptions("arbitrary", "s1"));
  EXPECT_TRUE(deleted.error.ok());
  ASSERT_NE(nullptr, deleted.response);
  EXPECT_EQ(204, deleted.response->StatusCode);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(deleted.response->Result));

  // An operation that expects a JSON answer gets none.
  auto empty = client_->GetSecret(NewGetSecretOptions("arbitrary", "s1"));
  // The 204 set above is still in force. A status that is a success for a delete is an error here,
  // because this operation has a model to fill.
  EXPECT_EQ("The response contained unexpected content", empty.error.message());
  EXPECT_EQ(nullptr, empty.result);

  Answer(404, R"({"errors":[{"message":"secret not found"}]})");
  auto missing = client_->GetSecret(NewGetSecretOptions("arbitrary", "nope"));
  // The text comes from the first entry of the "errors" array in the body. The response stays
  // available with its status, so callers can tell a 404 from a failure to connect.
  EXPECT_EQ("secret not found", missing.error.message());
  ASSERT_NE(nullptr, missing.response);
  EXPECT_EQ(404, missing.response->StatusCode);
  EXPECT_EQ(nullptr, missing.result);
}

TEST_F(VaultryV1Test, EmptyPathParameterIsRefusedBeforeSending) {
  auto options = std::make_shared<GetSecretOptions>();
  options->SetSecretType("arbitrary").SetID("x");
  // Overwrites the ID set just above, leaving a value that is present but empty. An empty segment
  // would otherwise give a different path, ending at the secret type.
  options->ID = "";
  // Requires only that there is an error, without fixing its wording.
  EXPECT_NE("", client_->GetSecret(options).error.message());
  EXPECT_EQ(0u, Count());
}

// Pairs an ID that contains a slash with different base paths. "/my base" and "/my%20base/" must
// give the same target: a space is escaped, an existing escape is not escaped twice, and a
// trailing slash is not doubled. The bytes C3 A9 become %C3%A9.
TEST_F(VaultryV1Test, IDIsOneSegmentWhateverTheServiceURLsPathHolds) {
  struct Case {
    std::string base_path, target;
  } cases[] = {
      {"", "/api/v1/secret_groups/a%2Fb"},
      {"/my base", "/my%20base/api/v1/secret_groups/a%2Fb"},
      {"/my%20base/", "/my%20base/api/v1/secret_groups/a%2Fb"},
      {"/caf\xc3\xa9", "/caf%C3%A9/api/v1/secret_groups/a%2Fb"},
  };
  for (const Case& c : cases) {
    // Starts from the server's own URL in each round, so the base paths don't pile up.
    ASSERT_TRUE(client_->SetServiceURL(server_.URL() + c.base_path).ok());
    // The result is ignored on purpose: no answer body was set, and only the recorded target
    // counts.
    client_->GetSecretGroup(NewGetSecretGroupOptions("a/b"));
    EXPECT_EQ(c.target, Last().target) << c.base_path;
  }
}

TEST_F(VaultryV1Test, ServiceURLWithoutHostSendsNothing) {
  // "http:127.0.0.1:PORT" names no host; it must not be read as http://127.0.0.1:PORT.
  std::string hostless = "http:" + server_.URL().substr(std::string("http://").size());
  // Setting the URL succeeds; the lack of a host is reported only when an operation builds its
  // request, with the full path in the message.
  ASSERT_TRUE(client_->SetServiceURL(hostless).ok());
  Error err = client_->GetSecretGroup(NewGetSecretGroupOptions("g")).error;
  EXPECT_EQ("error parsing service URL: parse \"" + hostless +
                "/api/v1/secret_groups/g\": no host in URL",
            err.message());
  EXPECT_EQ(0u, Count());
}

TEST(VaultryV1Client, CreationCloneAndExternalConfig) {
  VaultryV1Options options;
  options.Authenticator = core::NewNoAuthAuthenticator();
  auto client = NewVaultryV1(options);
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(settings::kDefaultServiceURL, (*client)->GetServiceURL());
  // The authenticator from above stays in the options, so the URL is the only reason for this
  // creation to fail. The next line reverses the roles, with no authenticator and the default URL.
  options.URL = "{bad";
  EXPECT_FALSE(NewVaultryV1(options).ok());
  EXPECT_FALSE(NewVaultryV1(VaultryV1Options{}).ok());  // no authenticator

  std::shared_ptr<VaultryV1> clone = (*client)->Clone();
  ASSERT_TRUE(clone);
  // Changing the clone's URL must leave the original's as it was, which shows that the two don't
  // share their service settings.
  EXPECT_TRUE(clone->SetServiceURL("https://clone").ok());
  EXPECT_EQ(settings::kDefaultServiceURL, (*client)->GetServiceURL());
  EXPECT_EQ(nullptr, VaultryV1().Clone());
  // This clone was taken while the original still returned models, so it keeps that setting after
  // the original changes. A clone taken afterwards copies the new value.
  EXPECT_TRUE(clone->GetReturnModels());
  (*client)->SetReturnModels(false);
  EXPECT_FALSE((*client)->Clone()->GetReturnModels());

  core::ConfigSources sources;
  // A directory that does not exist can't supply a configuration file, so the settings must come
  // from the environment entries below.
  sources.working_directory = "/nonexistent-config-dir";
  // The options leave the service name empty, so the default "vaultry" is used, and its upper-case
  // form is the prefix of these variables.
  sources.environment = {"VAULTRY_AUTH_TYPE=noauth", "VAULTRY_URL=https://configured",
                         "VAULTRY_ENABLE_GZIP=true"};
  VaultryV1AndError configured = NewVaultryV1UsingExternalConfig(VaultryV1Options{}, sources);
  ASSERT_TRUE(configured.error.ok()) << configured.error.message();
  EXPECT_EQ("https://configured", configured.client->GetServiceURL());
  EXPECT_TRUE(configured.client->GetEnableGzipCompression());
  // The configured value is "noauth", but the authenticator reports its type as "noAuth"; code
  // that compares types needs the second spelling.
  EXPECT_EQ("noAuth", configured.client->Service()->Options->Authenticator->AuthenticationType());

  VaultryV1Options explicit_url;
  explicit_url.URL = "https://explicit";
  // The same sources still hold VAULTRY_URL, so this call has two URLs to choose from.
  configured = NewVaultryV1UsingExternalConfig(explicit_url, sources);
  EXPECT_EQ("https://explicit", configured.client->GetServiceURL());

  // Replaces the whole list, so the URL and compression settings are gone as well. Without an API
  // key no authenticator can be built, so there is no client at all, only the error.
  sources.environment = {"VAULTRY_AUTH_TYPE=iam"};
  configured = NewVaultryV1UsingExternalConfig(VaultryV1Options{}, sources);
  EXPECT_EQ(nullptr, configured.client);
  EXPECT_EQ("The ApiKey property is required but was not specified.", configured.error.message());
}

}  // namespace
}  // namespace vaultry::vaultryv1
