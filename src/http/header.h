// HTTP header maps.
//
// Names are kept exactly as they were stored: the map itself never folds case, so
// "X-A" and "x-a" are two entries. The helpers below that take a name work on its
// canonical form ("content-type" -> "Content-Type"), the way answers' headers are
// stored by the transport.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vaultry::http {

using Header = std::map<std::string, std::vector<std::string>>;

// True for an HTTP token: one or more visible ASCII characters other than the
// separators ()<>@,;:\"/[]?={}. Header names and methods are tokens.
bool IsHTTPToken(std::string_view text);

// Refuses a header map that would not reach the wire as written: a name that is not a
// token, or a value holding CR, LF or NUL (a line break would end the header line and
// start another one of the value's choosing; a NUL would cut the value short). The
// error names the header but never shows its value, which may be a credential.
Error CheckHeader(const Header& header);

// The first letter and every letter after a hyphen upper case, the others lower case.
// A name holding a character that is not allowed in a header name (a blank, say) is
// returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// The first value under the canonical form of `name`, or "" when there is none.
std::string HeaderGet(const Header& header, std::string_view name);
// All values under the canonical form of `name` (empty when none).
const std::vector<std::string>& HeaderValues(const Header& header, std::string_view name);
// Replaces the values under the canonical form of `name` by the one value.
void HeaderSet(Header& header, std::string_view name, std::string value);
// Appends a value under the canonical form of `name`.
void HeaderAdd(Header& header, std::string_view name, std::string value);
void HeaderDel(Header& header, std::string_view name);

}  // namespace vaultry::http
