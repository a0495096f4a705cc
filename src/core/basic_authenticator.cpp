/*
 * Puts a username and password on a request as Basic authorization. The map factory only extracts
 * the two properties and passes them to the string factory, which fills the object and validates
 * it before handing it out. Authenticate does not validate, so fields changed after construction
 * are sent as they are unless Validate is called again.
 */
#include "core/basic_authenticator.h"

#include "core/utils.h"

namespace vaultry::core {
Error BasicAuthenticator::Authenticate(http::Request& request) {
  request.SetBasicAuth(Username, Password);
  return Error();
}

Error BasicAuthenticator::Validate() const {
  // Both emptiness checks come before the character checks, so a username of "{me}" with an empty
  // password is reported as a missing Password.
  if (Username.empty()) return RequiredPropertyError("Username");
  if (Password.empty()) return RequiredPropertyError("Password");
  if (HasBadFirstOrLastChar(Username)) return InvalidPropertyError("Username");
  if (HasBadFirstOrLastChar(Password)) return InvalidPropertyError("Password");
  return Error();
}

Result<std::shared_ptr<BasicAuthenticator>> NewBasicAuthenticator(std::string username,
                                                                  std::string password) {
  auto authenticator = std::make_shared<BasicAuthenticator>();
  authenticator->Username = std::move(username);
  authenticator->Password = std::move(password);
  if (Error err = authenticator->Validate(); !err.ok()) return err;
  return authenticator;
}

Result<std::shared_ptr<BasicAuthenticator>> newBasicAuthenticatorFromMap(
    const ServiceProperties* properties) {
  if (properties == nullptr) return NilPropertiesError();
  return NewBasicAuthenticator(GetProperty(*properties, kPropNameUsername),
                               GetProperty(*properties, kPropNamePassword));
}

}  // namespace vaultry::core
