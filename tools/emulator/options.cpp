/*
 * Turns the command line into EmulatorOptions and writes the export line for a development server.
 * ParseOptions looks each flag that takes a value up in a table of setters, which check the value
 * and store it. Only after the last argument does it fill in the development defaults and check
 * that the options fit together. The first error ends parsing and is returned as the result.
 */
#include "emulator/options.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "emulator/random.h"

namespace vaultry::emulator {

// The defaults are written out as plain text, so changing one in the code does not change it here.
const char kUsage[] =
    R"(Usage: vaultry-emulator [flags]

A local stand-in for the Vaultry service and its token services. Prints
"listening on URL" as its first line and serves until SIGINT or SIGTERM.

Without --apikey or --user (and in the default token mode) it is a development
server: it listens on port 41235 unless --port says otherwise, makes up an API
key and prints, on its second line, the export command that points vaultry at it.

Flags:
  --host HOST                  address to listen on (default 127.0.0.1)
  --port PORT                  port to listen on (default 0: any free port; 41235
                               for a development server)
  --tls-cert FILE              serve HTTPS with this PEM certificate ...
  --tls-key FILE               ... and this PEM private key
  --data FILE                  keep the state in the SQLite database FILE
  --auth MODES                 comma-separated: token, basic, bearer, none (default token)
  --apikey KEY                 an API key for /identity/token and /v1/authorize (repeatable)
  --reader-apikey KEY          the same, for a caller that may only read (repeatable)
  --user NAME:PASSWORD         a user for HTTP Basic and /v1/authorize (repeatable)
  --reader-user NAME:PASSWORD  the same, for a user who may only read (repeatable)
  --bearer-token TOKEN         the fixed token of the bearer mode
  --client ID:SECRET           client credentials required at /identity/token (repeatable;
                               without any, every client is accepted)
  --token-lifetime SECONDS     access token lifetime (default 3600)
  --refresh-token-lifetime SECONDS
                               refresh token lifetime (default 2592000)
  --quiet                      no access log on standard error
  -h, --help                   this text
  -v, --version                the version
)";

namespace {

Result<int64_t> ReadNumber(const std::string& flag, const std::string& text, int64_t min,
                           int64_t max) {
  // Ten digits at most keep stoll from overflowing. Anything else, including a sign or a blank,
  // becomes -1, which lies below the minimum of every flag here (0 or 1) and so ends in the same
  // range error.
  bool digits = !text.empty() && text.size() <= 10 &&
                std::all_of(text.begin(), text.end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  int64_t value = digits ? std::stoll(text) : -1;
  if (value < min || value > max) {
    return Error(flag + ": expected a whole number from " + std::to_string(min) + " to " +
                 std::to_string(max) + ", got \"" + text + "\"");
  }
  return value;
}

// NAME:SECRET, split at the first colon; both parts must be non-empty.
Result<std::pair<std::string, std::string>> ReadPair(const std::string& flag,
                                                     const std::string& text) {
  // A secret may contain colons itself: "ann:a:b" gives "ann" and "a:b".
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    return Error(flag + ": expected NAME:SECRET");
  }
  return std::make_pair(text.substr(0, colon), text.substr(colon + 1));
}

Error ReadAuthModes(const std::string& text, AuthModes& modes) {
  // Starting from nothing drops the default mode, so "basic" alone does not also leave token on.
  // It also means that the last of several --auth flags wins.
  modes = AuthModes{};
  size_t start = 0;
  // The end of the text counts as a position, so that "token," is refused: after the comma at 5,
  // start is 6, equal to the size, and the empty mode read there is unknown. For "token" start
  // also becomes 6, but the size is 5 and the loop ends.
  while (start <= text.size()) {
    size_t comma = std::min(text.find(',', start), text.size());
    std::string mode = text.substr(start, comma - start);
    if (mode == "token") {
      modes.token = true;
    } else if (mode == "basic") {
      modes.basic = true;
    } else if (mode == "bearer") {
      modes.bearer = true;
    } else if (mode == "none") {
      modes.none = true;
    } else {
      return Error("--auth: unknown mode \"" + mode + "\" (use token, basic, bearer, none)");
    }
    start = comma + 1;
  }
  return Error();
}

// Checks rules that span several flags, which no single setter can judge because flags come in any
// order. An Error without a message means success.
Error CheckConsistency(const EmulatorOptions& o) {
  // The two sides differ exactly when one file is given without the other.
  if (o.tls_cert.empty() != o.tls_key.empty()) {
    return Error("--tls-cert and --tls-key must be given together");
  }
  if (o.auth.token && o.api_keys.empty() && o.users.empty()) {
    return Error("--auth token needs at least one --apikey or --user to issue tokens for");
  }
  if (o.auth.basic && o.users.empty()) return Error("--auth basic needs at least one --user");
  if (o.auth.bearer && o.bearer_token.empty()) {
    return Error("--auth bearer needs --bearer-token");
  }
  return Error();
}

// The text as one shell word: unchanged when it holds only characters no shell treats
// specially, else in single quotes.
std::string ShellWord(const std::string& text) {
  // An empty text is not plain, because it would vanish as a shell word; it comes out as a pair of
  // single quotes.
  bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("-_./:@%+=,").find(c) != std::string_view::npos;
  });
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes them, adds an escaped quote
      // and opens them again: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

// The same server answers for the service and for its token endpoints, so both variables get one
// URL.
std::string ExportLine(const std::string& url, const std::string& api_key) {
  return "export VAULTRY_URL=" + ShellWord(url) + " VAULTRY_AUTH_URL=" + ShellWord(url) +
         " VAULTRY_APIKEY=" + ShellWord(api_key);
}

Result<EmulatorOptions> ParseOptions(const std::vector<std::string>& args) {
  EmulatorOptions o;
  using Setter = std::function<Error(const std::string&)>;
  // Builds a setter that keeps a reference to its target, which must therefore outlive it. The
  // table of setters is local to ParseOptions, as are the targets.
  auto number = [](int64_t& target, const char* flag, int64_t min, int64_t max) -> Setter {
    return [&target, flag, min, max](const std::string& v) {
      Result<int64_t> n = ReadNumber(flag, v, min, max);
      if (!n.ok()) return n.error();
      target = *n;
      return Error();
    };
  };
  auto user = [&o](const char* flag, bool can_write) -> Setter {
    return [&o, flag, can_write](const std::string& v) {
      auto pair = ReadPair(flag, v);
      if (!pair.ok()) return pair.error();
      o.users.push_back({pair->first, pair->second, can_write});
      return Error();
    };
  };
  // The number setter writes 64-bit values, so the port is collected here and narrowed after the
  // loop, which its limit of 65535 allows.
  int64_t port = 0;
  // Kept apart from the number because 0 is a valid request for any free port, also on a
  // development server.
  bool port_given = false;
  // Flags that may be repeated append to a list, while a repeated flag of the other kind replaces
  // the earlier value.
  const std::map<std::string, Setter> with_value = {
      {"--host",
       [&](const std::string& v) {
         o.host = v;
         return Error();
       }},
      {"--port", number(port, "--port", 0, 65535)},
      {"--tls-cert",
       [&](const std::string& v) {
         o.tls_cert = v;
         return Error();
       }},
      {"--tls-key",
       [&](const std::string& v) {
         o.tls_key = v;
         return Error();
       }},
      {"--data",
       [&](const std::string& v) {
         o.data_file = v;
         return Error();
       }},
      {"--auth", [&](const std::string& v) { return ReadAuthModes(v, o.auth); }},
      {"--apikey",
       [&](const std::string& v) {
         o.api_keys.push_back({v, true});
         return Error();
       }},
      {"--reader-apikey",
       [&](const std::string& v) {
         o.api_keys.push_back({v, false});
         return Error();
       }},
      {"--user", user("--user", true)},
      {"--reader-user", user("--reader-user", false)},
      {"--bearer-token",
       [&](const std::string& v) {
         o.bearer_token = v;
         return Error();
       }},
      {"--client",
       [&](const std::string& v) {
         auto pair = ReadPair("--client", v);
         if (!pair.ok()) return pair.error();
         o.clients.push_back({pair->first, pair->second});
         return Error();
       }},
      {"--token-lifetime", number(o.token_lifetime, "--token-lifetime", 1, 31536000)},
      {"--refresh-token-lifetime",
       number(o.refresh_token_lifetime, "--refresh-token-lifetime", 1, 315360000)},
  };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string flag = args[i];
    std::optional<std::string> value;
    // Splits "--flag=value" at the first '=', so "--apikey=a=b" gives the key "a=b". Arguments
    // with a single dash are not split.
    if (size_t eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = flag.substr(eq + 1);
      flag = flag.substr(0, eq);
    }
    // These flags take no value. With one attached, as in "--quiet=1", they fall through to the
    // table, which does not list them, and end as unknown flags.
    if ((flag == "--help" || flag == "-h" || flag == "--version" || flag == "-v" ||
         flag == "--quiet") &&
        !value) {
      if (flag == "--quiet") {
        o.access_log = false;
      } else if (flag == "--version" || flag == "-v") {
        o.version = true;
      } else {
        o.help = true;
      }
      continue;
    }
    auto setter = with_value.find(flag);
    if (setter == with_value.end()) return Error("unknown flag \"" + flag + "\"");
    if (!value) {
      if (i + 1 >= args.size()) return Error(flag + ": a value is missing");
      // The next argument is taken as it stands, even when it looks like a flag: in "--apikey
      // --quiet" the key is "--quiet".
      value = args[++i];
    }
    if (value->empty()) return Error(flag + ": the value must not be empty");
    if (Error e = setter->second(*value); !e.ok()) return e;
    port_given = port_given || flag == "--port";
  }
  o.port = static_cast<int>(port);
  // Help and version need no usable set of options, so they return before a key is made up and
  // before the consistency check. A malformed argument has already failed by now.
  if (o.help || o.version) return o;
  // Token mode with nobody to issue tokens for marks a development server. Reader keys and reader
  // users count as well, so giving either one prevents this.
  if (o.auth.token && o.api_keys.empty() && o.users.empty()) {
    o.api_keys.push_back({"dev-" + RandomToken(18), true});
    o.generated_api_key = true;
    if (!port_given) o.port = kDefaultPort;
  }
  // This must come after the key is made up: before that, a start without any flags would fail the
  // rule that token mode needs a key or a user.
  if (Error e = CheckConsistency(o); !e.ok()) return e;
  return o;
}

}  // namespace vaultry::emulator
