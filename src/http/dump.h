// HTTP/1.1 text forms of a request and an answer, for traces.
//
// Traces end up pasted into bug reports, so the Authorization value and the values of
// secret-bearing JSON members, form fields and multipart parts are replaced by kMask. A
// member or field is secret-bearing when its name is one of payload, password, api_key,
// apikey, secret_data, token, access_token, refresh_token, client_secret, or ends in
// "_password", "_token" or "_secret".
//
// Traces also reach terminals: control characters in header lines and bodies are shown
// as escapes (EscapeControls), line feeds and tabs of a body excepted. A gzip-encoded
// request body is shown decompressed, masked like any other, followed by kGzipNote.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "http/request.h"

namespace vaultry::http {

inline constexpr const char* kMask = "[PRIVATE DATA HIDDEN]";
// Follows a gzip-encoded body, shown decompressed; %d is the size sent.
inline constexpr const char* kGzipNote =
    "[body sent gzip-compressed, %d bytes; shown decompressed]\n";
// Stands for a gzip-encoded body that does not decompress; %d its size, %s the cause.
inline constexpr const char* kUnreadableGzipNote =
    "[body sent gzip-compressed, %d bytes; not shown: %s]\n";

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
