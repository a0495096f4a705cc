#include "core/config_utils.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>

#include "base/file.h"
#include "base/json.h"

extern char** environ;

namespace vaultry::core {
namespace {

// Excludes the line feed; a line of exactly this length is still kept.
constexpr size_t kMaxLineLength = 64 * 1024;
constexpr size_t kMaxVcapDepth = 64;

// std::isspace is undefined for negative values, which a plain char can hold for bytes above 127,
// hence the cast.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// For example, "my-service" becomes "MY_SERVICE_".
std::string ServicePrefix(const std::string& service_name) {
  std::string prefix;
  for (char c : service_name) {
    prefix += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return prefix + "_";
}

// A credentials file found on disk: its path and what stat says of it (through links).
struct Candidate {
  std::string path;
  struct stat info;
};

std::optional<Candidate> Existing(const std::string& path) {
  Candidate found{path, {}};
  if (path.empty() || ::stat(path.c_str(), &found.info) != 0) return std::nullopt;
  return found;
}

std::optional<UntrustedFileReason> Distrust(const struct stat& info) {
  if (info.st_uid != 0 && info.st_uid != ::geteuid()) return UntrustedFileReason::kForeignOwner;
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return UntrustedFileReason::kWritableByOthers;
  return std::nullopt;
}

// The credentials file in use, in the search order of FindCredentialsFile; `local` tells
// whether it is the working directory's own.
std::optional<Candidate> ChooseCredentialsFile(const ConfigSources& sources, bool* local) {
  const std::optional<Candidate> home =
      sources.home_directory.empty()
          ? std::nullopt
          : Existing(JoinPath(sources.home_directory, kCredentialsFileName));
  const std::optional<Candidate> candidates[] = {
      Existing(sources.Getenv(kCredentialsFileEnvVar)),
      Existing(JoinPath(sources.working_directory, kCredentialsFileName)), home};
  for (size_t i = 0; i < std::size(candidates); ++i) {
    const std::optional<Candidate>& candidate = candidates[i];
    if (!candidate) continue;
    if (std::optional<UntrustedFileReason> reason = Distrust(candidate->info)) {
      if (sources.on_untrusted_file) sources.on_untrusted_file(candidate->path, *reason);
      continue;
    }
    // Working in the home directory, its file is the home directory's.
    *local = i == 1 && !(home && home->info.st_dev == candidate->info.st_dev &&
                         home->info.st_ino == candidate->info.st_ino);
    return candidate;
  }
  return std::nullopt;
}

// The credentials object of the instance to use, or nullptr.
const Json* FindVcapCredentials(const std::string& service_name, const Json& doc) {
  auto credentials_of = [](const Json& instance) -> const Json* {
    if (!instance.is_object()) return nullptr;
    auto it = instance.find("credentials");
    // The result points into the document, so the document must outlive it.
    return it != instance.end() && it->is_object() ? &*it : nullptr;
  };
  // First pass: an instance with the service's name, under any kind. It runs over the whole
  // document before the kind key is considered.
  for (const auto& [kind, instances] : doc.items()) {
    if (!instances.is_array()) continue;
    for (const Json& instance : instances) {
      if (!instance.is_object()) continue;
      auto name = instance.find("name");
      if (name != instance.end() && name->is_string() && *name == service_name) {
        // The first match by name settles the search. If it has no credentials the answer is
        // nullptr, and the kind lookup below is not tried.
        return credentials_of(instance);
      }
    }
  }
  auto kind = doc.find(service_name);
  if (kind != doc.end() && kind->is_array() && !kind->empty()) {
    // Only the first instance counts; if it is null or lacks credentials, later ones are not
    // consulted.
    return credentials_of(kind->front());
  }
  return nullptr;
}

// The document must have the documented shape: service kinds holding arrays of
// instances, with texts where texts belong. Anything else gives no map. A null stands
// for an empty value wherever it appears, as a JSON decoder into typed fields reads it:
// a null kind holds no instances, a null instance has no name and no credentials.
bool IsWellFormedVcap(const Json& doc) {
  // A null is tolerated further down but not as the document itself.
  if (!doc.is_object()) return false;
  for (const auto& [kind, instances] : doc.items()) {
    if (instances.is_null()) continue;
    if (!instances.is_array()) return false;
    for (const Json& instance : instances) {
      if (instance.is_null()) continue;
      if (!instance.is_object()) return false;
      auto name = instance.find("name");
      if (name != instance.end() && !name->is_string() && !name->is_null()) return false;
      auto credentials = instance.find("credentials");
      if (credentials == instance.end() || credentials->is_null()) continue;
      if (!credentials->is_object()) return false;
      // Only the members that are read later are checked; other credentials may have any type.
      for (const char* key : {"url", "username", "password", "apikey"}) {
        auto member = credentials->find(key);
        if (member != credentials->end() && !member->is_string() && !member->is_null()) {
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

std::string ConfigSources::Getenv(const std::string& name) const {
  for (const std::string& entry : environment) {
    // The size test keeps the index in range, and the "=" test stops a name from matching a longer
    // one that starts with it: "HOME" does not match "HOMEDIR=x".
    if (entry.size() > name.size() && entry[name.size()] == '=' &&
        entry.compare(0, name.size(), name) == 0) {
      return entry.substr(name.size() + 1);
    }
  }
  return "";
}

ConfigSources ConfigSources::FromProcess() {
  ConfigSources sources;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    sources.environment.emplace_back(*entry);
  }
  sources.working_directory = ".";
  sources.home_directory = sources.Getenv("HOME");
  // HOME may be unset or empty, in which case the password database supplies the directory.
  if (sources.home_directory.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) {
      sources.home_directory = pw->pw_dir;
    }
  }
  return sources;
}

std::optional<ServiceProperties> parsePropertyStrings(const std::string& service_name,
                                                      const std::vector<std::string>& lines) {
  if (lines.empty()) return std::nullopt;
  const std::string prefix = ServicePrefix(service_name);
  ServiceProperties props;
  for (const std::string& raw : lines) {
    // Trimming covers the ends of the line and, below, the value, but not the end of the name:
    // "X_URL = u" yields the key "URL " with its space.
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    // The first "=" splits the line, so a value may itself contain "=".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = line.substr(0, eq);
    // The strict comparison drops a name that is just the prefix, which would otherwise give an
    // empty key.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
      props[name.substr(prefix.size())] = Trim(line.substr(eq + 1));
    }
  }
  if (props.empty()) return std::nullopt;
  return props;
}

std::string FindCredentialsFile(const ConfigSources& sources) {
  bool local = false;
  std::optional<Candidate> file = ChooseCredentialsFile(sources, &local);
  return file ? file->path : "";
}

std::vector<std::string> ReadCredentialsLines(const std::string& path) {
  std::vector<std::string> lines;
  Result<std::string> text = ReadRegularFile(path, kMaxConfigFileSize);
  if (!text.ok()) return lines;
  // Lines end at line feeds; a last line without one counts too.
  for (size_t start = 0; start < text->size();) {
    // For the last line find returns npos, which min turns into the text size. With "a\nb" the
    // second line is [2, 3), then start becomes 4 and the loop ends. A carriage return stays in
    // the line until parsePropertyStrings trims it.
    size_t end = std::min(text->find('\n', start), text->size());
    if (end - start > kMaxLineLength) break;
    lines.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::optional<ServiceProperties> GetServicePropertiesFromVCAP(const std::string& service_name,
                                                              const std::string& vcap_services) {
  if (vcap_services.empty()) return std::nullopt;
  Result<Json> doc = ParseJSON(vcap_services, kMaxVcapDepth);
  if (!doc.ok() || !IsWellFormedVcap(*doc)) return std::nullopt;
  const Json* credentials = FindVcapCredentials(service_name, *doc);
  if (credentials == nullptr) return std::nullopt;
  ServiceProperties props;
  for (const auto& [key, name] :
       {std::pair{"url", "URL"}, std::pair{"username", "USERNAME"},
        std::pair{"password", "PASSWORD"}, std::pair{"apikey", "APIKEY"}}) {
    auto member = credentials->find(key);
    if (member != credentials->end() && member->is_string() &&
        !member->get_ref<const std::string&>().empty()) {
      props[name] = member->get<std::string>();
    }
  }
  if (props.empty()) return std::nullopt;
  // An API key takes precedence over a username or password. Credentials with only a URL also end
  // up as "iam".
  if (props.count("APIKEY")) {
    props["AUTH_TYPE"] = "iam";
  } else if (props.count("USERNAME") || props.count("PASSWORD")) {
    props["AUTH_TYPE"] = "basic";
  } else {
    props["AUTH_TYPE"] = "iam";
  }
  return props;
}

Result<std::optional<ServiceProperties>> getServiceProperties(const std::string& service_name,
                                                              const ConfigSources& sources,
                                                              PropertiesOrigin* origin) {
  if (service_name.empty()) return Error("serviceName was not specified");
  if (origin != nullptr) *origin = PropertiesOrigin();
  bool local = false;
  if (std::optional<Candidate> file = ChooseCredentialsFile(sources, &local)) {
    if (auto props = parsePropertyStrings(service_name, ReadCredentialsLines(file->path))) {
      if (origin != nullptr) *origin = PropertiesOrigin{file->path, local};
      return props;
    }
  }
  if (auto props = parsePropertyStrings(service_name, sources.environment)) return props;
  return GetServicePropertiesFromVCAP(service_name, sources.Getenv("VCAP_SERVICES"));
}

Result<std::optional<ServiceProperties>> getServiceProperties(const std::string& service_name) {
  return getServiceProperties(service_name, ConfigSources::FromProcess());
}

}  // namespace vaultry::core
