#include "emulator/fields.h"

#include "emulator/times.h"

namespace vaultry::emulator {
namespace {

bool Absent(const Json& object, const char* key) {
  return !object.contains(key) || object.at(key).is_null();
}

Error BadField(const char* key, const std::string& what) {
  return ApiFailure(400, std::string("The field '") + key + "' " + what + ".");
}

bool Blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

Error ApiFailure(int status, const std::string& message) {
  return Error(message, ErrorKind::kHttpStatus, status);
}

int FailureStatus(const Error& error) {
  const int* status = error.kind() == ErrorKind::kHttpStatus ? error.payload_as<int>() : nullptr;
  return status ? *status : 500;
}

Result<Json> BodyObject(const std::optional<Json>& body) {
  if (!body) return Json::object();
  if (!body->is_object()) return ApiFailure(400, "The request body must be a JSON object.");
  return *body;
}

Result<Json> SingleResource(const std::optional<Json>& body, const std::string& collection_type) {
  if (!body) return ApiFailure(400, "The request body is missing.");
  if (!body->is_object()) return ApiFailure(400, "The request body must be a JSON object.");
  if (Absent(*body, "metadata") || !body->at("metadata").is_object()) {
    return BadField("metadata", "is required and must be an object");
  }
  const Json& metadata = body->at("metadata");
  if (Absent(metadata, "collection_type") || metadata.at("collection_type") != collection_type) {
    return BadField("metadata.collection_type", "must be '" + collection_type + "'");
  }
  if (Absent(metadata, "collection_total") ||
      !metadata.at("collection_total").is_number_integer()) {
    return BadField("metadata.collection_total", "is required and must be an integer");
  }
  if (Absent(*body, "resources") || !body->at("resources").is_array()) {
    return BadField("resources", "is required and must be a list");
  }
  const Json& resources = body->at("resources");
  if (metadata.at("collection_total").get<int64_t>() != static_cast<int64_t>(resources.size())) {
    return BadField("metadata.collection_total", "must equal the number of resources");
  }
  if (resources.size() != 1) return BadField("resources", "must hold exactly one resource");
  if (!resources[0].is_object()) return BadField("resources", "must hold an object");
  return resources[0];
}

Result<std::optional<std::string>> OptionalText(const Json& object, const char* key,
                                                size_t max_length) {
  if (Absent(object, key)) return std::optional<std::string>();
  if (!object.at(key).is_string()) return BadField(key, "must be a string");
  std::string text = object.at(key).get<std::string>();
  if (text.size() > max_length) {
    return BadField(key, "must not be longer than " + std::to_string(max_length) + " characters");
  }
  return std::optional<std::string>(std::move(text));
}

Result<std::string> RequiredText(const Json& object, const char* key, size_t max_length) {
  Result<std::optional<std::string>> text = OptionalText(object, key, max_length);
  if (!text.ok()) return text.error();
  if (!*text || Blank(**text)) return BadField(key, "is required and must not be empty");
  return **text;
}

Result<std::optional<std::vector<std::string>>> OptionalTextList(const Json& object,
                                                                 const char* key) {
  using List = std::optional<std::vector<std::string>>;
  if (Absent(object, key)) return List();
  const Json& value = object.at(key);
  if (!value.is_array()) return BadField(key, "must be a list of strings");
  std::vector<std::string> items;
  for (const auto& item : value) {
    if (!item.is_string() || item.get<std::string>().empty()) {
      return BadField(key, "must be a list of non-empty strings");
    }
    items.push_back(item.get<std::string>());
  }
  return List(std::move(items));
}

Result<std::optional<bool>> OptionalBool(const Json& object, const char* key) {
  if (Absent(object, key)) return std::optional<bool>();
  if (!object.at(key).is_boolean()) return BadField(key, "must be true or false");
  return std::optional<bool>(object.at(key).get<bool>());
}

Result<std::optional<int64_t>> OptionalTimestamp(const Json& object, const char* key) {
  if (Absent(object, key)) return std::optional<int64_t>();
  const Json& value = object.at(key);
  std::optional<int64_t> millis;
  if (value.is_string()) millis = ParseTimestamp(value.get<std::string>());
  if (!millis) return BadField(key, "must be an RFC 3339 date-time");
  return millis;
}

}  // namespace vaultry::emulator
