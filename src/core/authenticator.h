// Authenticators: what puts credentials on a request before it is sent.
//
// Five kinds exist: noAuthAuthenticator (nothing), basic, bearerToken, iam (an access
// token from the identity token service in exchange for an API key) and dunmere (an
// access token from the Dunmere token service). Each constructor validates what it was
// given and returns either the authenticator or the validation error, never both.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "core/detailed_response.h"
#include "http/request.h"

namespace vaultry::core {

inline constexpr const char* kAuthTypeNoAuth = "noAuth";
inline constexpr const char* kAuthTypeBasic = "basic";
inline constexpr const char* kAuthTypeBearerToken = "bearerToken";
inline constexpr const char* kAuthTypeIam = "iam";
inline constexpr const char* kAuthTypeDunmere = "dunmere";

// Property names of external configuration read by the authenticators.
inline constexpr const char* kPropNameAuthType = "AUTH_TYPE";
inline constexpr const char* kPropNameApiKey = "APIKEY";
inline constexpr const char* kPropNameAuthUrl = "AUTH_URL";
inline constexpr const char* kPropNameClientId = "CLIENT_ID";
inline constexpr const char* kPropNameClientSecret = "CLIENT_SECRET";
inline constexpr const char* kPropNameScope = "SCOPE";
inline constexpr const char* kPropNameAuthDisableSsl = "AUTH_DISABLE_SSL";
inline constexpr const char* kPropNameUsername = "USERNAME";
inline constexpr const char* kPropNamePassword = "PASSWORD";
inline constexpr const char* kPropNameBearerToken = "BEARER_TOKEN";

// Property name (without the service prefix) -> value.
using ServiceProperties = std::map<std::string, std::string>;

// Extra headers an authenticator sends to its token service.
using HeaderMap = std::map<std::string, std::string>;

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  // "noAuth", "basic", "bearerToken", "iam" or "dunmere".
  virtual std::string AuthenticationType() const = 0;
  // Adds the credentials to the request's headers. A token manager that cannot get a
  // token leaves the request alone and returns the failure.
  virtual Error Authenticate(http::Request& request) = 0;
  // Checks the configuration; the first failing check is returned.
  virtual Error Validate() const = 0;
};

// An error of kind ErrorKind::kAuthentication: a token service answered with a failure.
// Its payload is the std::shared_ptr<DetailedResponse> with the token service's status,
// headers and raw body.
Error NewAuthenticationError(std::shared_ptr<DetailedResponse> response, std::string message);
// The response an authentication error carries, or nullptr for any other error.
std::shared_ptr<DetailedResponse> AuthenticationErrorResponse(const Error& error);

// "The 'properties' map cannot be nil."
Error NilPropertiesError();
// The property's value; "" when it is missing.
std::string GetProperty(const ServiceProperties& properties, std::string_view name);

}  // namespace vaultry::core
