// Runs the built vaultry-emulator as a child process for the length of one test: on a
// free loopback port, with its access log captured so a test can see which requests
// reached it. The child is stopped and reaped when the object goes, also when a test
// fails half-way; should the test process itself die, the kernel stops the child too.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "subprocess.h"

namespace vaultry::e2e {

class EmulatorProcess {
 public:
  // Starts the emulator binary `program` with `flags` (for example {"--apikey", KEY})
  // and an empty environment, and waits up to ten seconds for its "listening on URL"
  // line. On failure ok() is false and error() says why.
  EmulatorProcess(const std::string& program, const std::vector<std::string>& flags);
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  bool ok() const { return !url_.empty(); }
  const std::string& error() const { return error_; }
  // The base URL, such as http://127.0.0.1:41235.
  const std::string& url() const { return url_; }
  const std::string& host() const { return host_; }
  int port() const { return port_; }

  // Every request the emulator has answered so far, oldest first, as "METHOD PATH
  // STATUS" (the path without its query). The emulator writes a request's line before it
  // sends the answer, so a client that has its answer finds the line here.
  std::vector<std::string> Requests() const;

 private:
  void Stop();

  TempDir dir_;  // holds the access log
  std::string log_path_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;  // kept open so the child never writes into a closed pipe
  std::string url_;
  std::string host_;
  int port_ = 0;
  std::string error_;
};

// A random key fit for one test run, such as an API key that the emulator accepts and
// nothing else ever will: `prefix` followed by 32 hexadecimal digits.
std::string ThrowAwayKey(const std::string& prefix);

}  // namespace vaultry::e2e
