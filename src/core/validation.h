// Validation of options records and models against their per-field rules.
//
// A record describes its rules by walking its fields in order with a `FieldValidator`:
//
//   void ValidateFields(FieldValidator& v) const {
//     v.RequiredNotEmpty("SecretType", SecretType);
//     v.RequiredModel("Metadata", Metadata);
//     v.Required("Resources", Resources);
//   }
//
// and names itself with `static constexpr const char* kStructName` (or, for models,
// through `kModelName`, whose package prefix is dropped). Family interfaces declare
// `ValidateFields` virtual so validation reaches the member behind the interface.
// Validation descends into present nested records but not into list elements.
//
// The rules are "required" (the field is present; an empty list counts as present) and
// "ne" (a present text is not empty). Each failing rule gives one line
//   Key: 'Path.Field' Error:Field validation for 'Field' failed on the 'rule' tag
// Nothing here keeps state between calls.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "core/utils.h"

namespace vaultry::core {

class FieldValidator;

template <typename R>
std::string StructName() {
  if constexpr (requires { R::kStructName; }) {
    return R::kStructName;
  } else {
    std::string name = R::kModelName;
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
  }
}

// Collects the failing rules of one record and the records below it.
class FieldValidator {
 public:
  explicit FieldValidator(std::string path) : path_(std::move(path)) {}

  // "required": the field is present.
  template <typename T>
  void Required(const char* field, const std::optional<T>& value) {
    if (!value.has_value()) Fail(field, "required");
  }
  template <typename T>
  void Required(const char* field, const std::shared_ptr<T>& value) {
    if (!value) Fail(field, "required");
  }

  // "required" then "ne": the text is present and not empty.
  void RequiredNotEmpty(const char* field, const std::optional<std::string>& value) {
    if (!value.has_value()) {
      Fail(field, "required");
    } else if (value->empty()) {
      Fail(field, "ne");
    }
  }

  // "required" for a nested record, then the nested record's own rules when present.
  template <typename T>
  void RequiredModel(const char* field, const T& value) {
    Required(field, value);
    Model(field, value);
  }

  // The nested record's rules when it is present.
  template <typename T>
  void Model(const char* field, const std::shared_ptr<T>& value) {
    if (value) Descend(field, *value);
  }
  template <typename T>
  void Model(const char* field, const std::optional<T>& value) {
    if (value) Descend(field, *value);
  }

  const std::vector<std::string>& failures() const { return failures_; }

 private:
  template <typename T>
  void Descend(const char* field, const T& record) {
    FieldValidator nested(path_ + "." + field);
    record.ValidateFields(nested);
    failures_.insert(failures_.end(), nested.failures_.begin(), nested.failures_.end());
  }

  void Fail(const char* field, const char* rule);

  std::string path_;
  std::vector<std::string> failures_;
};

// The error for the collected failures of a record validated under `parameter_name`,
// or the empty error when there were none.
Error ValidationFailure(const std::string& parameter_name,
                        const std::vector<std::string>& failures);

// Validates a record by its rules. An absent record fails with the parameter name
// followed by " cannot be nil"; failing rules give "NAME failed validation:\n" and the
// lines joined by line feeds.
template <typename R>
Error ValidateStruct(const R* record, const std::string& parameter_name) {
  if (record == nullptr) return Error(parameter_name + " cannot be nil");
  FieldValidator validator(StructName<R>());
  record->ValidateFields(validator);
  return ValidationFailure(parameter_name, validator.failures());
}
template <typename R>
Error ValidateStruct(const std::shared_ptr<R>& record, const std::string& parameter_name) {
  return ValidateStruct(record.get(), parameter_name);
}
template <typename R>
requires(!std::is_pointer_v<R>) Error
    ValidateStruct(const R& record, const std::string& parameter_name) {
  return ValidateStruct(&record, parameter_name);
}

// Fails with exactly `message` when the value is absent (IsNil).
template <typename P>
Error ValidateNotNil(const P& value, const std::string& message) {
  if (IsNil(value)) return Error(message);
  return Error();
}

}  // namespace vaultry::core
