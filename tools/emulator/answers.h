// What a handler hands back to the HTTP layer, and the one error document shape of the
// whole emulator:
//   {"errors":[{"code":"not_found","message":"..."}],"status_code":404}
// The first element's "message" is what clients show; "code" names the family of the
// failure in lower snake case.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace vaultry::emulator {

struct HttpAnswer {
  int status = 200;
  std::string content_type;  // empty when there is no body
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

inline constexpr char kJSONContentType[] = "application/json";

// A JSON body with Content-Type application/json.
HttpAnswer JSONAnswer(int status, const OrderedJson& body);

// 204 with no body.
HttpAnswer NoContentAnswer();

// The error document for `status` with the code that status maps to.
HttpAnswer ErrorAnswer(int status, const std::string& message);

// The lower snake case code of a status ("not_found" for 404, "error" when unlisted).
std::string ErrorCode(int status);

// The standard reason phrase ("Not Found"), empty when unlisted.
std::string ReasonPhrase(int status);

}  // namespace vaultry::emulator
