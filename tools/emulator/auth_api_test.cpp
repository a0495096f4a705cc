// Authentication modes and the two token endpoints.
#include "base/base64.h"
#include "emulator/test_emulator.h"
#include "emulator/tokens.h"

namespace vaultry::emulator::testing {
namespace {

constexpr char kForm[] = "application/x-www-form-urlencoded";

// Joins the two with a colon before encoding, so user "ann" with password "pw" gives "Basic
// YW5uOnB3".
std::string Basic(const std::string& user, const std::string& password) {
  return "Basic " + EncodeBase64(user + ":" + password);
}

httplib::Headers Auth(const std::string& value) { return {{"Authorization", value}}; }

// The set-up most tests here share: tokens are the sole accepted mode, with one key that may
// write, one that may only read, one user and one client. Both lifetimes are in seconds, while the
// test clock runs in milliseconds.
EmulatorOptions TokenOptions() {
  EmulatorOptions o;
  o.auth = AuthModes{.token = true};
  o.api_keys = {{"writer-key", true}, {"reader-key", false}};
  o.users = {{"ann", "pw", true}};
  o.clients = {{"cli", "cli-secret"}};
  o.token_lifetime = 600;
  o.refresh_token_lifetime = 3600;
  return o;
}

// Trades an API key for tokens. The grant type is already percent-encoded (%3A is a colon), but
// the key is appended as it stands, so pass only keys that need no encoding in a form body.
Reply ApiKeyGrant(TestEmulator& e, const std::string& key, httplib::Headers headers = {}) {
  return e.Call("POST", "/identity/token",
                std::string("grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey") +
                    "&apikey=" + key + "&response_type=cloud_iam",
                headers, kForm);
}

// A plain read that serves as the probe for whether an Authorization value is accepted.
Reply Groups(TestEmulator& e, const std::string& authorization) {
  return e.Call("GET", "/api/v1/secret_groups", std::nullopt, Auth(authorization));
}

TEST(TokenGrant, ApiKeyTokensOpenTheApiUntilTheyExpire) {
  TestEmulator e(TokenOptions());
  Reply grant = ApiKeyGrant(e, "writer-key");
  // Stops the test on failure, because the lines below read members that an error reply would not
  // have.
  ASSERT_EQ(200, grant.status) << grant.body;
  EXPECT_EQ("Bearer", grant.json["token_type"]);
  EXPECT_EQ(600, grant.json["expires_in"]);
  // The emulated clock starts at 1800000000 s, so the absolute expiry is that plus the lifetime of
  // 600 s.
  EXPECT_EQ(1800000000 + 600, grant.json["expiration"]);
  EXPECT_FALSE(grant.json["refresh_token"].get<std::string>().empty());
  const std::string token = grant.json["access_token"];

  // The claims the plug-in reads from the token: exp and iat in seconds.
  std::string claims_text = token.substr(token.find('.') + 1);
  // A JWT is header.claims.signature. The line above cut off the header, and this one drops the
  // signature, leaving the claims alone to be decoded.
  claims_text = claims_text.substr(0, claims_text.find('.'));
  Json claims = Json::parse(*DecodeBase64(claims_text, Base64Alphabet::kURLSafe));
  EXPECT_EQ(1800000000, claims["iat"]);
  EXPECT_EQ(1800000600, claims["exp"]);
  EXPECT_EQ(ApiKeySubject("writer-key"), claims["sub"]);

  EXPECT_EQ(200, Groups(e, "Bearer " + token).status);
  Reply created = e.Call("POST", "/api/v1/secrets/arbitrary",
                         Single(kSecretCollection, {{"name", "n"}, {"payload", "p"}}).dump(),
                         Auth("Bearer " + token));
  // The subject checked in the claims above is also what the API records as the creator.
  EXPECT_EQ(ApiKeySubject("writer-key"), created.Resource()["created_by"]);
  // The clock counts milliseconds: after 599999 the token has 1 ms left and still works. One more
  // reaches exactly 600 s and it is refused, so the moment of expiry already counts as expired.
  e.now += 599999;
  EXPECT_EQ(200, Groups(e, "Bearer " + token).status);
  e.now += 1;
  Reply expired = Groups(e, "Bearer " + token);
  EXPECT_EQ(401, expired.status);
  EXPECT_EQ("The access token has expired.", expired.Message());
  EXPECT_EQ("Bearer realm=\"vaultry-emulator\"", expired.headers.find("WWW-Authenticate")->second);
}

TEST(TokenGrant, RefreshTokensAreSingleUseAndExpire) {
  TestEmulator e(TokenOptions());
  const std::string first = ApiKeyGrant(e, "writer-key").json["refresh_token"];
  // Takes the client's Authorization value as a parameter, so that wrong and right credentials can
  // be tried on the same token.
  auto refresh = [&](const std::string& token, const std::string& client) {
    return e.Call("POST", "/identity/token", "grant_type=refresh_token&refresh_token=" + token,
                  Auth(client), kForm);
  };
  // A refresh needs client credentials, which the API key grant can do without. Neither this
  // refusal nor the next one uses up the token, as the renewal after them still succeeds with it.
  Reply no_client = e.Call("POST", "/identity/token",
                           "grant_type=refresh_token&refresh_token=" + first, {}, kForm);
  EXPECT_EQ(401, no_client.status);
  EXPECT_EQ("CVNIM0411E", no_client.json["errorCode"]);
  EXPECT_EQ(401, refresh(first, Basic("cli", "wrong")).status);

  Reply renewed = refresh(first, Basic("cli", "cli-secret"));
  ASSERT_EQ(200, renewed.status) << renewed.body;
  const std::string second = renewed.json["refresh_token"];
  EXPECT_NE(first, second);
  EXPECT_EQ(200, Groups(e, "Bearer " + renewed.json["access_token"].get<std::string>()).status);

  // The request is the same as the one that just succeeded; only the token's earlier use makes it
  // fail.
  Reply reused = refresh(first, Basic("cli", "cli-secret"));
  EXPECT_EQ(400, reused.status);
  EXPECT_EQ(
      Json({{"errorCode", "CVNIM0407E"}, {"errorMessage", "The refresh token is not valid."}}),
      reused.json);
  // Moves the clock by the whole refresh lifetime, 3600 s in milliseconds. The second token was
  // never used, so its refusal comes from age alone and has a different error code from the reused
  // one.
  e.now += 3600 * 1000;
  Reply late = refresh(second, Basic("cli", "cli-secret"));
  EXPECT_EQ(400, late.status);
  EXPECT_EQ("CVNIM0408E", late.json["errorCode"]);
  EXPECT_EQ("The refresh token has expired; log in again.", late.json["errorMessage"]);
}

TEST(TokenGrant, RejectsBadRequests) {
  TestEmulator e(TokenOptions());
  // A missing grant type and a missing key share one code, while an unsupported grant type and an
  // unknown key each have their own. The last row fails on its content type with 415.
  struct Case {
    std::string body;
    std::string content_type;
    int status;
    std::string code;
  } cases[] = {
      {"grant_type=password", kForm, 400, "CVNIM0412E"},
      {"apikey=writer-key", kForm, 400, "CVNIM0413E"},
      {"grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey", kForm, 400, "CVNIM0413E"},
      {"grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=nope", kForm, 400,
       "CVNIM0414E"},
      {R"({"grant_type":"refresh_token"})", "application/json", 415, "CVNIM0415E"},
  };
  // Valid client credentials go with each row, so a refusal comes from the body or content type
  // and not from the client.
  for (const auto& c : cases) {
    Reply r =
        e.Call("POST", "/identity/token", c.body, Auth(Basic("cli", "cli-secret")), c.content_type);
    EXPECT_EQ(c.status, r.status) << c.body;
    EXPECT_EQ(c.code, r.json["errorCode"]) << c.body;
  }
  // Client credentials are optional with an API key, but must be right when sent.
  EXPECT_EQ(200, ApiKeyGrant(e, "writer-key", Auth(Basic("cli", "cli-secret"))).status);
  EXPECT_EQ(401, ApiKeyGrant(e, "writer-key", Auth(Basic("cli", "bad"))).status);
  EXPECT_EQ(405, e.Get("/identity/token").status);
}

TEST(Authorize, IssuesTokensForUsersAndApiKeys) {
  TestEmulator e(TokenOptions());
  Reply by_password = e.Post("/v1/authorize", {{"username", "ann"}, {"password", "pw"}});
  ASSERT_EQ(200, by_password.status) << by_password.body;
  const std::string token = by_password.json["token"];
  // Counts the dots and adds one to get the number of parts: two dots make the three parts of a
  // JWT.
  EXPECT_EQ(3u, std::count(token.begin(), token.end(), '.') + 1u);
  Reply listed = Groups(e, "Bearer " + token);
  EXPECT_EQ(200, listed.status);
  Reply created = e.Call("POST", "/api/v1/secrets/arbitrary",
                         Single(kSecretCollection, {{"name", "n"}, {"payload", "p"}}).dump(),
                         Auth("Bearer " + token));
  // A token gained by password names the user as creator, where one from an API key names the
  // key's subject.
  EXPECT_EQ("ann", created.Resource()["created_by"]);

  // No user "bob" is configured, yet the login succeeds: with an API key, the key decides and the
  // user name need not be known.
  EXPECT_EQ(200, e.Post("/v1/authorize", {{"username", "bob"}, {"api_key", "reader-key"}}).status);
  // Wrong credentials give 401. Requests that are badly formed give 400: a password together with
  // a key, no user name, or a user name with neither.
  struct Case {
    Json body;
    int status;
  } cases[] = {
      {{{"username", "ann"}, {"password", "bad"}}, 401},
      {{{"username", "ann"}, {"api_key", "bad"}}, 401},
      {{{"username", "ann"}, {"password", "pw"}, {"api_key", "writer-key"}}, 400},
      {{{"password", "pw"}}, 400},
      {{{"username", "ann"}}, 400},
  };
  for (const auto& c : cases) {
    Reply r = e.Post("/v1/authorize", c.body);
    EXPECT_EQ(c.status, r.status) << c.body;
    // Errors of this endpoint have their own shape, with the code and message at the top level
    // instead of inside an "errors" list.
    EXPECT_TRUE(r.json.contains("_messageCode_")) << r.body;
    EXPECT_TRUE(r.json["message"].is_string()) << r.body;
  }
  // The content types are the reverse of the token endpoint's: a form is refused here, and JSON is
  // refused there.
  EXPECT_EQ(415, e.Call("POST", "/v1/authorize", "username=ann", {}, kForm).status);
}

TEST(Authentication, ModesAndRoles) {
  EmulatorOptions o = TokenOptions();
  // All three modes are on at once, so the rows below also show that each credential is recognised
  // while the others are enabled.
  o.auth = AuthModes{.token = true, .basic = true, .bearer = true};
  o.users.push_back({"rita", "ro", false});
  o.bearer_token = "fixed-token";
  TestEmulator e(o);
  const std::string reader =
      "Bearer " + ApiKeyGrant(e, "reader-key").json["access_token"].get<std::string>();
  const std::string writer =
      "Bearer " + ApiKeyGrant(e, "writer-key").json["access_token"].get<std::string>();
  std::string forged = writer;
  forged.back() = forged.back() == 'A' ? 'B' : 'A';

  // The substr(7) drops the seven characters of "Bearer ", so the row with the lower-case word
  // shows that the scheme name is matched without regard to case.
  struct Case {
    std::string authorization;
    int status;
    std::string message;
  } cases[] = {
      {"", 401, "The request carries no Authorization header."},
      {writer, 200, ""},
      {"bearer " + writer.substr(7), 200, ""},
      {"Bearer fixed-token", 200, ""},
      {Basic("ann", "pw"), 200, ""},
      {Basic("ann", "nope"), 401, "The user name or password is not valid."},
      {forged, 401, "The access token is not valid."},
      {"Bearer not.a.jwt", 401, "The access token is not valid."},
      {"Digest x", 401, "The authorization scheme is not accepted here."},
  };
  for (const auto& c : cases) {
    Reply r = Groups(e, c.authorization);
    EXPECT_EQ(c.status, r.status) << c.authorization;
    // Rows expecting 200 leave the message empty because a successful list has no error to
    // compare.
    if (c.status != 200) {
      EXPECT_EQ(c.message, r.Message()) << c.authorization;
    }
  }

  // Readers read but do not change.
  const std::string group = Single(kGroupCollection, {{"name", "g"}}).dump();
  // One reader is an API key's token and the other a user with a password. Both pass
  // authentication, so the refusal is 403 and not 401.
  for (const std::string& who : {reader, Basic("rita", "ro")}) {
    EXPECT_EQ(200, Groups(e, who).status);
    Reply refused = e.Call("POST", "/api/v1/secret_groups", group, Auth(who));
    EXPECT_EQ(403, refused.status) << who;
    EXPECT_EQ("forbidden", refused.json["errors"][0]["code"]);
  }
  // The same body succeeds for a writer, which proves that the refusals above were about the role
  // and not the document.
  EXPECT_EQ(201, e.Call("POST", "/api/v1/secret_groups", group, Auth(writer)).status);
}

TEST(Authentication, BasicOnlyRefusesTokens) {
  EmulatorOptions o;
  o.auth = AuthModes{.basic = true};
  o.users = {{"ann", "pw", true}};
  o.api_keys = {{"k", true}};
  TestEmulator e(o);
  // The token endpoint still issues a token in this mode; it is the API that turns it away. The
  // conversion to a string would throw if the grant had failed, so the 401 below cannot come from
  // a missing token.
  const std::string token = ApiKeyGrant(e, "k").json["access_token"];
  EXPECT_EQ(401, Groups(e, "Bearer " + token).status);
  EXPECT_EQ(200, Groups(e, Basic("ann", "pw")).status);
}

}  // namespace
}  // namespace vaultry::emulator::testing
