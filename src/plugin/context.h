// The plug-in's view of the host session. The full context (session tokens, region,
// trace and certificate settings, token renewal) belongs to the host layer; the plug-in
// reaches it only through this interface, so the entry and the utilities work before and
// after it exists.
#pragma once

#include <string>

namespace vaultry::plugin {

class PluginContext {
 public:
  virtual ~PluginContext() = default;

  // The host's configured locale ("fr_FR"); empty when none is configured.
  virtual std::string Locale() = 0;
};

// The context used while the host configuration is not read: no session, no locale.
class EmptyPluginContext : public PluginContext {
 public:
  std::string Locale() override { return ""; }
};

}  // namespace vaultry::plugin
