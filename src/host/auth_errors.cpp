#include "host/auth_errors.h"

#include "i18n/i18n.h"

namespace vaultry::host {

using i18n::SdkT;

Error NewServerError(int statusCode, std::string errorCode, std::string description) {
  std::string message = SdkT(
      "Remote server error. Status code: {{.StatusCode}}, error code: {{.ErrorCode}}, message: "
      "{{.Message}}",
      {{"StatusCode", statusCode}, {"ErrorCode", errorCode}, {"Message", description}});
  return Error(std::move(message), ErrorKind::kServerError,
               ServerError{statusCode, std::move(errorCode), std::move(description)});
}

Error NewInvalidTokenError(std::string description) {
  return Error(SdkT("Invalid token: ") + description, ErrorKind::kInvalidToken,
               InvalidTokenError{description});
}

Error NewRefreshTokenExpiryError(std::string description) {
  return Error(description, ErrorKind::kRefreshTokenExpiry, RefreshTokenExpiryError{description});
}

Error NewInvalidGrantTypeError(std::string description) {
  return Error(SdkT("Invalid grant type: ") + description, ErrorKind::kInvalidGrantType,
               InvalidGrantTypeError{description});
}

Error NewExternalAuthenticationError(std::string errorCode, std::string errorMessage) {
  std::string message =
      SdkT("External authentication failed. Error code: {{.ErrorCode}}, message: {{.Message}}",
           {{"ErrorCode", errorCode}, {"Message", errorMessage}});
  return Error(std::move(message), ErrorKind::kExternalAuthentication,
               ExternalAuthenticationError{std::move(errorCode), std::move(errorMessage)});
}

}  // namespace vaultry::host
