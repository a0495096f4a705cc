// HTTP/1.1 text forms of a request and an answer, for traces.
//
// Traces end up pasted into bug reports, so the Authorization value and the values of
// secret-bearing JSON members, form fields and multipart parts are replaced by kMask. A member or
// field is secret-bearing when its name is one of payload, password, api_key, apikey,
// secret_data, access_token, refresh_token, client_secret, or ends in "_password" or
// "_token".
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "http/request.h"

namespace vaultry::http {

inline constexpr const char* kMask = "[PRIVATE DATA HIDDEN]";

// Request line, Host, headers and (when `with_body`) the body. Reading the body puts
// an in-memory copy back in its place, so the request can still be sent.
Result<std::string> DumpRequest(Request& request, bool with_body);
// Status line, headers and (when `with_body`) the body, which stays readable.
Result<std::string> DumpResponse(Response& response, bool with_body);

bool IsSecretFieldName(std::string_view name);
// Masks the values of secret-bearing members wherever `text` holds JSON objects
// (well-formed or not; the rest of the text is left exactly as it is).
std::string MaskJSONSecrets(std::string_view text);
// Masks the values of secret-bearing fields of a URL-encoded form.
std::string MaskFormSecrets(std::string_view text);

}  // namespace vaultry::http
