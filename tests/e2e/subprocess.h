// Runs a program as a child process with exactly the environment it is given, feeds
// its standard input and collects both output streams and the exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/temp_dir.h"

namespace vaultry::e2e {

struct ProcessResult {
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error, byte for byte
  int status = -1;  // exit status; 128 + signal number when killed by a signal
};

// Runs `program` with `args` (without the program name). The child sees only `env`,
// reads `input` on standard input (then end of file), and is killed after
// `timeout_seconds`. Failures to start are reported as status -1 with the cause in err.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env,
                         const std::string& input = "", int timeout_seconds = 30);

// A null-terminated array of C strings over copies of its own, as posix_spawn takes its
// argument list and environment.
class CStrings {
 public:
  explicit CStrings(std::vector<std::string> texts);
  CStrings(const CStrings&) = delete;
  CStrings& operator=(const CStrings&) = delete;

  char* const* data() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;  // into texts_, then nullptr
};

// The argument list of `program` run with `args`: the program first.
std::vector<std::string> ArgumentList(const std::string& program,
                                      const std::vector<std::string>& args);
// `env` as NAME=VALUE entries.
std::vector<std::string> EnvironmentList(const std::map<std::string, std::string>& env);

using vaultry::TempDir;

}  // namespace vaultry::e2e
