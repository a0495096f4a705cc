// A fixed bearer token.
#pragma once

#include <memory>
#include <string>

#include "core/authenticator.h"

namespace vaultry::core {

class BearerTokenAuthenticator : public Authenticator {
 public:
  std::string BearerToken;

  std::string AuthenticationType() const override { return kAuthTypeBearerToken; }
  // Sets "Authorization: Bearer <token>", replacing any earlier value.
  Error Authenticate(http::Request& request) override;
  // The token is required.
  Error Validate() const override;
};

Result<std::shared_ptr<BearerTokenAuthenticator>> NewBearerTokenAuthenticator(
    std::string bearer_token);
// Reads BEARER_TOKEN. nullptr fails with "The 'properties' map cannot be nil.".
Result<std::shared_ptr<BearerTokenAuthenticator>> newBearerTokenAuthenticatorFromMap(
    const ServiceProperties* properties);

}  // namespace vaultry::core
