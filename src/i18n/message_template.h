// Message templates: a catalogue text in which every {{.NAME}} stands for the value
// under NAME, printed in its default form (as %v prints it). Blanks may surround the
// name inside the braces. A name that the values do not hold prints "<no value>".
// Nothing else may stand between "{{" and "}}".
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "i18n/i18n.h"

namespace vaultry::i18n {

// Fills `text`. A malformed action is an error whose text says what is wrong, starting
// with "template: ".
Result<std::string> ExecuteTemplate(std::string_view text, const Values& values);

}  // namespace vaultry::i18n
