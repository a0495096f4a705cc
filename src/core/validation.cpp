#include "core/validation.h"

#include "base/format.h"

namespace vaultry::core {

void FieldValidator::Fail(const char* field, const char* rule) {
  // With path "Outer.Inner" and field "Name", the key reads 'Outer.Inner.Name' while the second
  // quote holds only 'Name'.
  failures_.push_back(Format("Key: '%s' Error:Field validation for '%s' failed on the '%s' tag",
                             path_ + "." + field, field, rule));
}

Error ValidationFailure(const std::string& parameter_name,
                        const std::vector<std::string>& failures) {
  if (failures.empty()) return Error();
  std::string lines;
  for (const std::string& line : failures) {
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  return Error(Format("%s failed validation:\n%s", parameter_name, lines), ErrorKind::kValidation);
}

}  // namespace vaultry::core
