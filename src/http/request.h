// An HTTP request and an HTTP answer as the transport sends and receives them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "http/body_reader.h"
#include "http/header.h"
#include "http/request_context.h"
#include "http/url.h"

namespace vaultry::http {

struct Request {
  std::string method = "GET";
  URL url;
  // Sent with the names exactly as stored; "Host" is taken from `url`.
  Header header;
  // Absent for a request without body. Consumed by sending.
  std::shared_ptr<Reader> body;
  // Absent: the request is never cancelled.
  std::shared_ptr<Context> context;

  // The body length when known (-1 otherwise, which sends the body chunked).
  int64_t ContentLength() const;
  // Sets "Authorization" to "Basic " and the base64 of "username:password".
  void SetBasicAuth(std::string_view username, std::string_view password);
};

// A new request. Fails for a method that is not an HTTP token and for a URL that does
// not parse or names no host (ParseServerURL).
Result<Request> NewRequest(std::string_view method, std::string_view url,
                           std::shared_ptr<Reader> body = nullptr);

struct Response {
  int status_code = 0;
  // The status line's text after the protocol, "200 OK".
  std::string status;
  std::string proto = "HTTP/1.1";
  // Names in canonical form.
  Header header;
  // Never absent; empty for an answer without body.
  std::shared_ptr<Reader> body;
};

// The standard reason phrase of a status ("Not Found" for 404), "" when there is none.
std::string StatusText(int code);

}  // namespace vaultry::http
