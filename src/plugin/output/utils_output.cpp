// The output settings of the utilities object, kept apart so that rendering itself does
// not depend on the rest of the plug-in.
#include "plugin/output/print_output.h"
#include "plugin/utilities.h"

namespace vaultry::plugin {

OutputSettings OutputSettingsOf(Utils& utils) {
  return OutputSettings{
      utils.UI(),
      utils.OutputFormat,
      utils.JMESQuery,
      [&utils](const Error& error, std::string_view message) { utils.HandleError(error, message); },
      nullptr,
      nullptr,
  };
}

}  // namespace vaultry::plugin
