#include "core/unmarshal_v2.h"

#include "base/format.h"

namespace vaultry::core {

// No input at all is "nil", while a JSON null node is "null". Objects and arrays get the raw kind
// names, so a list given for an object reads "expected 'rawInput' to be a map[string]RawJSON but
// was []RawJSON".
std::string RawInput::KindName() const {
  if (value_ == nullptr) return "nil";
  if (value_->is_object()) return kRawObjectKind;
  if (value_->is_array()) return kRawListKind;
  return unmarshal_internal::JsonKind(*value_);
}

namespace unmarshal_internal {

// The leading space belongs to the insert because `Report` puts none before it; the text is then
// spaced correctly with or without a name.
std::string propInsert(std::string_view property_name) {
  return property_name.empty() ? "" : Format(" property '%s' as", property_name);
}

Error Report(std::string_view property_name, const std::string& type_name,
             const std::string& cause) {
  return Error(Format("error unmarshalling%s %s: %s", propInsert(property_name), type_name, cause),
               ErrorKind::kDecode);
}

std::string JsonKind(const JsonNode& value) {
  switch (value.type()) {
    case JsonType::kNull:
      return "null";
    case JsonType::kObject:
      return "object";
    case JsonType::kArray:
      return "array";
    case JsonType::kString:
      return "string";
    case JsonType::kFalse:
    case JsonType::kTrue:
      return "bool";
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
      return "number";
  }
  // Reached only for a type value that has no case above.
  return "unknown";
}

Result<const RawObject*> getUnmarshalInputSource(const RawInput& input,
                                                 std::string_view property_name) {
  // This check comes first because the lookup below needs an object; `object()` is null for absent
  // input as well as for a wrong kind.
  if (input.object() == nullptr) {
    return Error(
        Format("expected 'rawInput' to be a %s but was %s", kRawObjectKind, input.KindName()));
  }
  if (property_name.empty()) return input.object();
  const JsonNode* entry = input.object()->Find(property_name);
  // A null pointer in an ok result means "nothing to decode", which callers must test before
  // dereferencing; it is not a failure.
  if (entry == nullptr || entry->is_null()) return static_cast<const RawObject*>(nullptr);
  return AsRawObject(*entry);
}

// The result is the address of `value` itself, so it is valid only as long as the caller's
// document.
Result<const JsonNode*> AsRawList(const JsonNode& value) {
  if (!value.is_array()) {
    return Error(Format("cannot decode JSON %s as %s", JsonKind(value), kRawListKind));
  }
  return &value;
}

// Failures come back already wrapped by `Report`, unlike those of `getUnmarshalInputSource`, so
// callers return them unchanged; wrapping again would repeat the prefix.
Result<const JsonNode*> ListMember(const RawInput& input, std::string_view property_name,
                                   const std::string& type_name) {
  if (input.object() == nullptr) {
    return Report(property_name, type_name,
                  "expected 'rawInput' to be a " + std::string(kRawListMapKind) + " but was " +
                      input.KindName());
  }
  const JsonNode* entry = input.object()->Find(property_name);
  if (entry == nullptr || entry->is_null()) return static_cast<const JsonNode*>(nullptr);
  Result<const JsonNode*> list = AsRawList(*entry);
  if (!list.ok()) return Report(property_name, type_name, list.error().message());
  return list;
}

Result<const RawObject*> AsRawObject(const JsonNode& value) {
  if (!value.is_object()) {
    return Error(Format("cannot decode JSON %s as %s", JsonKind(value), kRawObjectKind));
  }
  return &value;
}

}  // namespace unmarshal_internal

namespace {

using unmarshal_internal::JsonKind;

// Each returns the cause of a failure, or "" after storing the value.
std::string DecodeScalar(const JsonNode& raw, std::string& out) {
  if (!raw.is_string()) return Format("cannot decode JSON %s as string", JsonKind(raw));
  out = raw.string();
  return "";
}

// A number read as a double is refused even when its value is whole: 3.0 fails with "cannot decode
// JSON number 3.0 as int64" and is not rounded or cut.
std::string DecodeScalar(const JsonNode& raw, int64_t& out) {
  switch (raw.type()) {
    case JsonType::kInteger:
      out = raw.integer();
      return "";
    case JsonType::kUnsigned:  // only numbers above the largest int64 are read as unsigned
      return Format("JSON number %d overflows int64", raw.unsigned_integer());
    case JsonType::kDouble:
      // Shown as the JSON library writes a double ("3.0", "1e+300").
      return Format("cannot decode JSON number %s as int64", Json(raw.number()).dump());
    default:
      return Format("cannot decode JSON %s as int64", JsonKind(raw));
  }
}

std::string DecodeScalar(const JsonNode& raw, double& out) {
  if (!raw.is_number()) return Format("cannot decode JSON %s as float64", JsonKind(raw));
  out = raw.number();
  return "";
}

std::string DecodeScalar(const JsonNode& raw, bool& out) {
  if (!raw.is_boolean()) return Format("cannot decode JSON %s as bool", JsonKind(raw));
  out = raw.boolean();
  return "";
}

std::string DecodeScalar(const JsonNode& raw, std::vector<std::string>& out) {
  if (!raw.is_array()) return Format("cannot decode JSON %s as []string", JsonKind(raw));
  out.clear();
  out.reserve(raw.size());
  for (const JsonNode& item : raw.children()) {
    // A null item becomes empty text instead of being skipped, so later items keep their
    // positions: ["a", null, "b"] gives three entries.
    if (item.is_null()) {
      out.emplace_back();
      continue;
    }
    // Items stored before the wrong one stay in `out`; `DecodePrimitive` passes a local value, so
    // they never reach the field.
    if (!item.is_string()) return Format("cannot decode JSON %s as string", JsonKind(item));
    out.emplace_back(item.string());
  }
  return "";
}

std::string DecodeScalar(const JsonNode& raw, std::map<std::string, std::string>& out) {
  if (!raw.is_object()) {
    return Format("cannot decode JSON %s as map[string]string", JsonKind(raw));
  }
  out.clear();
  for (const JsonNode& item : raw.children()) {
    if (item.is_null()) {
      out[std::string(item.key())] = "";
      continue;
    }
    if (!item.is_string()) return Format("cannot decode JSON %s as string", JsonKind(item));
    // Assignment by key means that a repeated key would keep its last value.
    out[std::string(item.key())] = item.string();
  }
  return "";
}

std::string DecodeScalar(const JsonNode& raw, DateTime& out) {
  if (!raw.is_string()) return Format("cannot decode JSON %s as date-time", JsonKind(raw));
  Result<DateTime> parsed = ParseDateTime(raw.string());
  if (!parsed.ok()) return parsed.error().message();
  out = *parsed;
  return "";
}

// Accepts every kind of value, but a member that is null never gets here: `DecodePrimitive` has
// already made the field absent.
std::string DecodeScalar(const JsonNode& raw, Json& out) {
  out = ToJson(raw);
  return "";
}

template <typename T>
Error DecodePrimitive(const RawObject& m, std::string_view property_name, std::optional<T>& field) {
  if (property_name.empty()) return Error("the 'propertyName' parameter is required");
  const JsonNode* entry = m.Find(property_name);
  if (entry == nullptr) return Error();
  if (entry->is_null()) {
    field.reset();
    return Error();
  }
  T value{};
  std::string cause = DecodeScalar(*entry, value);
  if (!cause.empty()) {
    return Error(Format("error unmarshalling property '%s': %s", property_name, cause),
                 ErrorKind::kDecode);
  }
  field = std::move(value);
  return Error();
}

}  // namespace

// These overloads fix the set of supported fields: an optional of another type, such as a 32-bit
// integer, binds to none of them and does not compile.
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<std::string>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<int64_t>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<double>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<bool>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<std::vector<std::string>>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<std::map<std::string, std::string>>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<DateTime>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<Json>& field) {
  return DecodePrimitive(m, property_name, field);
}

}  // namespace vaultry::core
