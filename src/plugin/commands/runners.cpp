#include "plugin/commands/runners.h"

#include "base/format.h"
#include "i18n/i18n.h"

namespace vaultry::plugin {

void CommandRunnerBase::Run(cli::Command& command, const std::vector<std::string>& /*args*/) {
  utils->HandleError(Error(Format("the command %s is not available yet", command.Name())),
                     i18n::T("root-command-error"));
}

}  // namespace vaultry::plugin
