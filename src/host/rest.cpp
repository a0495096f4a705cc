/*
 * Builds HTTP requests from parts collected through chained setters, sends them and sorts the
 * answers into results or errors. Request only gathers values; Build turns them into a URL, a body
 * and headers, and leaves the Request's own members as they were. Client::Do calls Build, fills in
 * missing headers, sends, and reads the body before it looks at the status. Holder is the sink at
 * the end: Store takes a success body, while Decode alone is tried on an error body.
 */
#include "host/rest.h"

#include <random>
#include <utility>

#include "base/format.h"
#include "http/trace.h"
#include "http/url.h"

namespace vaultry::host::rest {
namespace {

// Backslashes and double quotes escaped for a quoted header parameter.
std::string EscapeQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

// Thirty random bytes give two hex digits each, so the boundary has 60 characters, none of which
// needs quoting in the Content-Type header.
std::string RandomBoundary() {
  std::random_device device;
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 30; ++i) {
    unsigned byte = device() & 0xff;
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
  return out;
}

}  // namespace

Error NewErrorResponse(int statusCode, std::string body) {
  // Formatted before the body is moved into the payload below, since both carry its text.
  std::string message =
      Format("Error response from server. Status code: %v; message: %v", statusCode, body);
  return Error(std::move(message), ErrorKind::kErrorResponse,
               ErrorResponse{statusCode, std::move(body)});
}

// The holder keeps only the pointer, so the string must outlive every Store call.
Holder Holder::Bytes(std::string* sink) {
  Holder h;
  h.bytes_ = sink;
  return h;
}

Holder Holder::JSON(std::function<Error(const Json&)> decode) {
  Holder h;
  h.decode_ = std::move(decode);
  return h;
}

Error Holder::Decode(std::string_view body) const {
  auto json = ParseJSON(body);
  if (!json.ok()) return json.error();
  // Without a decoder, as in a bytes holder, a body passes if it parses as JSON and its value is
  // dropped.
  return decode_ ? decode_(*json) : Error();
}

Error Holder::Store(std::string body) const {
  // Bytes are taken before the empty check, so an empty body is a success here and overwrites what
  // the sink held.
  if (bytes_) {
    *bytes_ = std::move(body);
    return Error();
  }
  if (body.empty()) return Error("empty response body");
  return Decode(body);
}

// The setters return the same object for chaining; on a temporary, the reference is good only
// until the end of the full expression.
Request& Request::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

Request& Request::Add(const std::string& name, const std::string& value) {
  http::HeaderAdd(header_, name, value);
  return *this;
}

Request& Request::Set(const std::string& name, const std::string& value) {
  http::HeaderSet(header_, name, value);
  return *this;
}

Request& Request::Query(const std::string& name, const std::string& value) {
  queryParams_[name].push_back(value);
  return *this;
}

Request& Request::Field(const std::string& name, const std::string& value) {
  formParams_[name].push_back(value);
  return *this;
}

Request& Request::File(const std::string& field, const std::string& name,
                       std::shared_ptr<http::Reader> content, const std::string& type) {
  files_[field].push_back({name, std::move(content), type});
  return *this;
}

Request& Request::SetBody(Body body) {
  body_ = std::move(body);
  return *this;
}

Result<http::Request> Request::Build() const {
  std::string url = rawUrl_;
  // With no added parameters the URL is used exactly as given, neither parsed nor re-encoded.
  if (!queryParams_.empty()) {
    auto parsed = http::ParseServerURL(rawUrl_);
    if (!parsed.ok()) return parsed.error();
    http::Values query = http::ParseQuery(parsed->raw_query);
    for (const auto& [name, values] : queryParams_) {
      // Appends rather than replaces: a URL ending in ?a=1 with Query("a", "2") sends both values
      // of a.
      for (const auto& value : values) query[name].push_back(value);
    }
    parsed->raw_query = http::EncodeValues(query);
    url = parsed->String();
  }

  std::shared_ptr<http::Reader> body;
  std::string contentType;
  if (!files_.empty()) {
    const std::string boundary = RandomBoundary();
    std::string form;
    // The line break before a delimiter ends the previous part's content, so the first delimiter,
    // written while the form is still empty, goes without one.
    auto open = [&] {
      form += form.empty() ? "--" + boundary + "\r\n" : "\r\n--" + boundary + "\r\n";
    };
    for (const auto& [field, files] : files_) {
      for (const auto& file : files) {
        open();
        form += "Content-Disposition: form-data; name=\"" + EscapeQuotes(field) +
                "\"; filename=\"" + EscapeQuotes(file.Name) + "\"\r\n";
        form += "Content-Type: " +
                (file.Type.empty() ? std::string("application/octet-stream") : file.Type) +
                "\r\n\r\n";
        // A null reader still yields a part, with empty content. The reader is shared with the
        // caller, so building the request reads from the caller's own object.
        if (file.Content) {
          auto content = http::ReadAll(*file.Content);
          if (!content.ok()) return content.error();
          form += *content;
        }
      }
    }
    for (const auto& [name, values] : formParams_) {
      for (const auto& value : values) {
        open();
        form += "Content-Disposition: form-data; name=\"" + EscapeQuotes(name) + "\"\r\n\r\n";
        form += value;
      }
    }
    form += "\r\n--" + boundary + "--\r\n";
    body = http::NewStringReader(std::move(form));
    contentType = "multipart/form-data; boundary=" + boundary;
  } else if (!formParams_.empty()) {
    body = http::NewStringReader(http::EncodeValues(formParams_));
    contentType = "application/x-www-form-urlencoded";
  } else if (const auto* text = std::get_if<std::string>(&body_)) {
    body = http::NewStringReader(*text);
  } else if (const auto* stream = std::get_if<std::shared_ptr<http::Reader>>(&body_)) {
    // The stream is handed on unread; the built request and this one share it.
    body = *stream;
  } else if (const auto* json = std::get_if<Json>(&body_)) {
    body = http::NewStringReader(WriteJSON(*json));
  }

  auto request = http::NewRequest(method_, url, body);
  if (!request.ok()) return request.error();
  if (!contentType.empty()) http::HeaderSet(request->header, "Content-Type", contentType);
  for (const auto& [name, values] : header_) {
    for (const auto& value : values) http::HeaderAdd(request->header, name, value);
  }
  return request;
}

Client::Client(std::shared_ptr<http::Client> httpClient, http::Header defaultHeader)
    : HTTPClient_(std::move(httpClient)), DefaultHeader_(std::move(defaultHeader)) {}

Result<std::shared_ptr<http::Response>> Client::Do(const Request& request, const Holder* result,
                                                   const Holder* errorHolder) const {
  auto built = request.Build();
  if (!built.ok()) return built.error();
  http::Request& req = *built;
  for (const auto& [name, values] : DefaultHeader_) {
    // A default gives way as a whole to a header the request already has; values of the two are
    // not mixed.
    if (!http::HeaderValues(req.header, name).empty()) continue;
    for (const auto& value : values) http::HeaderAdd(req.header, name, value);
  }
  if (http::HeaderGet(req.header, "Accept").empty()) {
    http::HeaderSet(req.header, "Accept", "application/json");
  }
  if (http::HeaderGet(req.header, "Content-Type").empty()) {
    http::HeaderSet(req.header, "Content-Type", "application/json");
  }

  std::shared_ptr<http::Client> client = HTTPClient_ ? HTTPClient_ : http::NewClient();
  http::TraceRequest(req);
  auto sent = client->Do(req);
  if (!sent.ok()) return sent.error();
  std::shared_ptr<http::Response> response = *sent;
  http::TraceResponse(*response);
  // Read and closed whatever the status, so the returned response serves for its status and
  // headers. A read failure is kept in body and judged below; on a success status without a result
  // holder it is ignored.
  auto body = http::ReadAll(*response->body, http::kMaxResponseBody);
  response->body->Close();

  if (response->status_code < 200 || response->status_code > 299) {
    if (!body.ok()) return Error(Format("Error reading response: %v", body.error().message()));
    // Decode only views the text, so it is still whole for the error below. When a 400 body
    // decodes, the response comes back without an error, and the caller must check the status code
    // itself.
    if (!body->empty() && errorHolder && errorHolder->Decode(*body).ok()) return response;
    return NewErrorResponse(response->status_code, std::move(*body));
  }
  if (!result) return response;
  if (!body.ok()) return body.error();
  if (Error err = result->Store(std::move(*body)); !err.ok()) return err;
  return response;
}

}  // namespace vaultry::host::rest
