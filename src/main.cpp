// The plug-in executable that the host `tarvex` starts: once with "SendMetadata" to learn
// the plug-in's commands, then once per user command.
#include <malloc.h>

#include <string>
#include <vector>

#include "base/exit.h"
#include "plugin/plugin.h"
#include "plugin/startup.h"

int main(int argc, char** argv) {
  // One command's answer passes through several large buffers (the body, the parsed
  // document, the models, the printed form), each freed before the next is full. Serving
  // them all from the heap and keeping freed memory lets each reuse its predecessor's
  // pages; by default each large buffer gets fresh pages from the system, and a first
  // touch of a page is what a large listing mostly waits for. The process is short-lived,
  // so holding on to freed memory costs nothing.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  vaultry::plugin::StartUp();
  vaultry::plugin::Init();
  vaultry::plugin::VaultryPlugin plugin;
  vaultry::plugin::StartWithArgs(plugin, std::vector<std::string>(argv + 1, argv + argc));
  vaultry::Exit(0);
}
