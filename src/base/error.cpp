/*
 * Turns a failure's kind into a short word for diagnostics and test output. The stream operator
 * goes through the same switch, so a printed kind and a named one read alike. The returned views
 * point at string literals, so they stay valid for the whole run.
 */
#include "base/error.h"

#include <ostream>

namespace vaultry {

std::string_view ErrorKindName(ErrorKind kind) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a kind that was added without a name here.
  switch (kind) {
    case ErrorKind::kNone:
      return "None";
    case ErrorKind::kFileNotFound:
      return "FileNotFound";
    case ErrorKind::kJson:
      return "Json";
    case ErrorKind::kRead:
      return "Read";
    case ErrorKind::kDecode:
      return "Decode";
    case ErrorKind::kValidation:
      return "Validation";
    case ErrorKind::kSyntax:
      return "Syntax";
    case ErrorKind::kUnknownFunction:
      return "UnknownFunction";
    case ErrorKind::kInvalidArity:
      return "InvalidArity";
    case ErrorKind::kInvalidType:
      return "InvalidType";
    case ErrorKind::kInvalidValue:
      return "InvalidValue";
    case ErrorKind::kScheme:
      return "Scheme";
    case ErrorKind::kHeader:
      return "Header";
    case ErrorKind::kCanceled:
      return "Canceled";
    case ErrorKind::kLibrary:
      return "Library";
    case ErrorKind::kConnection:
      return "Connection";
    case ErrorKind::kCertificate:
      return "Certificate";
    case ErrorKind::kRedirects:
      return "Redirects";
    case ErrorKind::kTimeout:
      return "Timeout";
    case ErrorKind::kStalled:
      return "Stalled";
    case ErrorKind::kBody:
      return "Body";
    case ErrorKind::kTransport:
      return "Transport";
    case ErrorKind::kAuthentication:
      return "Authentication";
    case ErrorKind::kErrorResponse:
      return "ErrorResponse";
    case ErrorKind::kServerError:
      return "ServerError";
    case ErrorKind::kInvalidToken:
      return "InvalidToken";
    case ErrorKind::kRefreshTokenExpiry:
      return "RefreshTokenExpiry";
    case ErrorKind::kInvalidGrantType:
      return "InvalidGrantType";
    case ErrorKind::kExternalAuthentication:
      return "ExternalAuthentication";
    case ErrorKind::kPluginConfigInvalidType:
      return "PluginConfigInvalidType";
    case ErrorKind::kHttpStatus:
      return "HttpStatus";
  }
  // Reached only by a value that is no enumerator, such as one made by a cast.
  return "?";
}

// GoogleTest prints the operands of a failed EXPECT_EQ through this operator, so a mismatch reads
// as FileNotFound.
std::ostream& operator<<(std::ostream& out, ErrorKind kind) { return out << ErrorKindName(kind); }

}  // namespace vaultry
