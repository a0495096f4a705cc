// Reading typed record fields from JSON objects the way the host's own files are read:
// a missing key or a JSON null keeps the field's current value, a value of another kind
// is an error, and reading stops at the first error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

}  // namespace vaultry::host
