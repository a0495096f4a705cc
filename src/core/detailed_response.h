// DetailedResponse: what one service call answered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/json.h"
#include "base/json_tree.h"
#include "http/body_reader.h"
#include "http/header.h"

namespace vaultry::core {

// The decoded answer: nothing, a generic JSON value, a parsed JSON document (the form
// for answers that can be large, read in place; shared, since a response is copied
// freely), a text, bytes, or the unread answer stream (the caller
// reads and closes it).
using ResultValue = std::variant<std::monostate, Json, std::shared_ptr<const JsonTree>, std::string,
                                 std::vector<uint8_t>, std::shared_ptr<http::Reader>>;

struct DetailedResponse {
  int StatusCode = 0;
  http::Header Headers;
  ResultValue Result;
  // The undecoded body, kept only where the sender says so.
  std::optional<std::string> RawResult;

  const http::Header& GetHeaders() const { return Headers; }
  int GetStatusCode() const { return StatusCode; }
  const ResultValue& GetResult() const { return Result; }
  const std::optional<std::string>& GetRawResult() const { return RawResult; }
  // The result when it is a generic JSON object, else nullptr.
  const Json* GetResultAsMap() const;

  // The record as JSON indented by four blanks, keys "StatusCode", "Headers",
  // "Result", "RawResult" (bytes in standard base64, or null), and a line feed.
  std::string String() const;
};

}  // namespace vaultry::core
