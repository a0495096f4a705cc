// Runs the built vaultry binary the way the host starts it: a controlled environment
// with an empty host configuration directory, English unless a test says otherwise, and
// no colour decision from outside (the streams are pipes, so colour is off).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "subprocess.h"

namespace vaultry::e2e {

// The command line a test ran, as a reader of its failure message would type it.
inline std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "vaultry";
  for (const auto& arg : args) line += " " + arg;
  return line;
}

class VaultryRun {
 public:
  ProcessResult operator()(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& extra_env = {},
                           const std::string& input = "") const {
    std::map<std::string, std::string> env = {
        {"HOME", home_.path()},
        {"TARVEX_CONFIG_HOME", config_.path()},
        {"LANG", "en_US.UTF-8"},
    };
    for (const auto& [k, v] : extra_env) env[k] = v;
    return RunProcess(VAULTRY_BIN, args, env, input);
  }

  const std::string& config_home() const { return config_.path(); }

 private:
  TempDir home_;
  TempDir config_;
};

}  // namespace vaultry::e2e
