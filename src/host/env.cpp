/*
 * Reads and writes host settings that can go by several variable names. An Env supplies the
 * ordered names and an Environment the storage, either the process or a map, so the same lookup
 * runs on both. Unset and empty are not told apart.
 */
#include "host/env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vaultry::host {

std::string ProcessEnvironment::Get(const std::string& name) const {
  // Copied into a string at once, as a later setenv may invalidate the pointer.
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

Error ProcessEnvironment::Set(const std::string& name, const std::string& value) {
  if (setenv(name.c_str(), value.c_str(), 1) != 0) {
    return Error("setenv " + name + ": " + std::strerror(errno));
  }
  return Error();
}

std::string MapEnvironment::Get(const std::string& name) const {
  auto it = vars_.find(name);
  return it == vars_.end() ? std::string() : it->second;
}

Error MapEnvironment::Set(const std::string& name, const std::string& value) {
  vars_[name] = value;
  return Error();
}

std::string Env::Get(const Environment& env) const {
  for (const auto& name : names) {
    std::string value = env.Get(name);
    // An empty value falls through: TARVEX_TRACE="" with CORVELLE_TRACE="true" gives "true".
    if (!value.empty()) return value;
  }
  return "";
}

Error Env::Set(Environment& env, const std::string& value) const {
  Error first;
  for (const auto& name : names) {
    Error err = env.Set(name, value);
    // Keeps going after a failure, so the remaining names are still set.
    if (!err.ok() && first.ok()) first = err;
  }
  return first;
}

Env TraceEnv() { return {{"TARVEX_TRACE", "CORVELLE_TRACE"}}; }
Env ColorEnv() { return {{"TARVEX_COLOR", "CORVELLE_COLOR"}}; }
Env HomeEnv() { return {{"TARVEX_HOME", "CORVELLE_HOME"}}; }
Env ConfigHomeEnv() { return {{"TARVEX_CONFIG_HOME"}}; }
Env CLINameEnv() { return {{"TARVEX_CLI", "CORVELLE_CLI"}}; }
Env PluginNamespaceEnv() { return {{"TARVEX_PLUGIN_NAMESPACE", "CORVELLE_PLUGIN_NAMESPACE"}}; }

}  // namespace vaultry::host
