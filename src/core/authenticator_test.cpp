/*
 * Exercises the authenticator constructors with good and bad input and compares the exact error
 * messages. Direct construction comes first, including the headers that basic and bearer
 * authenticators write, followed by construction from property maps. Most checks are tables in
 * which each row gives the inputs and the expected message.
 */
#include "core/authenticator.h"

#include <gtest/gtest.h>

#include "core/basic_authenticator.h"
#include "core/bearer_token_authenticator.h"
#include "core/dunmere_authenticator.h"
#include "core/iam_authenticator.h"
#include "core/noauth_authenticator.h"

namespace vaultry::core {
namespace {

// Builds the expected message for a missing property, so that the tables only need its name.
std::string Required(const std::string& name) {
  return "The " + name + " property is required but was not specified.";
}
// The counterpart for a value with a brace or quote at either end.
std::string Invalid(const std::string& name) {
  return "The " + name +
         " property is invalid. Please remove any surrounding {, }, or \" characters.";
}

TEST(AuthenticatorTest, BasicAndBearer) {
  // The last row has a quoted username and no password, and the missing password is what gets
  // reported: presence is checked before the characters.
  struct Case {
    std::string username, password, error;
  } cases[] = {
      {"", "p", Required("Username")},     {"u", "", Required("Password")},
      {"{u", "p", Invalid("Username")},    {"u", "p\"", Invalid("Password")},
      {"\"u\"", "", Required("Password")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, NewBasicAuthenticator(c.username, c.password).error().message());
  }
  http::Request request;
  // The old value sits under a lower-case name, to show that the new credentials are still the
  // ones found by a lookup with the usual spelling.
  request.header["authorization"] = {"old"};
  ASSERT_TRUE((*NewBasicAuthenticator("u", "p"))->Authenticate(request).ok());
  // "dTpw" is the Base64 form of "u:p".
  EXPECT_EQ("Basic dTpw", http::HeaderGet(request.header, "Authorization"));

  EXPECT_EQ(Required("BearerToken"), NewBearerTokenAuthenticator("").error().message());
  std::shared_ptr<BearerTokenAuthenticator> bearer = *NewBearerTokenAuthenticator("tok");
  EXPECT_EQ("bearerToken", bearer->AuthenticationType());
  // Two old values are set; both must be gone afterwards, leaving the bearer value alone.
  request.header["Authorization"] = {"Basic x", "second"};
  ASSERT_TRUE(bearer->Authenticate(request).ok());
  EXPECT_EQ(std::vector<std::string>{"Bearer tok"}, request.header["Authorization"]);

  // A fresh request is needed here, since the first one already carries an Authorization header.
  http::Request untouched;
  ASSERT_TRUE(NewNoAuthAuthenticator()->Authenticate(untouched).ok());
  EXPECT_TRUE(untouched.header.empty());
}

TEST(AuthenticatorTest, TokenServiceValidation) {
  // Client ID and secret go together: giving just one reports the other as missing, while giving
  // both or neither is accepted. An empty expected message marks the rows that must succeed.
  struct Case {
    std::string api_key, client_id, client_secret, error;
  } cases[] = {
      {"", "", "", Required("ApiKey")},
      {"{key}", "", "", Invalid("ApiKey")},
      {"\"key\"", "", "", Invalid("ApiKey")},
      {"key", "id", "", Required("ClientSecret")},
      {"key", "", "secret", Required("ClientId")},
      {"key", "id", "secret", ""},
      {"key", "", "", ""},
  };
  for (const Case& c : cases) {
    Result<std::shared_ptr<IamAuthenticator>> built =
        NewIamAuthenticator(c.api_key, "", c.client_id, c.client_secret, false, std::nullopt);
    // On success the message of error() is expected to be empty, so good and bad rows share this
    // one comparison.
    EXPECT_EQ(c.error, built.error().message()) << c.api_key << "/" << c.client_id;
  }
}

TEST(AuthenticatorTest, DunmereValidation) {
  // Password and API key exclude each other, and having both or neither gives the same message.
  // The last row shows that an API key without a password is enough.
  struct Case {
    std::string url, username, password, api_key, error;
  } cases[] = {
      {"https://d", "", "p", "", Required("Username")},
      {"https://d", "u", "p", "k", "Exactly one of APIKey or Password must be specified."},
      {"https://d", "u", "", "", "Exactly one of APIKey or Password must be specified."},
      {"", "u", "p", "", Required("URL")},
      {"https://d", "u", "", "k", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error,
              NewDunmereAuthenticator(c.url, c.username, c.password, c.api_key, false, std::nullopt)
                  .error()
                  .message());
  }
}

TEST(AuthenticatorTest, FromMap) {
  // A null map is reported as an error by each of the four functions and is not the same as an
  // empty map, which is tested further down.
  const std::string nil = "The 'properties' map cannot be nil.";
  EXPECT_EQ(nil, newBasicAuthenticatorFromMap(nullptr).error().message());
  EXPECT_EQ(nil, newBearerTokenAuthenticatorFromMap(nullptr).error().message());
  EXPECT_EQ(nil, newIamAuthenticatorFromMap(nullptr).error().message());
  EXPECT_EQ(nil, newDunmereAuthenticatorFromMap(nullptr).error().message());

  // Each property has a distinct value, so a mix-up between two of them would show in the getters.
  // "True" also checks that the flag is not limited to lower case.
  ServiceProperties iam{{"APIKEY", "k"},     {"AUTH_URL", "https://iam"},
                        {"CLIENT_ID", "id"}, {"CLIENT_SECRET", "s"},
                        {"SCOPE", "a b"},    {"AUTH_DISABLE_SSL", "True"}};
  std::shared_ptr<IamAuthenticator> built = *newIamAuthenticatorFromMap(&iam);
  EXPECT_EQ("k", built->ApiKey());
  EXPECT_EQ("https://iam", built->URL());
  EXPECT_EQ("id", built->ClientId());
  EXPECT_EQ("s", built->ClientSecret());
  EXPECT_EQ("a b", built->Scope());
  EXPECT_TRUE(built->DisableSSLVerification());
  // Text that is not a recognised true value leaves verification on and does not make the
  // construction fail.
  for (const char* no : {"yes", "", "on"}) {
    iam["AUTH_DISABLE_SSL"] = no;
    EXPECT_FALSE((*newIamAuthenticatorFromMap(&iam))->DisableSSLVerification()) << no;
  }
  // An empty map gets as far as validation, so the first missing property is named.
  ServiceProperties empty;
  EXPECT_EQ(Required("ApiKey"), newIamAuthenticatorFromMap(&empty).error().message());
  EXPECT_EQ(Required("Username"), newBasicAuthenticatorFromMap(&empty).error().message());

  // "1" is another accepted spelling of true. There is no PASSWORD here, so the API key is the
  // single credential.
  ServiceProperties dunmere{
      {"AUTH_URL", "https://d"}, {"USERNAME", "u"}, {"APIKEY", "k"}, {"AUTH_DISABLE_SSL", "1"}};
  std::shared_ptr<DunmereAuthenticator> d = *newDunmereAuthenticatorFromMap(&dunmere);
  EXPECT_EQ("dunmere", d->AuthenticationType());
  EXPECT_EQ("k", d->APIKey());
  EXPECT_TRUE(d->DisableSSLVerification());

  ServiceProperties bearer{{"BEARER_TOKEN", "b"}};
  EXPECT_EQ("b", (*newBearerTokenAuthenticatorFromMap(&bearer))->BearerToken);
}

}  // namespace
}  // namespace vaultry::core
