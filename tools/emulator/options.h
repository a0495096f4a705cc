// The emulator's settings and the command line that gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace vaultry::emulator {

// Ways a request to /api/v1/ may authenticate; several may be on at once.
struct AuthModes {
  bool token = false;   // "Bearer <JWT>" from /identity/token or /v1/authorize
  bool basic = false;   // HTTP Basic with a configured user
  bool bearer = false;  // "Bearer <the fixed token>"
  bool none = false;    // no credentials needed at all
};

struct ApiKey {
  std::string key;
  bool can_write = true;
};

struct User {
  std::string name;
  std::string password;
  bool can_write = true;
};

// Client credentials accepted as HTTP Basic authorization at /identity/token.
struct ClientCredentials {
  std::string id;
  std::string secret;
};

// The port of a development server started without --port or credentials.
inline constexpr int kDefaultPort = 41235;

struct EmulatorOptions {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::string tls_cert;
  std::string tls_key;
  std::string data_file;
  AuthModes auth{.token = true};
  std::vector<ApiKey> api_keys;
  std::vector<User> users;
  std::string bearer_token;
  // Empty: any client (or none) may use /identity/token.
  std::vector<ClientCredentials> clients;
  int64_t token_lifetime = 3600;             // seconds
  int64_t refresh_token_lifetime = 2592000;  // seconds (30 days)
  bool access_log = true;
  // Token mode with no --apikey or --user: the emulator is a development server with an
  // API key of its own (the only entry of api_keys), on kDefaultPort unless --port says
  // otherwise, and prints the variables that point the plug-in at it.
  bool generated_api_key = false;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program name. "--name value" and "--name=value" are both
// accepted. Fails with a message fit for standard error, for unknown flags, missing or
// malformed values, and settings that cannot work together (a mode without the
// credentials it needs, a certificate without a key). The token mode without credentials
// gets a generated API key (see generated_api_key).
Result<EmulatorOptions> ParseOptions(const std::vector<std::string>& args);

// The --help text.
extern const char kUsage[];

// The line a development server prints after "listening on URL": one shell command that
// exports VAULTRY_URL, VAULTRY_AUTH_URL and VAULTRY_APIKEY for the plug-in, each value
// quoted when the shell would otherwise read it differently.
std::string ExportLine(const std::string& url, const std::string& api_key);

}  // namespace vaultry::emulator
