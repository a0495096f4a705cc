#include "core/unmarshal_v2.h"

#include <cmath>
#include <limits>

#include "base/format.h"

namespace vaultry::core {

RawInput::RawInput(Json& value) {
  if (value.is_object()) {
    object_ = &value.get_ref<RawObject&>();
  } else if (value.is_array()) {
    list_ = &value.get_ref<RawList&>();
  } else {
    other_ = &value;
  }
}

std::string RawInput::KindName() const {
  if (object_ != nullptr) return kRawObjectKind;
  if (list_ != nullptr) return kRawListKind;
  if (other_ != nullptr) return unmarshal_internal::JsonKind(*other_);
  return "nil";
}

namespace unmarshal_internal {

std::string propInsert(const std::string& property_name) {
  return property_name.empty() ? "" : Format(" property '%s' as", property_name);
}

Error Report(const std::string& property_name, const std::string& type_name,
             const std::string& cause) {
  return Error(Format("error unmarshalling%s %s: %s", propInsert(property_name), type_name, cause),
               "decode");
}

std::string JsonKind(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "object";
    case Json::value_t::array:
      return "array";
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number";
    default:
      return "unknown";
  }
}

Result<RawObject*> getUnmarshalInputSource(const RawInput& input,
                                           const std::string& property_name) {
  if (input.object() == nullptr) {
    return Error(
        Format("expected 'rawInput' to be a %s but was %s", kRawObjectKind, input.KindName()));
  }
  if (property_name.empty()) return input.object();
  auto entry = input.object()->find(property_name);
  if (entry == input.object()->end() || isJsonNull(entry->second)) {
    return static_cast<RawObject*>(nullptr);
  }
  return AsRawObject(entry->second);
}

Result<RawList*> AsRawList(Json& value) {
  if (!value.is_array()) {
    return Error(Format("cannot decode JSON %s as %s", JsonKind(value), kRawListKind));
  }
  return &value.get_ref<RawList&>();
}

Result<RawObject*> AsRawObject(Json& value) {
  if (!value.is_object()) {
    return Error(Format("cannot decode JSON %s as %s", JsonKind(value), kRawObjectKind));
  }
  return &value.get_ref<RawObject&>();
}

}  // namespace unmarshal_internal

namespace {

using unmarshal_internal::JsonKind;

// Each returns the cause of a failure, or "" after storing the value.
std::string DecodeScalar(const Json& raw, std::string& out) {
  if (!raw.is_string()) return Format("cannot decode JSON %s as string", JsonKind(raw));
  out = raw.get<std::string>();
  return "";
}

std::string DecodeScalar(const Json& raw, int64_t& out) {
  // Unsigned first: nlohmann counts unsigned numbers as integers too.
  if (raw.is_number_unsigned()) {
    const uint64_t u = raw.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(u);
      return "";
    }
    return Format("JSON number %s overflows int64", raw.dump());
  }
  if (raw.is_number_integer()) {
    out = raw.get<int64_t>();
    return "";
  }
  if (raw.is_number_float()) return Format("cannot decode JSON number %s as int64", raw.dump());
  return Format("cannot decode JSON %s as int64", JsonKind(raw));
}

std::string DecodeScalar(const Json& raw, double& out) {
  if (!raw.is_number()) return Format("cannot decode JSON %s as float64", JsonKind(raw));
  out = raw.get<double>();
  return "";
}

std::string DecodeScalar(const Json& raw, bool& out) {
  if (!raw.is_boolean()) return Format("cannot decode JSON %s as bool", JsonKind(raw));
  out = raw.get<bool>();
  return "";
}

std::string DecodeScalar(const Json& raw, std::vector<std::string>& out) {
  if (!raw.is_array()) return Format("cannot decode JSON %s as []string", JsonKind(raw));
  out.clear();
  for (const Json& item : raw) {
    if (item.is_null()) {
      out.emplace_back();
      continue;
    }
    if (!item.is_string()) return Format("cannot decode JSON %s as string", JsonKind(item));
    out.push_back(item.get<std::string>());
  }
  return "";
}

std::string DecodeScalar(const Json& raw, std::map<std::string, std::string>& out) {
  if (!raw.is_object()) {
    return Format("cannot decode JSON %s as map[string]string", JsonKind(raw));
  }
  out.clear();
  for (const auto& [key, item] : raw.items()) {
    if (item.is_null()) {
      out[key] = "";
      continue;
    }
    if (!item.is_string()) return Format("cannot decode JSON %s as string", JsonKind(item));
    out[key] = item.get<std::string>();
  }
  return "";
}

std::string DecodeScalar(const Json& raw, DateTime& out) {
  if (!raw.is_string()) return Format("cannot decode JSON %s as date-time", JsonKind(raw));
  Result<DateTime> parsed = ParseDateTime(raw.get_ref<const std::string&>());
  if (!parsed.ok()) return parsed.error().message();
  out = *parsed;
  return "";
}

std::string DecodeScalar(const Json& raw, Json& out) {
  out = raw;
  return "";
}

template <typename T>
Error DecodePrimitive(const RawObject& m, const std::string& property_name,
                      std::optional<T>& field) {
  if (property_name.empty()) return Error("the 'propertyName' parameter is required");
  auto entry = m.find(property_name);
  if (entry == m.end()) return Error();
  if (entry->second.is_null()) {
    field.reset();
    return Error();
  }
  T value{};
  std::string cause = DecodeScalar(entry->second, value);
  if (!cause.empty()) {
    return Error(Format("error unmarshalling property '%s': %s", property_name, cause), "decode");
  }
  field = std::move(value);
  return Error();
}

}  // namespace

Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<std::string>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<int64_t>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<double>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<bool>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<std::vector<std::string>>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<std::map<std::string, std::string>>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<DateTime>& field) {
  return DecodePrimitive(m, property_name, field);
}
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<Json>& field) {
  return DecodePrimitive(m, property_name, field);
}

}  // namespace vaultry::core
