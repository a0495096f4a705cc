/*
 * Reads a JSON option's text into a tree of the expected shape and words the failure messages,
 * leaving the decoding into models to the caller.
 */
#include "plugin/commands/option_table.h"

#include <utility>

#include "base/json_parser.h"
#include "i18n/i18n.h"

namespace vaultry::plugin {

JsonTree ParseJsonOption(Utilities& utils, const std::string& option, const std::string& text,
                         JsonType shape) {
  Result<JsonTree> document = ParseJsonTree(utils.GetJsonStringAsBytes(text));
  Error error = document.error();
  // The error is tested first because a failed parse has no root to inspect. An array given where
  // an object is expected becomes an error here.
  if (error.ok() && !document->root().is_null() && document->root().type() != shape) {
    error = Error(std::string("cannot decode a JSON ") + TypeName(document->root()) +
                  " as a JSON " + (shape == JsonType::kObject ? "object" : "array"));
  }
  // Ends the process on error, so the value below exists when taken.
  utils.HandleError(error, i18n::T("json-parsing-error", {{"FLAG_NAME", option}}));
  return std::move(document).value();
}

std::string ModelParsingMessage(const std::string& option, const char* model) {
  return i18n::T("model-parsing-error", {{"FLAG_NAME", option}, {"MODEL_NAME", model}});
}

}  // namespace vaultry::plugin
