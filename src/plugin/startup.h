// The process start-up sequence: the process-wide objects that everything after it
// relies on, created once, in this order, before Init.
#pragma once

#include <optional>

#include "host/cv_config.h"

namespace vaultry::plugin {

// 1. the terminal's output streams and the colour decision, from the environment;
// 2. the host-SDK catalogue in English (SdkT), then the plug-in's translate function (T)
//    from the host configuration's locale or, when it sets none, the system's;
// 3. the texts of the command layer that are translated once (the force option's
//    description).
void StartUp();

// The host record that StartUp read for the locale, when it read it without error; the
// plug-in context starts from it instead of reading the host file a second time. Nothing
// when StartUp has not run.
std::optional<host::CVConfigData> HostRecordReadAtStart();

}  // namespace vaultry::plugin
