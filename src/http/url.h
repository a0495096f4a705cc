// URLs and the form encoding of query texts and URL-encoded bodies.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vaultry::http {

// A parsed URL. `path` is decoded; `raw_path` is the form it was written in, which is
// kept on the wire while it still decodes to `path` (otherwise the path is encoded by
// the usual path rules).
struct URL {
  std::string scheme;
  std::string user;  // user information before "@", as written
  std::string host;  // host and optional ":port"
  std::string path;
  std::string raw_path;
  std::string raw_query;  // without "?"
  std::string fragment;   // decoded, without "#"

  // The path as it goes on the wire. From `raw_path`, its escapes are kept as written
  // (so "%2F" stays inside one segment) and bytes a path may not hold are escaped.
  std::string EscapedPath() const;
  // Path and query as written in a request line ("/" for an empty path).
  std::string RequestURI() const;
  // The URL written out. Parsing it gives back the same scheme, user and host: a URL
  // without host is written without one, so a path that would read as an authority
  // ("//x") or, without scheme, as a scheme ("a:b") gets a dot segment in front
  // ("/.//x", "./a:b").
  std::string String() const;
  // String() with the password of the user information replaced by kRedactedPassword:
  // the form in which a URL appears in messages and traces.
  std::string Redacted() const;
};

inline constexpr const char* kRedactedPassword = "xxxxx";

// `text`, which need not be a valid URL, with the password of the user information
// before the host ("//user:password@host") replaced by kRedactedPassword.
std::string RedactURLText(std::string_view text);

// Parses an absolute or relative URL. Fails on bad percent escapes, control
// characters and a non-numeric port, with texts of the form `parse "TEXT": REASON`.
Result<URL> ParseURL(std::string_view text);
// Parses the URL of a server that requests go to: as ParseURL, and it must name a host
// ("https:h/x" and "mailto:a@b" name none), failing with `parse "TEXT": no host in URL`.
Result<URL> ParseServerURL(std::string_view text);

// Name -> values; values of one name keep their order.
using Values = std::map<std::string, std::vector<std::string>>;

// "a=1&b=x+y": names in ascending byte order, values of one name in their order,
// each escaped by QueryEscape.
std::string EncodeValues(const Values& values);
// Parses a query text; pairs that do not decode are skipped.
Values ParseQuery(std::string_view query);

// Form escaping: letters, digits and "-_.~" stay, a blank becomes "+", every other
// byte "%XX" with upper-case hexadecimal digits.
std::string QueryEscape(std::string_view text);
// The reverse of QueryEscape; fails on a malformed escape.
Result<std::string> QueryUnescape(std::string_view text);
// Path escaping: keeps "/" and the characters a path may carry unescaped.
std::string PathEscape(std::string_view path);

}  // namespace vaultry::http
