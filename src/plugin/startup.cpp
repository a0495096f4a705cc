#include "plugin/startup.h"

#include "i18n/detection.h"
#include "i18n/plugin_locale.h"
#include "i18n/startup.h"
#include "plugin/commands/service_commands.h"
#include "terminal/color.h"
#include "terminal/streams.h"

namespace vaultry::plugin {

void StartUp() {
  terminal::InitTerminal(terminal::ProcessEnv);
  // The host configuration store is not read yet, so its locale counts as unset and the
  // system's locale decides.
  i18n::StartLocalisation(i18n::NoLocaleSource(), i18n::SystemLocaleDetector());
  InitForceDescription();
}

}  // namespace vaultry::plugin
