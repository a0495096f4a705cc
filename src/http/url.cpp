/*
 * Splits URL texts into parts, writes them back, and escapes paths and form data. ParseURL cuts
 * the text from the outside in (fragment, scheme, query, authority) and decodes the path last,
 * keeping its written form beside it. EscapedPath chooses between that form and a fresh encoding,
 * and both RequestURI and String build on its result. Parse failures quote the input through
 * RedactURLText, so a password in a refused URL does not reach the message.
 */
#include "http/url.h"

#include "base/ascii.h"
#include "base/format.h"

namespace vaultry::http {
namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// The characters a path carries unescaped besides the unreserved ones.
bool IsPathChar(unsigned char c) {
  switch (c) {
    case '$':
    case '&':
    case '+':
    case ',':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
      return true;
    default:
      return IsUnreserved(c);
  }
}

// The -1 for a byte that is no hexadecimal digit is what Unescape tests before it computes with
// the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The high four bits pick the first digit and the low four the second: 0xC3 becomes "%C3". With an
// unsigned `c` both indexes stay within 0 to 15.
void AppendEscaped(std::string& out, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Decodes %XX escapes (and "+" as a blank when `plus_is_space`).
Result<std::string> Unescape(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // Two bytes must follow the "%". In "a%4" the "%" is at 1 and the size is 3, so 3 >= 3
      // refuses it before text[i + 2] would be read past the end.
      if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
        // substr stops at the end of the text, so a cut-off escape is quoted as far as it goes.
        std::string_view bad = text.substr(i, 3);
        return Error(Format("invalid URL escape %q", bad));
      }
      // For "%2F" this is 2 * 16 + 15 = 47, the byte "/". The loop's own step then passes the "%",
      // and `i += 2` the digits.
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The bytes an encoded path may hold as they are: path characters, the sub-delimiters
// a browser leaves alone, and "%" (which in a parsed path always starts an escape).
bool IsEncodedPathChar(unsigned char c) {
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '[':
    case ']':
    case '%':
    case '/':
      return true;
    default:
      return IsUnreserved(c);
  }
}

// Takes the whole input rather than a URL, since parsing has failed and there may be no separate
// user information to mask.
Error ParseError(std::string_view text, const std::string& reason) {
  return Error(Format("parse %q: %s", RedactURLText(text), reason));
}

// "user:password" -> "user:xxxxx"; user information without a password stays.
std::string RedactedUserInfo(std::string_view user) {
  // The first colon ends the user name, so a password may hold colons itself: "a:b:c" becomes
  // "a:xxxxx".
  size_t colon = user.find(':');
  if (colon == std::string_view::npos) return std::string(user);
  return std::string(user.substr(0, colon + 1)) + kRedactedPassword;
}

}  // namespace

std::string PathEscape(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    if (IsPathChar(c)) {
      out += static_cast<char>(c);
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

std::string QueryEscape(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      AppendEscaped(out, c);
    }
  }
  return out;
}

Result<std::string> QueryUnescape(std::string_view text) { return Unescape(text, true); }

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [name, list] : values) {
    std::string key = QueryEscape(name);
    for (const std::string& value : list) {
      // A separator goes before every pair but the first. `out` cannot be empty after a pair,
      // because even an empty name and value leave "=".
      if (!out.empty()) out += '&';
      out += key;
      out += '=';
      out += QueryEscape(value);
    }
  }
  return out;
}

Values ParseQuery(std::string_view query) {
  Values values;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // A pair holding ";" is dropped whole, not split there; empty pairs, as in "a=1&&b=2", are
    // passed over.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    Result<std::string> key = QueryUnescape(pair.substr(0, eq));
    // "a" and "a=" both give an empty value.
    Result<std::string> value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!key.ok() || !value.ok()) continue;
    values[*key].push_back(*value);
  }
  return values;
}

std::string URL::EscapedPath() const {
  if (!raw_path.empty()) {
    Result<std::string> decoded = Unescape(raw_path, false);
    // A caller may change `path` and leave `raw_path` alone: with "/a%2Fb" still stored and `path`
    // set to "/c", the decoded "/a/b" differs and the stale form is ignored.
    if (decoded.ok() && *decoded == path) {
      // Escaping what a path may not hold leaves every escape of `raw_path` as written.
      std::string out;
      for (unsigned char c : raw_path) {
        if (IsEncodedPathChar(c)) {
          out += static_cast<char>(c);
        } else {
          AppendEscaped(out, c);
        }
      }
      return out;
    }
  }
  // PathEscape would turn this into "%2A".
  if (path == "*") return "*";
  return PathEscape(path);
}

std::string URL::RequestURI() const {
  std::string uri = EscapedPath();
  if (uri.empty()) uri = "/";
  if (!raw_query.empty()) uri += "?" + raw_query;
  return uri;
}

std::string URL::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  std::string escaped = EscapedPath();
  if (!host.empty() || !user.empty()) {
    out += "//";
    if (!user.empty()) out += user + "@";
    out += host;
    // Without the slash, host "h" and path "x" would run together as the host "hx".
    if (!escaped.empty() && escaped[0] != '/') out += '/';
  } else if (escaped.compare(0, 2, "//") == 0) {
    out += "/.";
  } else if (scheme.empty()) {
    size_t colon = escaped.find(':');
    // find gives npos when there is no slash, which is larger than any position, so "a:b" is
    // caught as well as "a:b/c". In "a/b:c" the slash comes first and nothing is added.
    if (colon != std::string::npos && colon < escaped.find('/')) out += "./";
  }
  out += escaped;
  if (!raw_query.empty()) out += "?" + raw_query;
  if (!fragment.empty()) out += "#" + PathEscape(fragment);
  return out;
}

std::string URL::Redacted() const {
  if (user.find(':') == std::string::npos) return String();
  URL shown = *this;
  shown.user = RedactedUserInfo(user);
  return shown.String();
}

std::string RedactURLText(std::string_view text) {
  size_t authority = text.find("//");
  // The "//" must hold the first slash of the text. In "h/a//u:p@x" the first slash is at 1 and
  // the "//" at 3, so it belongs to a path and the text stays as it is.
  if (authority == std::string_view::npos || authority != text.find('/')) return std::string(text);
  authority += 2;
  size_t end = text.find_first_of("/?#", authority);
  if (end == std::string_view::npos) end = text.size();
  // The last "@" ends the user information, as in ParseURL, so a password containing "@" is masked
  // whole.
  size_t at = text.substr(authority, end - authority).rfind('@');
  if (at == std::string_view::npos) return std::string(text);
  return std::string(text.substr(0, authority)) + RedactedUserInfo(text.substr(authority, at)) +
         std::string(text.substr(authority + at));
}

Result<URL> ParseURL(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return ParseError(text, "net/url: invalid control character in URL");
  }
  URL url;
  std::string_view rest = text;
  // The fragment goes first, so that a "?", ":" or "/" inside it is not taken for a delimiter of
  // the URL.
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) {
    Result<std::string> fragment = Unescape(rest.substr(hash + 1), false);
    if (!fragment.ok()) return ParseError(text, fragment.error().message());
    url.fragment = *fragment;
    rest = rest.substr(0, hash);
  }
  // Scheme: a letter, then letters, digits, "+", "-", ".", up to ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter) continue;
    if (other && i > 0) continue;
    if (c == ':') {
      if (i == 0) return ParseError(text, "missing protocol scheme");
      url.scheme = AsciiLower(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  if (size_t q = rest.find('?'); q != std::string_view::npos) {
    url.raw_query = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
      url.user = std::string(authority.substr(0, at));
      authority = authority.substr(at + 1);
    }
    // A port after the last ":" (outside an IPv6 literal) must be digits.
    size_t colon = authority.rfind(':');
    size_t bracket = authority.rfind(']');
    // In "[::1]" the last colon is at 2, before the bracket at 4, so there is no port; in
    // "[::1]:80" the colon at 5 starts one. An empty port, as in "h:", passes.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      std::string_view port = authority.substr(colon + 1);
      for (char c : port) {
        if (c < '0' || c > '9') {
          return ParseError(text, Format("invalid port %q after host", authority.substr(colon)));
        }
      }
    }
    url.host = std::string(authority);
  } else if (url.scheme.empty()) {
    size_t colon = rest.find(':');
    // A text like "1a:b" arrives here, since a scheme cannot begin with a digit. It is refused
    // because the part before the colon would look like a scheme.
    if (colon != std::string_view::npos && colon < rest.find('/')) {
      return ParseError(text, "first path segment in URL cannot contain colon");
    }
  }
  // Decoding comes after all the splitting, so an escaped "/" or "?" ends up as path data and
  // never acts as a delimiter.
  Result<std::string> path = Unescape(rest, false);
  if (!path.ok()) return ParseError(text, path.error().message());
  url.path = *path;
  url.raw_path = std::string(rest);
  return url;
}

Result<URL> ParseServerURL(std::string_view text) {
  Result<URL> url = ParseURL(text);
  if (url.ok() && url->host.empty()) return ParseError(text, "no host in URL");
  return url;
}

}  // namespace vaultry::http
