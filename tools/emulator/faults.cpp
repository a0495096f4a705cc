#include "emulator/faults.h"

#include <utility>

#include "base/ascii.h"

namespace vaultry::emulator {
namespace {

constexpr int64_t kMaxDelayMillis = 120000;
constexpr int64_t kMaxCount = 1000000;

Error Bad(const std::string& message) { return Error(message); }

// A kind's name in a rule's JSON form, which is the only place kinds are texts.
constexpr std::pair<FaultKind, const char*> kKindNames[] = {
    {FaultKind::kStatus, "status"},
    {FaultKind::kDelay, "delay"},
    {FaultKind::kTruncate, "truncate"},
    {FaultKind::kNotJSON, "not_json"},
};

std::optional<FaultKind> KindFromName(const std::string& name) {
  for (const auto& [kind, kind_name] : kKindNames) {
    if (name == kind_name) return kind;
  }
  return std::nullopt;
}

const char* KindName(FaultKind kind) {
  for (const auto& [known, name] : kKindNames) {
    if (known == kind) return name;
  }
  return "";
}

}  // namespace

Result<Fault> FaultFromJSON(const Json& json) {
  if (!json.is_object()) return Bad("A fault must be a JSON object.");
  Fault f;
  std::string kind;
  auto text = [&](const char* key, std::string& target) -> Error {
    if (!json.contains(key) || json.at(key).is_null()) return Error();
    if (!json.at(key).is_string()) return Bad(std::string("'") + key + "' must be a string.");
    target = json.at(key).get<std::string>();
    return Error();
  };
  auto integer = [&](const char* key, int64_t& target, int64_t min, int64_t max) -> Error {
    if (!json.contains(key) || json.at(key).is_null()) return Error();
    const Json& v = json.at(key);
    if (!v.is_number_integer() || v.get<int64_t>() < min || v.get<int64_t>() > max) {
      return Bad(std::string("'") + key + "' must be an integer from " + std::to_string(min) +
                 " to " + std::to_string(max) + ".");
    }
    target = v.get<int64_t>();
    return Error();
  };
  int64_t status = 0;
  for (Error e :
       {text("kind", kind), text("path", f.path), text("method", f.method),
        text("retry_after", f.retry_after), text("content_type", f.content_type),
        text("body", f.body), integer("count", f.count, 1, kMaxCount),
        integer("status", status, 100, 599), integer("delay_ms", f.delay_ms, 0, kMaxDelayMillis)}) {
    if (!e.ok()) return e;
  }
  f.status = static_cast<int>(status);
  // Methods are matched as the server sees them, in capitals, whatever the rule wrote.
  f.method = AsciiUpper(f.method);
  if (f.path.empty() || f.path.front() != '/') return Bad("'path' must start with \"/\".");
  std::optional<FaultKind> known = KindFromName(kind);
  if (!known) return Bad("'kind' must be status, delay, truncate or not_json.");
  f.kind = *known;
  switch (f.kind) {
    case FaultKind::kStatus:
      if (f.status == 0) f.status = 503;
      if (f.status < 400) return Bad("A status fault needs a 'status' from 400 to 599.");
      break;
    case FaultKind::kNotJSON:
      if (f.status == 0) f.status = 200;
      if (f.content_type.empty()) f.content_type = "application/json";
      if (f.body.empty()) f.body = "<html><body>this is not JSON</body></html>";
      break;
    case FaultKind::kDelay:
      if (f.delay_ms == 0) return Bad("A delay fault needs 'delay_ms'.");
      break;
    case FaultKind::kTruncate:
      break;
  }
  return f;
}

OrderedJson FaultToJSON(const Fault& f) {
  OrderedJson j;
  j["kind"] = KindName(f.kind);
  j["count"] = f.count;
  j["path"] = f.path;
  if (!f.method.empty()) j["method"] = f.method;
  if (f.status != 0) j["status"] = f.status;
  if (!f.retry_after.empty()) j["retry_after"] = f.retry_after;
  if (f.delay_ms != 0) j["delay_ms"] = f.delay_ms;
  if (!f.content_type.empty()) j["content_type"] = f.content_type;
  if (!f.body.empty()) j["body"] = f.body;
  return j;
}

void FaultPlan::Add(Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.push_back(std::move(fault));
}

void FaultPlan::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  rules_.clear();
}

OrderedJson FaultPlan::List() const {
  std::lock_guard<std::mutex> lock(mutex_);
  OrderedJson list = OrderedJson::array();
  for (const auto& f : rules_) list.push_back(FaultToJSON(f));
  return list;
}

std::optional<Fault> FaultPlan::Take(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = rules_.begin(); it != rules_.end(); ++it) {
    if (path.rfind(it->path, 0) != 0 || (!it->method.empty() && it->method != method)) continue;
    Fault taken = *it;
    if (--it->count == 0) rules_.erase(it);
    return taken;
  }
  return std::nullopt;
}

}  // namespace vaultry::emulator
