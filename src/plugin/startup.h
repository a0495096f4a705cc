// The process start-up sequence: the process-wide objects that everything after it
// relies on, created once, in this order, before Init.
#pragma once

namespace vaultry::plugin {

// 1. the terminal's output streams and the colour decision, from the environment;
// 2. the host-SDK catalogue in English (SdkT), then the plug-in's translate function (T)
//    from the host configuration's locale or, when it sets none, the system's;
// 3. the texts of the command layer that are translated once (the force option's
//    description).
void StartUp();

}  // namespace vaultry::plugin
