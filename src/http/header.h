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

namespace vaultry::http {

using Header = std::map<std::string, std::vector<std::string>>;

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
