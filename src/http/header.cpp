/*
 * Checks header names and values, and reads and changes header maps by canonical name. The lookup
 * and change helpers all go through CanonicalHeaderKey, so an entry stored under "x-a" is neither
 * found nor changed by them, not even when asked for as "x-a".
 */
#include "http/header.h"

#include "base/ascii.h"
#include "base/format.h"

namespace vaultry::http {
namespace {

bool IsTokenChar(unsigned char c) {
  if (c >= 0x80 || c <= ' ' || c == 0x7f) return false;
  switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
    case '{':
    case '}':
      return false;
    default:
      return true;
  }
}

}  // namespace

bool IsHTTPToken(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

Error CheckHeader(const Header& header) {
  for (const auto& [name, values] : header) {
    if (!IsHTTPToken(name)) return Error(Format("invalid header name %q", name));
    for (const std::string& value : values) {
      // The length 3 is given because a view made from the bare literal would end at the NUL and
      // leave that character out of the search.
      if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        return Error(Format("invalid value of header %q: CR, LF and NUL are not allowed", name));
      }
    }
  }
  return Error();
}

std::string CanonicalHeaderKey(std::string_view name) {
  if (!IsHTTPToken(name)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    c = upper ? AsciiUpper(c) : AsciiLower(c);
    // A hyphen raises the letter after it, so "x-API-key" becomes "X-Api-Key".
    upper = c == '-';
  }
  return out;
}

std::string HeaderGet(const Header& header, std::string_view name) {
  const std::vector<std::string>& values = HeaderValues(header, name);
  return values.empty() ? std::string() : values.front();
}

const std::vector<std::string>& HeaderValues(const Header& header, std::string_view name) {
  // Never freed, so a reference to the empty list stays valid even while static objects are
  // destroyed at exit. A reference to a found entry, by contrast, lasts only as long as that entry
  // stays in the map.
  static const std::vector<std::string>* const kNone = new std::vector<std::string>();
  auto it = header.find(CanonicalHeaderKey(name));
  return it == header.end() ? *kNone : it->second;
}

void HeaderSet(Header& header, std::string_view name, std::string value) {
  header[CanonicalHeaderKey(name)] = {std::move(value)};
}

void HeaderAdd(Header& header, std::string_view name, std::string value) {
  header[CanonicalHeaderKey(name)].push_back(std::move(value));
}

void HeaderDel(Header& header, std::string_view name) { header.erase(CanonicalHeaderKey(name)); }

}  // namespace vaultry::http
