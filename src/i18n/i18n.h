// The two process-wide translate functions.
//   T(id, values)     plug-in messages, IDs such as "no-data-for-table";
//   SdkT(id, values)  host-SDK messages, whose IDs are the English texts ("FAILED").
// A catalogue text containing "{{" is a template whose placeholders {{.NAME}} are filled
// from `values` (each value printed in its default form, as %v prints it). A missing ID
// is returned as itself. Translating never fails and is safe from any thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "base/format.h"

namespace vaultry::i18n {

// Placeholder name -> value.
using Values = std::map<std::string, FormatArg, std::less<>>;

using TranslateFunc = std::function<std::string(std::string_view id, const Values& values)>;

std::string T(std::string_view id, const Values& values = {});
std::string SdkT(std::string_view id, const Values& values = {});

// Installs the process-wide functions (start-up and tests). Empty restores the identity.
void SetT(TranslateFunc f);
void SetSdkT(TranslateFunc f);

}  // namespace vaultry::i18n
