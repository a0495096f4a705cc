// Where the host keeps its configuration.
//
// The directory is TARVEX_CONFIG_HOME when set; else, under the home directory
// (TARVEX_HOME, CORVELLE_HOME, or the user's own), ".tarvex" when it exists and
// ".corvelle" otherwise (whether or not that exists).
#pragma once

#include <string>

#include "host/env.h"

namespace vaultry::host {

std::string ConfigDir(const Environment& env);
std::string ConfigFilePath(const Environment& env);    // ConfigDir/config.json
std::string CFConfigDir(const Environment& env);       // ConfigDir/.cf
std::string CFConfigFilePath(const Environment& env);  // ConfigDir/.cf/config.json
// ConfigDir/vaultry-session.lock (session_lock.h)
std::string SessionLockFilePath(const Environment& env);
std::string PluginRepoDir(const Environment& env);                       // ConfigDir/plugins
std::string PluginDir(const Environment& env, const std::string& name);  // plugins/<name>
// HOME, else the home directory of the current user in the password database.
std::string UserHomeDir(const Environment& env);

}  // namespace vaultry::host
