/*
 * Answers API requests by matching the path against a fixed route table, checking the method and
 * the caller's write permission, and passing the request to one handler. The state lives in memory
 * behind a shared mutex: Read runs a callback under the shared lock, Apply runs one under the
 * exclusive lock and then saves to the database, if Load opened one. Load belongs before the first
 * request, since it replaces the whole state.
 */
#include "emulator/service.h"

#include "emulator/fields.h"

namespace vaultry::emulator {
namespace {

// One route: a path shape with "*" for a parameter, and the methods it serves.
struct Route {
  std::vector<std::string> shape;
  std::vector<std::string> methods;
};

// A "*" takes any segment except an empty one, and the lengths must agree: secrets/a/b fits
// {"secrets", "*", "*"} but not {"secrets", "*"}.
bool Matches(const Route& route, const std::vector<std::string>& segments) {
  if (route.shape.size() != segments.size()) return false;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (route.shape[i] == "*" ? segments[i].empty() : route.shape[i] != segments[i]) return false;
  }
  return true;
}

const std::vector<Route>& Routes() {
  // No two shapes accept the same path, so their order does not matter. A new entry also needs its
  // branch in Handle, which picks the handler by segment values and count.
  static const std::vector<Route> routes = {
      {{"config", "*"}, {"GET", "PUT"}},
      {{"secret_groups"}, {"GET", "POST"}},
      {{"secret_groups", "*"}, {"GET", "PUT", "DELETE"}},
      {{"secrets"}, {"GET"}},
      {{"secrets", "*"}, {"GET", "POST"}},
      {{"secrets", "*", "*"}, {"GET", "POST", "DELETE"}},
      {{"secrets", "*", "*", "metadata"}, {"GET", "PUT"}},
      {{"secrets", "*", "*", "policies"}, {"GET", "PUT"}},
  };
  return routes;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

}  // namespace

// An absent name gives nullopt, which callers can tell from a name present with an empty value.
std::optional<std::string> QueryValue(const ApiRequest& request, const std::string& name) {
  auto it = request.query.find(name);
  if (it == request.query.end()) return std::nullopt;
  return it->second;
}

Result<SecretType> ParseSecretType(const std::string& name) {
  if (auto type = SecretTypeFromName(name)) return *type;
  return ApiFailure(400, "The secret type '" + name +
                             "' is not supported; use arbitrary, iam_credentials or "
                             "username_password.");
}

VaultryService::VaultryService(Clock clock, std::string data_file)
    : clock_(std::move(clock)), data_file_(std::move(data_file)) {}

VaultryService::~VaultryService() = default;

Error VaultryService::Load() {
  // Without a data file database_ stays null, and Apply then changes memory only.
  if (data_file_.empty()) return Error();
  Result<std::unique_ptr<StateDatabase>> opened = StateDatabase::Open(data_file_);
  if (!opened.ok()) return opened.error();
  Result<State> loaded = (*opened)->Load();
  if (!loaded.ok()) return Error(data_file_ + ": " + loaded.error().message());
  // Both members are set only after opening and loading have succeeded, so a failure leaves the
  // service as it was.
  std::unique_lock<std::shared_mutex> lock(mutex_);
  database_ = std::move(opened).value();
  state_ = std::move(loaded).value();
  return Error();
}

HttpAnswer VaultryService::Reset() {
  // Going through Apply empties the database along with the memory, under the same lock.
  return Apply([](State& state, StateChange& change) -> Result<HttpAnswer> {
    state = State{};
    change.everything = true;
    return NoContentAnswer();
  });
}

// The lock is held until the save has ended, so no Read sees a change whose save is still pending.
// A failed callback returns without restoring state_, so it must finish its checks before altering
// anything.
HttpAnswer VaultryService::Apply(const Change& change) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  StateChange touched;
  Result<HttpAnswer> answer = change(state_, touched);
  if (!answer.ok()) {
    return ErrorAnswer(FailureStatus(answer.error()), answer.error().message());
  }
  if (database_) {
    if (Error saved = database_->Save(state_, touched); !saved.ok()) {
      // The transaction was rolled back: the database still holds the state before.
      if (Result<State> before = database_->Load(); before.ok()) state_ = std::move(before).value();
      return ErrorAnswer(500, "The change could not be saved: " + saved.message());
    }
  }
  return std::move(answer).value();
}

// Readings may run side by side. A callback must not call Read or Apply, because the mutex is not
// recursive.
HttpAnswer VaultryService::Read(const Reading& reading) {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  Result<HttpAnswer> answer = reading(state_);
  if (!answer.ok()) {
    return ErrorAnswer(FailureStatus(answer.error()), answer.error().message());
  }
  return std::move(answer).value();
}

HttpAnswer VaultryService::Handle(const ApiRequest& request) {
  const Route* route = nullptr;
  for (const auto& r : Routes()) {
    if (Matches(r, request.segments)) route = &r;
  }
  if (!route) return ErrorAnswer(404, "No such resource.");
  const std::string& method = request.method;
  bool allowed = false;
  for (const auto& m : route->methods) allowed = allowed || m == method;
  // This comes before the permission check: DELETE on secrets gets 405 with "Allow: GET" even from
  // a caller who may only read.
  if (!allowed) {
    HttpAnswer answer = ErrorAnswer(405, "The method " + method + " is not allowed here.");
    answer.headers.emplace_back("Allow", Join(route->methods, ", "));
    return answer;
  }
  if (method != "GET" && !request.caller.can_write) {
    return ErrorAnswer(
        403, "The caller '" + request.caller.subject + "' may read but not change resources.");
  }

  // The matched route guarantees the segment count and non-empty parameters, so the indexing below
  // needs no checks.
  const auto& s = request.segments;
  if (s[0] == "config") {
    return method == "GET" ? GetConfig(s[1]) : PutConfig(s[1], request);
  }
  if (s[0] == "secret_groups") {
    if (s.size() == 1) return method == "GET" ? ListSecretGroups() : CreateSecretGroup(request);
    if (method == "GET") return GetSecretGroup(s[1]);
    if (method == "PUT") return UpdateSecretGroupMetadata(s[1], request);
    return DeleteSecretGroup(s[1]);
  }
  switch (s.size()) {
    case 1:
      return ListAllSecrets(request);
    case 2:
      return method == "GET" ? ListSecrets(s[1], request) : CreateSecret(s[1], request);
    case 3:
      if (method == "GET") return GetSecret(s[1], s[2], request);
      if (method == "POST") return UpdateSecret(s[1], s[2], request);
      return DeleteSecret(s[1], s[2]);
    // Four segments remain, and the table allows only metadata or policies as the last.
    default:
      if (s[3] == "metadata") {
        return method == "GET" ? GetSecretMetadata(s[1], s[2])
                               : UpdateSecretMetadata(s[1], s[2], request);
      }
      return method == "GET" ? GetPolicy(s[1], s[2], request) : PutPolicy(s[1], s[2], request);
  }
}

}  // namespace vaultry::emulator
