// The typed errors of the token services. Each is a vaultry::Error whose kind() is the
// ErrorKind named after the type below and whose payload is the record, so callers can tell them
// apart:
//   if (auto* e = err.payload_as<InvalidTokenError>()) ...
// Texts are in the host SDK's language (SdkT).
#pragma once

#include <string>

#include "base/error.h"

namespace vaultry::host {

struct ServerError {
  int StatusCode = 0;
  std::string ErrorCode;
  std::string Description;
};
struct InvalidTokenError {
  std::string Description;
};
struct RefreshTokenExpiryError {
  std::string Description;
};
struct InvalidGrantTypeError {
  std::string Description;
};
struct ExternalAuthenticationError {
  std::string ErrorCode;
  std::string ErrorMessage;
};

// "Remote server error. Status code: N, error code: C, message: D"
Error NewServerError(int statusCode, std::string errorCode, std::string description);
// "Invalid token: D"
Error NewInvalidTokenError(std::string description);
// D alone
Error NewRefreshTokenExpiryError(std::string description);
// "Invalid grant type: D"
Error NewInvalidGrantTypeError(std::string description);
// "External authentication failed. Error code: C, message: M"
Error NewExternalAuthenticationError(std::string errorCode, std::string errorMessage);

}  // namespace vaultry::host
