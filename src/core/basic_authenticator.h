// HTTP Basic authorization from a username and a password.
#pragma once

#include <memory>
#include <string>

#include "core/authenticator.h"

namespace vaultry::core {

class BasicAuthenticator : public Authenticator {
 public:
  std::string Username;
  std::string Password;

  std::string AuthenticationType() const override { return kAuthTypeBasic; }
  // Sets "Authorization: Basic <base64 of username:password>".
  Error Authenticate(http::Request& request) override;
  // Both required; neither may be wrapped in {} or double quotes.
  Error Validate() const override;
};

Result<std::shared_ptr<BasicAuthenticator>> NewBasicAuthenticator(std::string username,
                                                                  std::string password);
// Reads USERNAME and PASSWORD; a missing property reads as "". nullptr fails with
// "The 'properties' map cannot be nil.".
Result<std::shared_ptr<BasicAuthenticator>> newBasicAuthenticatorFromMap(
    const ServiceProperties* properties);

}  // namespace vaultry::core
