// Small functions the whole request core shares.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/boolean_text.h"  // ParseBool, the boolean reading of properties
#include "base/error.h"
#include "base/json.h"

namespace vaultry::core {

// IsNil: true for an absent value (empty optional, null pointer, empty function, empty
// std::any, JSON null); false for every present value, zero numbers and empty texts
// included.
inline bool IsNil(std::nullptr_t) { return true; }
template <typename T>
bool IsNil(const T* p) {
  return p == nullptr;
}
template <typename T>
bool IsNil(const std::shared_ptr<T>& p) {
  return p == nullptr;
}
template <typename T>
bool IsNil(const std::unique_ptr<T>& p) {
  return p == nullptr;
}
template <typename T>
bool IsNil(const std::optional<T>& v) {
  return !v.has_value();
}
template <typename R, typename... A>
bool IsNil(const std::function<R(A...)>& f) {
  return !f;
}
inline bool IsNil(const std::any& v) { return !v.has_value(); }
inline bool IsNil(const Json& v) { return v.is_null(); }
inline bool IsNil(const OrderedJson& v) { return v.is_null(); }
template <typename T>
bool IsNil(const T&) {
  return false;
}

// True for "application/json" and "application/merge-patch+json" in any letter case,
// alone or followed by ";" and parameters. "" is false.
bool IsJSONMimeType(std::string_view mime_type);
// The same for "application/json-patch+json".
bool IsJSONPatchMimeType(std::string_view mime_type);

// Exact, case-sensitive membership.
bool SliceContains(const std::vector<std::string>& list, std::string_view value);

// The current time in whole seconds since 1970-01-01T00:00:00Z.
int64_t GetCurrentTime();

// True when the text starts with "{" or a double quote, or ends with "}" or a double
// quote: a setting pasted with its surrounding JSON punctuation.
bool HasBadFirstOrLastChar(std::string_view text);

// "The NAME property is required but was not specified."
Error RequiredPropertyError(std::string_view name);
// "The NAME property is invalid. Please remove any surrounding {, }, or \" characters."
Error InvalidPropertyError(std::string_view name);

}  // namespace vaultry::core
