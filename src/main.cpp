// The plug-in executable that the host `tarvex` starts: once with "SendMetadata" to learn
// the plug-in's commands, then once per user command.
#include <string>
#include <vector>

#include "base/exit.h"
#include "plugin/plugin.h"
#include "plugin/startup.h"

int main(int argc, char** argv) {
  vaultry::plugin::StartUp();
  vaultry::plugin::Init();
  vaultry::plugin::VaultryPlugin plugin;
  vaultry::plugin::StartWithArgs(plugin, std::vector<std::string>(argv + 1, argv + argc));
  vaultry::Exit(0);
}
