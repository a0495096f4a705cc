// RequestBuilder: one HTTP request of a REST call under construction.
//
// Callers go: NewRequestBuilder -> WithContext -> EnableGzipCompression from the
// service -> ResolveRequestURL (must succeed before Build) -> headers and query ->
// at most one body setter, or form fields -> Build. After any error the builder is
// left as far as it got and should be discarded. A builder belongs to one caller.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "http/request.h"
#include "http/request_context.h"

namespace vaultry::core {

// What a form field carries: a text, a text owned by the caller (it must outlive
// Build), a stream (copied into the body), or a value written as JSON.
using FormContents =
    std::variant<std::string, const std::string*, std::shared_ptr<http::Reader>, Json, OrderedJson>;

struct FormData {
  std::string fileName;     // may be empty
  std::string contentType;  // may be empty
  FormContents contents;
};

// The non-JSON content of SetBodyContent: none, a text, a text owned by the caller, a
// stream, or a JSON value (refused: JSON goes in the JSON arguments).
using BodyContent = std::variant<std::monostate, std::string, const std::string*,
                                 std::shared_ptr<http::Reader>, Json>;

class RequestBuilder {
 public:
  std::string Method;
  // Absent until ResolveRequestURL or ConstructHTTPURL succeeds.
  std::optional<http::URL> URL;
  // Names stored exactly as passed.
  http::Header Header;
  std::shared_ptr<http::Reader> Body;
  // Values of one name keep the order in which they were added.
  std::map<std::string, std::vector<std::string>> Query;
  std::map<std::string, std::vector<FormData>> Form;
  bool EnableGzipCompression = false;

  explicit RequestBuilder(std::string method) : Method(std::move(method)) {}

  RequestBuilder& WithContext(std::shared_ptr<http::Context> context);

  // URL = service URL joined with the path template, whose "{name}" placeholders are
  // replaced by the parameters, each encoded as one path segment (so "/" in a value
  // becomes %2F, whatever the service URL's own path holds). An empty template ignores
  // the parameters. A URL that names no host is refused.
  Error ResolveRequestURL(std::string_view serviceURL, std::string_view pathTemplate,
                          const std::map<std::string, std::string>* pathParameters);
  // The older form: appends "/segment" and "/parameter" pairs to the service URL's
  // decoded path; parameters are not segment-encoded.
  Error ConstructHTTPURL(std::string_view serviceURL, const std::vector<std::string>& pathSegments,
                         const std::vector<std::string>* pathParameters);

  RequestBuilder& AddQuery(std::string name, std::string value);
  // Appends one value: the list's items (ConvertSlice) joined by ",".
  Error AddQuerySlice(std::string name, const Json& slice);
  // The values under exactly `name` become just `value`.
  RequestBuilder& AddHeader(std::string name, std::string value);
  // A stream opened from a file (http::FileReader) with no file name given is named
  // after the last element of its path.
  RequestBuilder& AddFormData(std::string fieldName, std::string fileName, std::string contentType,
                              FormContents contents);

  // Body = the JSON text of the value and a line feed ("<", ">", "&" escaped).
  Error SetBodyContentJSON(const Json& content);
  Error SetBodyContentJSON(const OrderedJson& content);
  RequestBuilder& SetBodyContentString(std::string content);
  RequestBuilder& SetBodyContentStream(std::shared_ptr<http::Reader> content);
  // The first present of: JSON content, JSON-patch content (both nullptr or JSON null
  // when absent), non-JSON content. `contentType` is not consulted.
  Error SetBodyContent(std::string_view contentType, const Json* jsonContent,
                       const Json* jsonPatchContent, BodyContent nonJsonContent);

  // The request: form body, compression, method, URL with the merged query, headers
  // (the map is moved into the request), context.
  Result<http::Request> Build();

 private:
  Error BuildFormBody();
  std::shared_ptr<http::Context> ctx_;
};

inline RequestBuilder NewRequestBuilder(std::string method) {
  return RequestBuilder(std::move(method));
}

// The items of a JSON array as texts: strings unquoted, other items in their JSON
// form. Fails for null ("The 'slice' parameter cannot be nil") and for a value that
// is not an array ("The 'slice' parameter must be a slice").
Result<std::vector<std::string>> ConvertSlice(const Json& slice);

// Encodes a text as one path segment: letters, digits and "-_.~$&+:=@" stay, every
// other byte becomes "%XX".
std::string EncodePathSegment(std::string_view text);

}  // namespace vaultry::core
