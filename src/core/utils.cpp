/*
 * Implements the shared media type, list, clock and setting checks. Both media type predicates go
 * through IsMediaType, so they treat case and parameters alike. The property errors are only built
 * here; deciding when one applies is left to the caller.
 */
#include "core/utils.h"

#include <algorithm>
#include <chrono>

#include "base/ascii.h"
#include "base/format.h"

namespace vaultry::core {
namespace {

// True when `mime_type`, ignoring case, is `media_type` alone or followed by ";".
bool IsMediaType(std::string_view mime_type, std::string_view media_type) {
  // `substr` stops at the end of a shorter text, so "" simply fails to match. Past this line the
  // index below is in range: for "application/jsonx" it finds 'x' at 16, not ';'.
  if (!EqualsIgnoringAsciiCase(mime_type.substr(0, media_type.size()), media_type)) return false;
  return mime_type.size() == media_type.size() || mime_type[media_type.size()] == ';';
}

}  // namespace

bool IsJSONMimeType(std::string_view mime_type) {
  return IsMediaType(mime_type, "application/json") ||
         IsMediaType(mime_type, "application/merge-patch+json");
}

bool IsJSONPatchMimeType(std::string_view mime_type) {
  return IsMediaType(mime_type, "application/json-patch+json");
}

bool SliceContains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

int64_t GetCurrentTime() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool HasBadFirstOrLastChar(std::string_view text) {
  // `front` and `back` are undefined on an empty text.
  if (text.empty()) return false;
  return text.front() == '{' || text.front() == '"' || text.back() == '}' || text.back() == '"';
}

Error RequiredPropertyError(std::string_view name) {
  return Error(Format("The %s property is required but was not specified.", name));
}

Error InvalidPropertyError(std::string_view name) {
  return Error(Format(
      "The %s property is invalid. Please remove any surrounding {, }, or \" characters.", name));
}

}  // namespace vaultry::core
