// A small generic REST client over the HTTP transport, used by the token service
// clients: requests built from method, URL, headers, query, form fields, files or a body;
// answers decoded as JSON (or kept as bytes), error statuses turned into ErrorResponse.
//
// A Client may be shared between threads if its HTTP client may; a Request belongs to
// the code that builds it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "http/body_reader.h"
#include "http/client.h"
#include "http/header.h"
#include "http/request.h"

namespace vaultry::host::rest {

// The payload of an error of kind ErrorKind::kErrorResponse: an error status whose body
// is not a recognised error answer.
struct ErrorResponse {
  int StatusCode = 0;
  std::string Message;  // the raw body
};

// "Error response from server. Status code: <status>; message: <body>".
Error NewErrorResponse(int statusCode, std::string body);

struct File {
  std::string Name;
  std::shared_ptr<http::Reader> Content;
  std::string Type;  // "application/octet-stream" when empty
};

// Where a decoded answer goes: nowhere, into bytes as they came, or through a JSON decoder.
class Holder {
 public:
  static Holder Bytes(std::string* sink);
  static Holder JSON(std::function<Error(const Json&)> decode);

  bool IsBytes() const { return bytes_ != nullptr; }
  // Stores the body; for a JSON holder, an empty body fails with "empty response body".
  Error Store(std::string body) const;
  // A JSON holder's decoding of a non-empty body, or its failure.
  Error Decode(std::string_view body) const;

 private:
  std::string* bytes_ = nullptr;
  std::function<Error(const Json&)> decode_;
};

class Request {
 public:
  using Body = std::variant<std::monostate, std::string, std::shared_ptr<http::Reader>, Json>;

  Request(std::string method, std::string rawUrl)
      : method_(std::move(method)), rawUrl_(std::move(rawUrl)) {}

  Request& Method(std::string method);
  Request& Add(const std::string& name, const std::string& value);  // adds a header value
  Request& Set(const std::string& name, const std::string& value);  // replaces a header
  Request& Query(const std::string& name, const std::string& value);
  Request& Field(const std::string& name, const std::string& value);  // a form field
  Request& File(const std::string& field, const std::string& name,
                std::shared_ptr<http::Reader> content, const std::string& type);
  // Text or bytes as they are, a stream, or a JSON value.
  Request& SetBody(Body body);

  // Files make a multipart form (files first, then the fields); else fields make a
  // URL-encoded form; else the body. Query values are added to the URL's own query.
  Result<http::Request> Build() const;

  const http::Header& header() const { return header_; }

 private:
  std::string method_;
  std::string rawUrl_;
  http::Header header_;
  http::Values queryParams_;
  http::Values formParams_;
  std::map<std::string, std::vector<rest::File>> files_;
  Body body_;
};

inline Request GetRequest(std::string url) { return Request("GET", std::move(url)); }
inline Request PostRequest(std::string url) { return Request("POST", std::move(url)); }

class Client {
 public:
  // Absent: a new default client over the libcurl transport.
  explicit Client(std::shared_ptr<http::Client> httpClient = nullptr,
                  http::Header defaultHeader = {});

  // Sends the request. An error status gives an ErrorResponse, unless `errorHolder` is
  // given and the non-empty body decodes into it (then no error). A success status
  // stores the body in `result` when given.
  Result<std::shared_ptr<http::Response>> Do(const Request& request, const Holder* result,
                                             const Holder* errorHolder) const;

 private:
  std::shared_ptr<http::Client> HTTPClient_;
  http::Header DefaultHeader_;
};

}  // namespace vaultry::host::rest
