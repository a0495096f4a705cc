// Planned misbehaviour for reliability tests. A fault rule applies to the next `count`
// requests whose path starts with `path` (and whose method is `method`, when given);
// rules are consumed in the order they were added, the first match serving a request.
// Kinds:
//   status    answer `status` with the error document (and "Retry-After: retry_after")
//             without doing the request's work;
//   delay     wait `delay_ms` before doing the request as usual;
//   truncate  do the request, then send only the first half of the answer's body (the
//             Content-Length still announces all of it) and close the connection;
//   not_json  answer `status` (default 200) with `body` that is not JSON, as
//             `content_type` (default application/json).
// Every kind may also carry `delay_ms`, waited first. Thread-safe.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::emulator {

enum class FaultKind { kStatus, kDelay, kTruncate, kNotJSON };

struct Fault {
  FaultKind kind = FaultKind::kStatus;
  int64_t count = 1;
  std::string path = "/";
  std::string method;  // empty: any
  int status = 0;
  std::string retry_after;
  int64_t delay_ms = 0;
  std::string content_type;
  std::string body;
};

// Reads a rule from its JSON form (the members are named as the fields); fills defaults
// and checks ranges. The message of a failure is fit for a 400 answer.
Result<Fault> FaultFromJSON(const Json& json);
OrderedJson FaultToJSON(const Fault& fault);

class FaultPlan {
 public:
  void Add(Fault fault);
  void Clear();
  // The pending rules, in order.
  OrderedJson List() const;
  // Consumes one use of the first rule that matches, if any.
  std::optional<Fault> Take(const std::string& method, const std::string& path);

 private:
  mutable std::mutex mutex_;  // guards rules_
  std::deque<Fault> rules_;
};

}  // namespace vaultry::emulator
