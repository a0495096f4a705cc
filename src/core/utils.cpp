#include "core/utils.h"

#include <algorithm>
#include <chrono>

#include "base/format.h"

namespace vaultry::core {
namespace {

// True when `mime_type`, ignoring case, is `media_type` alone or followed by ";".
bool IsMediaType(std::string_view mime_type, std::string_view media_type) {
  if (mime_type.size() < media_type.size()) return false;
  for (size_t i = 0; i < media_type.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(mime_type[i])) != media_type[i]) return false;
  }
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

std::optional<bool> ParseBool(std::string_view text) {
  if (text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" ||
      text == "True") {
    return true;
  }
  if (text == "0" || text == "f" || text == "F" || text == "FALSE" || text == "false" ||
      text == "False") {
    return false;
  }
  return std::nullopt;
}

bool HasBadFirstOrLastChar(std::string_view text) {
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
