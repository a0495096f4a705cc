#include "emulator/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vaultry::emulator {
namespace {

constexpr int kFormatVersion = 1;

Json OptionalMillis(const std::optional<int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::optional<int64_t> ReadOptionalMillis(const Json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return object.at(key).get<int64_t>();
}

std::optional<std::string> ReadOptionalText(const Json& object, const char* key) {
  if (!object.contains(key) || object.at(key).is_null()) return std::nullopt;
  return object.at(key).get<std::string>();
}

Json PolicyToJSON(const RotationPolicy& p) {
  return Json{{"id", p.id},
              {"interval", p.interval},
              {"unit", p.unit},
              {"creation_date", p.creation_date},
              {"created_by", p.created_by},
              {"last_update_date", p.last_update_date},
              {"updated_by", p.updated_by}};
}

RotationPolicy PolicyFromJSON(const Json& j) {
  RotationPolicy p;
  p.id = j.at("id").get<std::string>();
  p.interval = j.at("interval").get<int64_t>();
  p.unit = j.at("unit").get<std::string>();
  p.creation_date = j.at("creation_date").get<int64_t>();
  p.created_by = j.at("created_by").get<std::string>();
  p.last_update_date = j.at("last_update_date").get<int64_t>();
  p.updated_by = j.at("updated_by").get<std::string>();
  return p;
}

Json SecretToJSON(const Secret& s) {
  Json versions = Json::array();
  for (const auto& v : s.versions) {
    versions.push_back({{"id", v.id},
                        {"creation_date", v.creation_date},
                        {"created_by", v.created_by},
                        {"auto_rotated", v.auto_rotated}});
  }
  return Json{{"id", s.id},
              {"secret_type", SecretTypeName(s.type)},
              {"name", s.name},
              {"description", s.description ? Json(*s.description) : Json(nullptr)},
              {"secret_group_id", s.secret_group_id},
              {"labels", s.labels},
              {"creation_date", s.creation_date},
              {"created_by", s.created_by},
              {"last_update_date", s.last_update_date},
              {"versions", versions},
              {"expiration_date", OptionalMillis(s.expiration_date)},
              {"payload", s.payload},
              {"username", s.username},
              {"password", s.password},
              {"next_rotation_date", OptionalMillis(s.next_rotation_date)},
              {"policy", s.policy ? PolicyToJSON(*s.policy) : Json(nullptr)},
              {"ttl", s.ttl},
              {"access_groups", s.access_groups},
              {"service_id", s.service_id},
              {"reuse_api_key", s.reuse_api_key},
              {"api_key", s.api_key}};
}

Secret SecretFromJSON(const Json& j) {
  Secret s;
  s.id = j.at("id").get<std::string>();
  auto type = SecretTypeFromName(j.at("secret_type").get<std::string>());
  if (!type) throw std::invalid_argument("unknown secret type");
  s.type = *type;
  s.name = j.at("name").get<std::string>();
  s.description = ReadOptionalText(j, "description");
  s.secret_group_id = j.at("secret_group_id").get<std::string>();
  s.labels = j.at("labels").get<std::vector<std::string>>();
  s.creation_date = j.at("creation_date").get<int64_t>();
  s.created_by = j.at("created_by").get<std::string>();
  s.last_update_date = j.at("last_update_date").get<int64_t>();
  for (const auto& v : j.at("versions")) {
    s.versions.push_back({v.at("id").get<std::string>(), v.at("creation_date").get<int64_t>(),
                          v.at("created_by").get<std::string>(), v.at("auto_rotated").get<bool>()});
  }
  s.expiration_date = ReadOptionalMillis(j, "expiration_date");
  s.payload = j.at("payload").get<std::string>();
  s.username = j.at("username").get<std::string>();
  s.password = j.at("password").get<std::string>();
  s.next_rotation_date = ReadOptionalMillis(j, "next_rotation_date");
  if (j.contains("policy") && !j.at("policy").is_null()) s.policy = PolicyFromJSON(j.at("policy"));
  s.ttl = j.value("ttl", Json(nullptr));
  s.access_groups = j.at("access_groups").get<std::vector<std::string>>();
  s.service_id = j.at("service_id").get<std::string>();
  s.reuse_api_key = j.at("reuse_api_key").get<bool>();
  s.api_key = j.at("api_key").get<std::string>();
  return s;
}

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string SecretTypeName(SecretType type) {
  switch (type) {
    case SecretType::kArbitrary:
      return "arbitrary";
    case SecretType::kUsernamePassword:
      return "username_password";
    case SecretType::kIamCredentials:
      return "iam_credentials";
  }
  return "";
}

std::optional<SecretType> SecretTypeFromName(std::string_view name) {
  for (SecretType t :
       {SecretType::kArbitrary, SecretType::kUsernamePassword, SecretType::kIamCredentials}) {
    if (SecretTypeName(t) == name) return t;
  }
  return std::nullopt;
}

Json StateToJSON(const State& state) {
  Json groups = Json::array();
  for (const auto& g : state.groups) {
    groups.push_back({{"id", g.id},
                      {"name", g.name},
                      {"description", g.description ? Json(*g.description) : Json(nullptr)},
                      {"creation_date", g.creation_date},
                      {"last_update_date", g.last_update_date}});
  }
  Json secrets = Json::array();
  for (const auto& s : state.secrets) secrets.push_back(SecretToJSON(s));
  Json engine = state.iam_engine ? Json{{"api_key", state.iam_engine->api_key}} : Json(nullptr);
  return Json{{"format_version", kFormatVersion},
              {"secret_groups", groups},
              {"secrets", secrets},
              {"iam_credentials_engine", engine}};
}

Result<State> StateFromJSON(const Json& document) {
  try {
    if (!document.is_object() || document.at("format_version").get<int>() != kFormatVersion) {
      return Error("unsupported data file format");
    }
    State state;
    for (const auto& g : document.at("secret_groups")) {
      state.groups.push_back({g.at("id").get<std::string>(), g.at("name").get<std::string>(),
                              ReadOptionalText(g, "description"),
                              g.at("creation_date").get<int64_t>(),
                              g.at("last_update_date").get<int64_t>()});
    }
    for (const auto& s : document.at("secrets")) state.secrets.push_back(SecretFromJSON(s));
    const Json& engine = document.at("iam_credentials_engine");
    if (!engine.is_null()) state.iam_engine = EngineConfig{engine.at("api_key").get<std::string>()};
    return state;
  } catch (const std::exception& e) {
    return Error(std::string("malformed data file: ") + e.what());
  }
}

Result<State> LoadStateFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return State{};
    return Error(SystemError("cannot open", path));
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return Error(SystemError("cannot read", path));
  Result<Json> document = ParseJSON(text.str());
  if (!document.ok()) return Error(path + ": " + document.error().message());
  Result<State> state = StateFromJSON(*document);
  if (!state.ok()) return Error(path + ": " + state.error().message());
  return state;
}

Error SaveStateFile(const std::string& path, const State& state) {
  // WriteJSON, unlike dump, cannot fail: a text that is not UTF-8 (a name from a Basic
  // header, say) is written with replacement characters.
  std::string text = WriteJSON(StateToJSON(state), {"  ", false}) + "\n";
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());  // created with mode 0600
  if (fd < 0) return Error(SystemError("cannot create a temporary file beside", path));
  size_t written = 0;
  while (written < text.size()) {
    ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error error(SystemError("cannot write", temp));
      close(fd);
      unlink(temp.c_str());
      return error;
    }
    written += static_cast<size_t>(n);
  }
  int synced = fsync(fd);
  int closed = close(fd);
  if (synced != 0 || closed != 0) {
    Error error(SystemError("cannot flush", temp));
    unlink(temp.c_str());
    return error;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    Error error(SystemError("cannot replace", path));
    unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable; failing here loses nothing already written.
  int dir = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return Error();
}

}  // namespace vaultry::emulator
