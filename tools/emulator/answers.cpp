#include "emulator/answers.h"

namespace vaultry::emulator {
namespace {

struct StatusText {
  int status;
  const char* code;
  const char* reason;
};

constexpr StatusText kStatuses[] = {
    {200, "ok", "OK"},
    {201, "created", "Created"},
    {204, "no_content", "No Content"},
    {400, "bad_request", "Bad Request"},
    {401, "unauthorized", "Unauthorized"},
    {403, "forbidden", "Forbidden"},
    {404, "not_found", "Not Found"},
    {405, "method_not_allowed", "Method Not Allowed"},
    {408, "request_timeout", "Request Timeout"},
    {409, "conflict", "Conflict"},
    {412, "precondition_failed", "Precondition Failed"},
    {413, "payload_too_large", "Payload Too Large"},
    {414, "uri_too_long", "URI Too Long"},
    {415, "unsupported_media_type", "Unsupported Media Type"},
    {421, "misdirected_request", "Misdirected Request"},
    {422, "unprocessable_entity", "Unprocessable Entity"},
    {429, "too_many_requests", "Too Many Requests"},
    {500, "internal_server_error", "Internal Server Error"},
    {501, "not_implemented", "Not Implemented"},
    {502, "bad_gateway", "Bad Gateway"},
    {503, "service_unavailable", "Service Unavailable"},
    {504, "gateway_timeout", "Gateway Timeout"},
};

// Returns null for a status outside the table, so both callers supply a fallback: 418 gives the
// code "error" and an empty phrase.
const StatusText* Find(int status) {
  for (const auto& s : kStatuses) {
    if (s.status == status) return &s;
  }
  return nullptr;
}

}  // namespace

HttpAnswer JSONAnswer(int status, const OrderedJson& body) {
  HttpAnswer answer;
  answer.status = status;
  answer.content_type = kJSONContentType;
  answer.body = WriteJSON(body);
  return answer;
}

HttpAnswer NoContentAnswer() {
  HttpAnswer answer;
  // The content type and body keep their empty defaults, since a 204 response carries no content.
  answer.status = 204;
  return answer;
}

HttpAnswer ErrorAnswer(int status, const std::string& message) {
  OrderedJson error;
  error["code"] = ErrorCode(status);
  error["message"] = message;
  OrderedJson document;
  document["errors"] = OrderedJson::array({error});
  document["status_code"] = status;
  return JSONAnswer(status, document);
}

std::string ErrorCode(int status) {
  const StatusText* s = Find(status);
  return s ? s->code : "error";
}

std::string ReasonPhrase(int status) {
  const StatusText* s = Find(status);
  return s ? s->reason : "";
}

}  // namespace vaultry::emulator
