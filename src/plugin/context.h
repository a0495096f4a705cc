// The plug-in's view of the host session is the host layer's plug-in context; the entry
// and the utilities reach it only through this interface.
#pragma once

#include "host/plugin_context.h"

namespace vaultry::plugin {

using PluginContext = host::PluginContext;

}  // namespace vaultry::plugin
