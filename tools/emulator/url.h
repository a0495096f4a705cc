// Percent-decoding of path segments, query strings and URL-encoded form bodies.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vaultry::emulator {

// Decodes %XX escapes (a "%" not followed by two hexadecimal digits stays as it is);
// with `plus_is_space` a "+" becomes a blank, as in forms and query strings.
std::string PercentDecode(std::string_view text, bool plus_is_space);

// name=value pairs separated by "&", both sides decoded; a pair without "=" has an empty
// value. Empty pairs are skipped.
std::multimap<std::string, std::string> ParseForm(std::string_view text);

// The segments of a path ("/a/b%2Fc/" → "a", "b/c", ""), each decoded. The leading "/"
// does not start a segment.
std::vector<std::string> PathSegments(std::string_view path);

// The path of a request target as routing and the access log see it, still encoded: an
// absolute-form target ("http://user:pw@host:1/p") loses its scheme and authority, the
// query is cut off, and every run of "/" becomes one, so that a client joining a base URL
// that ends in "/" with a path that starts with one reaches the same resource.
std::string TargetPath(std::string_view target);

// The query of a request target (after the first "?"), empty when there is none.
std::string_view TargetQuery(std::string_view target);

}  // namespace vaultry::emulator
