// Environment variables of the host session.
//
// An `Env` names one host setting by an ordered list of variables, newer name first. The
// environment itself is a collaborator (`Environment`) so that tests and tools can hand in
// their own; ProcessEnvironment reads and writes the real one.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/error.h"

namespace vaultry::host {

class Environment {
 public:
  virtual ~Environment() = default;
  // The value, or "" when the variable is unset.
  virtual std::string Get(const std::string& name) const = 0;
  virtual Error Set(const std::string& name, const std::string& value) = 0;
};

// The process environment. Not safe to Set while another thread reads the environment.
class ProcessEnvironment : public Environment {
 public:
  std::string Get(const std::string& name) const override;
  Error Set(const std::string& name, const std::string& value) override;
};

// An environment held in a map, for tests.
class MapEnvironment : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  std::string Get(const std::string& name) const override;
  Error Set(const std::string& name, const std::string& value) override;

 private:
  std::map<std::string, std::string> vars_;
};

struct Env {
  std::vector<std::string> names;  // newer name first

  // The value of the first variable that is set to a non-empty text, else "".
  std::string Get(const Environment& env) const;
  // Sets every variable, in order; the first error met is returned.
  Error Set(Environment& env, const std::string& value) const;
};

Env TraceEnv();            // TARVEX_TRACE, CORVELLE_TRACE
Env ColorEnv();            // TARVEX_COLOR, CORVELLE_COLOR
Env HomeEnv();             // TARVEX_HOME, CORVELLE_HOME
Env ConfigHomeEnv();       // TARVEX_CONFIG_HOME
Env CLINameEnv();          // TARVEX_CLI, CORVELLE_CLI
Env PluginNamespaceEnv();  // TARVEX_PLUGIN_NAMESPACE, CORVELLE_PLUGIN_NAMESPACE

}  // namespace vaultry::host
