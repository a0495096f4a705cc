/*
 * Reads fields of one JSON object through chained calls that share a single error state. Each
 * reader method asks find for the value and does nothing when it gets a null pointer, so a chain
 * needs just one check of error() at its end. Fields read before the failure keep their new
 * values.
 */
#include "host/json_fields.h"

namespace vaultry::host {

const Json* FieldReader::find(const char* key) {
  if (!error_.ok()) return nullptr;
  auto it = object_->find(key);
  if (it == object_->end() || it->is_null()) return nullptr;
  return &*it;
}

// The number 5 under "scope" in a record named "Token" gives "json: cannot unmarshal number into
// field Token.scope of type string".
void FieldReader::mismatch(const char* key, const Json& value, const char* want) {
  error_ = Error("json: cannot unmarshal " + std::string(value.type_name()) + " into field " +
                 record_ + "." + key + " of type " + want);
}

FieldReader& FieldReader::Text(const char* key, std::string* out) {
  if (const Json* v = find(key)) {
    if (v->is_string()) {
      *out = v->get<std::string>();
    } else {
      mismatch(key, *v, "string");
    }
  }
  return *this;
}

FieldReader& FieldReader::Bool(const char* key, bool* out) {
  if (const Json* v = find(key)) {
    if (v->is_boolean()) {
      *out = v->get<bool>();
    } else {
      mismatch(key, *v, "bool");
    }
  }
  return *this;
}

FieldReader& FieldReader::Int(const char* key, int64_t* out) {
  if (const Json* v = find(key)) {
    // Checked first because is_number_integer also holds for unsigned values, and
    // 9223372036854775808 would not fit int64_t.
    if (v->is_number_unsigned() && v->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      mismatch(key, *v, "int");
    } else if (v->is_number_integer()) {
      *out = v->get<int64_t>();
    } else {
      mismatch(key, *v, "int");
    }
  }
  return *this;
}

FieldReader& FieldReader::Uint(const char* key, uint64_t* out) {
  if (const Json* v = find(key)) {
    // A reader may hold a non-negative whole number as signed: it is the same number.
    if (v->is_number_unsigned()) {
      *out = v->get<uint64_t>();
    } else if (v->is_number_integer() && v->get<int64_t>() >= 0) {
      *out = static_cast<uint64_t>(v->get<int64_t>());
    } else {
      mismatch(key, *v, "uint");
    }
  }
  return *this;
}

FieldReader& FieldReader::TimeText(const char* key, Time* out) {
  if (const Json* v = find(key)) {
    if (!v->is_string()) {
      mismatch(key, *v, "time");
    } else if (auto t = ParseRFC3339(v->get<std::string>()); t.ok()) {
      *out = *t;
    } else {
      error_ = t.error();
    }
  }
  return *this;
}

FieldReader& FieldReader::Nested(const char* key, const std::function<Error(const Json&)>& read) {
  // Assigning cannot hide an earlier error, since find returns a value only while error_ is still
  // clear.
  if (const Json* v = find(key)) error_ = read(*v);
  return *this;
}

}  // namespace vaultry::host
