/*
 * Runs the factory on hand-made environments and checks which authenticator comes out, whether its
 * properties arrive and what the failures say. Env supplies the sources, so the results don't
 * depend on the variables of the process that runs the tests.
 */
#include "core/authenticator_factory.h"

#include <gtest/gtest.h>

#include "core/basic_authenticator.h"
#include "core/bearer_token_authenticator.h"
#include "core/dunmere_authenticator.h"
#include "core/iam_authenticator.h"

namespace vaultry::core {
namespace {

// Environment-only sources: no working or home directory holds a credentials file.
ConfigSources Env(std::vector<std::string> environment) {
  // The working directory is a path that is not expected to exist, which keeps file-based settings
  // out of the result.
  ConfigSources sources;
  sources.environment = std::move(environment);
  sources.working_directory = "/nonexistent-config-dir";
  return sources;
}

TEST(AuthenticatorFactory, ChoosesByAuthTypeInAnyCase) {
  // Each row pairs an environment with the type name expected back. The name has the canonical
  // spelling even where the variable is written in another case, and the rows with a missing or
  // empty AUTH_TYPE expect "iam".
  struct Case {
    std::vector<std::string> env;
    const char* type;
  } cases[] = {
      {{"VAULTRY_AUTH_TYPE=BASIC", "VAULTRY_USERNAME=u", "VAULTRY_PASSWORD=p"}, "basic"},
      {{"VAULTRY_AUTH_TYPE=Basic", "VAULTRY_USERNAME=u", "VAULTRY_PASSWORD=p"}, "basic"},
      {{"VAULTRY_AUTH_TYPE=bearertoken", "VAULTRY_BEARER_TOKEN=t"}, "bearerToken"},
      {{"VAULTRY_AUTH_TYPE=IAM", "VAULTRY_APIKEY=k"}, "iam"},
      {{"VAULTRY_APIKEY=k"}, "iam"},
      {{"VAULTRY_AUTH_TYPE=", "VAULTRY_APIKEY=k"}, "iam"},
      {{"VAULTRY_AUTH_TYPE=Dunmere", "VAULTRY_USERNAME=u", "VAULTRY_APIKEY=k",
        "VAULTRY_AUTH_URL=https://d"},
       "dunmere"},
      {{"VAULTRY_AUTH_TYPE=NOAUTH"}, "noAuth"},
  };
  for (const Case& c : cases) {
    auto made = GetAuthenticatorFromEnvironment("vaultry", Env(c.env));
    ASSERT_TRUE(made.ok()) << c.env[0] << ": " << made.error().message();
    // An ok result may still hold a null pointer, so this must pass before the pointer is used
    // below. The first variable is printed to identify the row.
    ASSERT_TRUE(*made) << c.env[0];
    EXPECT_EQ(c.type, (*made)->AuthenticationType()) << c.env[0];
  }
}

TEST(AuthenticatorFactory, PropertiesReachTheConstructors) {
  auto made = GetAuthenticatorFromEnvironment(
      "vaultry", Env({"VAULTRY_APIKEY=k", "VAULTRY_AUTH_URL=https://iam", "VAULTRY_SCOPE=s",
                      "VAULTRY_AUTH_DISABLE_SSL=true"}));
  ASSERT_TRUE(made.ok()) << made.error().message();
  // The factory returns the interface type; the cast gives access to the getters and also proves
  // that the default kind was built.
  auto* iam = dynamic_cast<IamAuthenticator*>(made->get());
  ASSERT_NE(nullptr, iam);
  EXPECT_EQ("k", iam->ApiKey());
  EXPECT_EQ("https://iam", iam->URL());
  EXPECT_EQ("s", iam->Scope());
  EXPECT_TRUE(iam->DisableSSLVerification());
}

TEST(AuthenticatorFactory, NothingAndFailures) {
  // PATH does not belong to the service, so nothing is found: no error, but no authenticator
  // either.
  auto none = GetAuthenticatorFromEnvironment("vaultry", Env({"PATH=/bin"}));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(nullptr, *none);

  // An empty service name is an error, unlike a service that has no properties.
  EXPECT_EQ("serviceName was not specified",
            GetAuthenticatorFromEnvironment("", Env({})).error().message());
  EXPECT_EQ("Unrecognized authentication type: cookie",
            GetAuthenticatorFromEnvironment("vaultry", Env({"VAULTRY_AUTH_TYPE=cookie"}))
                .error()
                .message());
  // Properties without AUTH_TYPE or APIKEY: an IAM authenticator that fails validation.
  EXPECT_EQ(
      "The ApiKey property is required but was not specified.",
      GetAuthenticatorFromEnvironment("vaultry", Env({"VAULTRY_URL=https://x"})).error().message());
}

}  // namespace
}  // namespace vaultry::core
