// Reading typed record fields from JSON objects the way the host's own files are read:
// a missing key or a JSON null keeps the field's current value, a value of another kind
// is an error, and reading stops at the first error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

#include "base/error.h"
#include "base/json.h"
#include "host/time.h"

namespace vaultry::host {

class FieldReader {
 public:
  // `object` must be a JSON object and outlive the reader; `record` names it in errors.
  FieldReader(const Json& object, std::string record)
      : object_(&object), record_(std::move(record)) {}

  FieldReader& Text(const char* key, std::string* out);
  FieldReader& Bool(const char* key, bool* out);
  FieldReader& Int(const char* key, int64_t* out);
  FieldReader& Uint(const char* key, uint64_t* out);
  // An RFC 3339 text.
  FieldReader& TimeText(const char* key, Time* out);
  // An object or array read by `read`, which is only called for a non-null value.
  FieldReader& Nested(const char* key, const std::function<Error(const Json&)>& read);

  // The reading above that fits the type of `out`; any other type is a record or list
  // read by its FromJSON.
  FieldReader& Field(const char* key, std::string* out) { return Text(key, out); }
  FieldReader& Field(const char* key, bool* out) { return Bool(key, out); }
  FieldReader& Field(const char* key, int64_t* out) { return Int(key, out); }
  FieldReader& Field(const char* key, uint64_t* out) { return Uint(key, out); }
  FieldReader& Field(const char* key, Time* out) { return TimeText(key, out); }
  template <typename T>
  FieldReader& Field(const char* key, T* out) {
    return Nested(key, [out](const Json& value) { return FromJSON(value, out); });
  }

  // The first error met, or none.
  const Error& error() const { return error_; }

 private:
  const Json* find(const char* key);
  void mismatch(const char* key, const Json& value, const char* want);

  const Json* object_;
  std::string record_;
  Error error_;
};

// The JSON form of a time text field.
inline Json TimeToJSON(const Time& t) { return FormatRFC3339(t); }

// The JSON form of a record's field, the counterpart of FieldReader::Field: texts,
// booleans and integers as they are, a time as RFC 3339 text, a record or list by its
// ToJSON.
template <typename T>
OrderedJson FieldJSON(const T& value) {
  if constexpr (std::is_same_v<T, Time>) {
    return FormatRFC3339(value);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_arithmetic_v<T>) {
    return value;
  } else {
    return ToJSON(value);
  }
}

}  // namespace vaultry::host
