// The emulated Vaultry REST interface under /api/v1/: secret groups, secrets of the three
// types with their metadata and rotation policies, and the iam_credentials engine
// configuration. It sees requests after the HTTP layer has authenticated the caller and
// parsed the JSON body, and answers with the documents of documents.h or the error
// document of answers.h.
//
// Thread-safe: readings share a lock, changes hold it alone. A change works on the state
// in place and names what it touched; with a data file exactly that is written (store.h)
// before the answer. A change that cannot be saved is answered with 500 and leaves
// nothing behind: the state is read back from the database, where it was rolled back.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "emulator/answers.h"
#include "emulator/state.h"
#include "emulator/store.h"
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
  ~VaultryService();
  VaultryService(const VaultryService&) = delete;
  VaultryService& operator=(const VaultryService&) = delete;

  // Opens the data file, if any (a missing file becomes an empty database), and reads it.
  Error Load();

  HttpAnswer Handle(const ApiRequest& request);

  // Forgets everything (and saves the empty state).
  HttpAnswer Reset();

 private:
  // Changes the state in place and records in the StateChange what it touched. It must
  // check everything before it changes anything: a failure answers as it is.
  using Change = std::function<Result<HttpAnswer>(State&, StateChange&)>;
  using Reading = std::function<Result<HttpAnswer>(const State&)>;

  // Runs `change` and saves what it touched.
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
  std::unique_ptr<StateDatabase> database_;  // null without a data file
  std::shared_mutex mutex_;                  // guards state_ and database_
  State state_;
};

// Helpers shared by the operation files.

// The first value of a query parameter.
std::optional<std::string> QueryValue(const ApiRequest& request, const std::string& name);

Result<SecretType> ParseSecretType(const std::string& name);

}  // namespace vaultry::emulator
