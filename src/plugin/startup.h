// The process start-up sequence: the process-wide objects that everything after it
// relies on, created once, in this order, before Init.
#pragma once

#include <memory>

#include "host/repository.h"

namespace vaultry::plugin {

// 1. the terminal's output streams and the colour decision, from the environment;
// 2. the host-SDK catalogue in English (SdkT), then the plug-in's translate function (T)
//    from the host configuration's locale or, when it sets none, the system's;
// 3. the texts of the command layer that are translated once (the force option's
//    description).
void StartUp();

// The host configuration store through which StartUp read the locale, for the plug-in
// context to take over (host::InitPluginContext); null when StartUp has not run. Nothing
// else uses it after StartUp.
std::shared_ptr<host::Repository> HostConfigReadAtStart();

}  // namespace vaultry::plugin
