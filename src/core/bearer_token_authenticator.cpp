/*
 * Puts a fixed bearer token on a request. The map factory passes its property to the string
 * factory, which validates before returning, so both reject an empty token with the same error.
 * Authenticate sends whatever the field holds at that moment.
 */
#include "core/bearer_token_authenticator.h"

#include "core/utils.h"

namespace vaultry::core {

Error BearerTokenAuthenticator::Authenticate(http::Request& request) {
  http::HeaderSet(request.header, "Authorization", "Bearer " + BearerToken);
  return Error();
}

Error BearerTokenAuthenticator::Validate() const {
  if (BearerToken.empty()) return RequiredPropertyError("BearerToken");
  return Error();
}

Result<std::shared_ptr<BearerTokenAuthenticator>> NewBearerTokenAuthenticator(
    std::string bearer_token) {
  auto authenticator = std::make_shared<BearerTokenAuthenticator>();
  authenticator->BearerToken = std::move(bearer_token);
  if (Error err = authenticator->Validate(); !err.ok()) return err;
  return authenticator;
}

Result<std::shared_ptr<BearerTokenAuthenticator>> newBearerTokenAuthenticatorFromMap(
    const ServiceProperties* properties) {
  if (properties == nullptr) return NilPropertiesError();
  // A property that is absent reads as "" and so fails in Validate.
  return NewBearerTokenAuthenticator(GetProperty(*properties, kPropNameBearerToken));
}

}  // namespace vaultry::core
