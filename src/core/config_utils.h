// External configuration of a service client: its URL, credentials and transport
// switches, looked up by the service's name in a credentials file, in the process
// environment, or in the Cloud Foundry bindings of VCAP_SERVICES.
//
// Property names carry no prefix in the map ("APIKEY", "URL", "AUTH_TYPE", ...). In the
// file and the environment they are written with the service prefix, the service name in
// capitals with "-" as "_", followed by "_" (VAULTRY_APIKEY for "vaultry").
//
// The sources are handed in as `ConfigSources` so that tests can use their own; nothing
// here keeps state.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "core/authenticator.h"

namespace vaultry::core {

// Why a credentials file was passed over: another local user could have written it, and
// what it says decides where requests go and what credentials they carry.
enum class UntrustedFileReason {
  kForeignOwner,      // owned by a user other than this process's (or root)
  kWritableByOthers,  // writable by its group or by others
};

// Where external configuration is looked for.
struct ConfigSources {
  // The process environment as NAME=VALUE entries.
  std::vector<std::string> environment;
  // Directory searched for "zelvor-credentials.env" before the home directory.
  std::string working_directory;
  // The user's home directory; empty when there is none.
  std::string home_directory;

  // Told about every credentials file passed over as untrusted (see FindCredentialsFile);
  // may be empty. A lookup may run several times per command, telling each time.
  std::function<void(const std::string& path, UntrustedFileReason reason)> on_untrusted_file;

  // The value of the first environment entry named `name`, or "".
  std::string Getenv(const std::string& name) const;

  // The sources of this process: its environment, "." and the user's home directory.
  static ConfigSources FromProcess();
};

inline constexpr const char* kCredentialsFileName = "zelvor-credentials.env";
inline constexpr const char* kCredentialsFileEnvVar = "ZELVOR_CREDENTIALS_FILE";

// Where the properties of a service came from.
struct PropertiesOrigin {
  // The credentials file they were read from; "" when they came from another source.
  std::string file;
  // That file is the working directory's (and not also the home directory's): whoever
  // wrote the directory's content chose it, not necessarily the user.
  bool working_directory = false;
};

// The properties of `service_name` from the first source that has any: the credentials
// file, then the environment, then VCAP_SERVICES. Sources are never merged. No map
// (std::nullopt) when none has anything. Fails only for an empty name. `origin`, when
// given, is set to where the map came from.
Result<std::optional<ServiceProperties>> getServiceProperties(const std::string& service_name,
                                                              const ConfigSources& sources,
                                                              PropertiesOrigin* origin = nullptr);
// The same with the sources of this process.
Result<std::optional<ServiceProperties>> getServiceProperties(const std::string& service_name);

// The properties of `service_name` in NAME=VALUE lines (blank lines and lines starting
// with "#" skipped, names compared exactly, values trimmed, later lines win).
std::optional<ServiceProperties> parsePropertyStrings(const std::string& service_name,
                                                      const std::vector<std::string>& lines);

// The path of the credentials file in use: the file named by ZELVOR_CREDENTIALS_FILE,
// else the one in the working directory, else the one in the home directory, whichever
// exists first and is trusted; "" when there is none. As with the configuration files of
// OpenSSH, a file is trusted when it is owned by this process's user or by root and
// neither its group nor others may write it; an untrusted one is passed over (and
// reported to `sources.on_untrusted_file`) as if it were not there.
std::string FindCredentialsFile(const ConfigSources& sources);

// The lines of a text file, stopping (and keeping what came before) at a line longer
// than 64 KiB. An unreadable file has no lines, and so has anything but a regular file
// (a FIFO would block, a device never end) or a file larger than kMaxConfigFileSize.
std::vector<std::string> ReadCredentialsLines(const std::string& path);

// The credentials of `service_name` in a VCAP_SERVICES document, with AUTH_TYPE added.
// Malformed documents give no map.
std::optional<ServiceProperties> GetServicePropertiesFromVCAP(const std::string& service_name,
                                                              const std::string& vcap_services);

}  // namespace vaultry::core
