#include "host/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/file.h"

namespace vaultry::host {

std::string UserHomeDir(const Environment& env) {
  std::string home = env.Get("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // The call can succeed without finding an entry, so `result` is checked too. pw_dir points into
  // `buffer`; returning it as a string copies it in time.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir) {
    return result->pw_dir;
  }
  return "";
}

std::string ConfigDir(const Environment& env) {
  std::string configHome = ConfigHomeEnv().Get(env);
  if (!configHome.empty()) return configHome;
  std::string home = HomeEnv().Get(env);
  if (home.empty()) home = UserHomeDir(env);
  std::string current = JoinPath(home, ".tarvex");
  struct stat info {};
  // lstat does not follow links, so even a dangling ".tarvex" link counts as existing.
  if (lstat(current.c_str(), &info) == 0) return current;
  return JoinPath(home, ".corvelle");
}

std::string ConfigFilePath(const Environment& env) {
  return JoinPath(ConfigDir(env), "config.json");
}
std::string CFConfigDir(const Environment& env) { return JoinPath(ConfigDir(env), ".cf"); }
std::string CFConfigFilePath(const Environment& env) {
  return JoinPath(CFConfigDir(env), "config.json");
}
std::string SessionLockFilePath(const Environment& env) {
  return JoinPath(ConfigDir(env), "vaultry-session.lock");
}
std::string PluginRepoDir(const Environment& env) { return JoinPath(ConfigDir(env), "plugins"); }
std::string PluginDir(const Environment& env, const std::string& name) {
  return JoinPath(PluginRepoDir(env), name);
}

}  // namespace vaultry::host
