// The emulated Vaultry REST interface under /api/v1/: secret groups, secrets of the three
// types with their metadata and rotation policies, and the iam_credentials engine
// configuration. It sees requests after the HTTP layer has authenticated the caller and
// parsed the JSON body, and answers with the documents of documents.h or the error
// document of answers.h.
//
// Thread-safe: every request runs under one lock. A change is made on a copy of the
// state, saved to the data file when there is one, and only then becomes the state, so a
// change that cannot be saved is answered with 500 and leaves nothing behind.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "emulator/answers.h"
#include "emulator/state.h"
#include "emulator/times.h"

namespace vaultry::emulator {

// Who sends a request, as the authentication found out.
struct Caller {
  std::string subject;  // recorded as created_by / updated_by
  bool can_write = true;
};

struct ApiRequest {
  std::string method;
  // The decoded path segments after "/api/v1/" (an encoded "/" stays inside its segment).
  std::vector<std::string> segments;
  // Decoded query parameters.
  std::multimap<std::string, std::string> query;
  // The parsed JSON body; absent when the request had none.
  std::optional<Json> body;
  Caller caller;
};

class VaultryService {
 public:
  // With an empty `data_file` the state lives in memory only.
  VaultryService(Clock clock, std::string data_file);
  VaultryService(const VaultryService&) = delete;
  VaultryService& operator=(const VaultryService&) = delete;

  // Reads the data file, if any (a missing file is an empty state).
  Error Load();

  HttpAnswer Handle(const ApiRequest& request);

  // Forgets everything (and saves the empty state).
  HttpAnswer Reset();

 private:
  using Change = std::function<Result<HttpAnswer>(State&)>;
  using Reading = std::function<Result<HttpAnswer>(const State&)>;

  // Runs `change` on a copy of the state and commits it when it succeeds and is saved.
  HttpAnswer Apply(const Change& change);
  HttpAnswer Read(const Reading& reading);

  HttpAnswer PutConfig(const std::string& type, const ApiRequest& request);
  HttpAnswer GetConfig(const std::string& type);

  HttpAnswer CreateSecretGroup(const ApiRequest& request);
  HttpAnswer ListSecretGroups();
  HttpAnswer GetSecretGroup(const std::string& id);
  HttpAnswer UpdateSecretGroupMetadata(const std::string& id, const ApiRequest& request);
  HttpAnswer DeleteSecretGroup(const std::string& id);

  HttpAnswer CreateSecret(const std::string& type, const ApiRequest& request);
  HttpAnswer ListSecrets(const std::string& type, const ApiRequest& request);
  HttpAnswer ListAllSecrets(const ApiRequest& request);
  HttpAnswer GetSecret(const std::string& type, const std::string& id, const ApiRequest& request);
  HttpAnswer UpdateSecret(const std::string& type, const std::string& id,
                          const ApiRequest& request);
  HttpAnswer DeleteSecret(const std::string& type, const std::string& id);
  HttpAnswer GetSecretMetadata(const std::string& type, const std::string& id);
  HttpAnswer UpdateSecretMetadata(const std::string& type, const std::string& id,
                                  const ApiRequest& request);
  HttpAnswer GetPolicy(const std::string& type, const std::string& id, const ApiRequest& request);
  HttpAnswer PutPolicy(const std::string& type, const std::string& id, const ApiRequest& request);

  Clock clock_;
  const std::string data_file_;
  std::mutex mutex_;  // guards state_
  State state_;
};

// Helpers shared by the operation files.

// The first value of a query parameter.
std::optional<std::string> QueryValue(const ApiRequest& request, const std::string& name);

Result<SecretType> ParseSecretType(const std::string& name);

}  // namespace vaultry::emulator
