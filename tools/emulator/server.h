// The emulator as one object: an HTTP(S) server on the configured address that serves
// the Vaultry API (service.h), the token services (tokens.h), and the control endpoints
// for tests, applies planned faults (faults.h) and writes the access log.
//
// Control endpoints, answered only to peers on the loopback network:
//   GET /_emulator/faults     the pending fault rules, {"faults":[...]}
//   POST /_emulator/faults    adds one rule (an object) or several (a list)
//   DELETE /_emulator/faults  drops all pending rules
//   POST /_emulator/reset     forgets all state and all pending rules
//
// Every request, on every path, must be for the emulator's own site (own_site.h): a Host
// header that names it, and no Origin but its own; others are refused before their body
// is read.
//
// Serving: every connection gets its own worker (workers.h), so idle keep-alive sockets,
// slow senders and delay faults never hold up anyone else; a connection idle or silent
// for a second is closed. Workers are capped; at the cap, each new connection closes the
// one that has gone longest without an answer (connections.h). Idle workers end. A request body
// counts against the 1 MiB limit as decoded (after chunking and gzip), and reading stops at the
// limit with a 413. Routing sees the target's path with repeated slashes collapsed (url.h).
//
// Access log: one line per request on the given stream, "<time> <method> <path> <status>
// <duration>ms", requests the HTTP library refuses by itself included; the path is the
// origin-form path without its query (never a user or password from an absolute-form
// target), and no header or body is logged.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "base/error.h"
#include "emulator/answers.h"
#include "emulator/faults.h"
#include "emulator/options.h"
#include "emulator/own_site.h"
#include "emulator/service.h"
#include "emulator/times.h"
#include "emulator/tokens.h"
#include "emulator/workers.h"

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}  // namespace httplib

namespace vaultry::emulator {

class Emulator {
 public:
  // Loads the data file, if any, and sets up the server (with TLS when a certificate is
  // configured). `access_log` may be null for no log; it must outlive the emulator.
  // `limits` bound the connection workers; the cap is lowered to leave room under the
  // process's limit of open descriptors.
  static Result<std::unique_ptr<Emulator>> Create(EmulatorOptions options, Clock clock,
                                                  std::ostream* access_log,
                                                  WorkerLimits limits = {});
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Opens the listening socket; returns the port (the chosen one when the options say 0).
  // Fails when another socket listens on the address: the port is never shared.
  Result<int> Bind();

  // "http://HOST:PORT" or "https://HOST:PORT" (an IPv6 host in brackets), after Bind; a
  // wildcard host ("0.0.0.0", "::") is shown as the loopback address, where it answers.
  std::string URL() const;

  // Serves until Stop is called; returns false when serving failed. Call once, after Bind.
  bool Run();

  // Makes Run return after the requests in progress; waits of delay faults end early.
  // Safe from any thread, at any time, more than once.
  void Stop();

 private:
  Emulator(EmulatorOptions options, Clock clock, std::ostream* access_log, WorkerLimits limits);

  // Serves one request and logs it; `reader` reads its body, null for methods that
  // carry none.
  void Dispatch(const httplib::Request& request, httplib::Response& response,
                const httplib::ContentReader* reader);
  void Respond(const httplib::Request& request, httplib::Response& response,
               const httplib::ContentReader* reader);
  HttpAnswer Serve(const httplib::Request& request, const std::string& path,
                   const std::string& body);
  HttpAnswer ServeApi(const httplib::Request& request, const std::string& path,
                      const std::string& body);
  HttpAnswer Control(const httplib::Request& request, const std::string& path,
                     const std::string& body);
  // The refusal of a request sent for another site (own_site.h): a Host header that
  // names another server (421), a page of another site as its Origin (403), no Host
  // header at all in HTTP/1.1, or several (400). Nothing for a request of the own site.
  std::optional<HttpAnswer> RefuseOtherSite(const httplib::Request& request) const;
  // Waits `millis` or until Stop, whichever comes first.
  void Pause(int64_t millis);
  // The access log line of an answered (or refused) request.
  void Log(const httplib::Request& request, int status, double millis);

  const EmulatorOptions options_;
  Clock clock_;
  std::ostream* access_log_;
  std::mutex log_mutex_;  // one line at a time on access_log_
  const WorkerLimits worker_limits_;
  std::unique_ptr<httplib::Server> server_;
  VaultryService service_;
  TokenService tokens_;
  FaultPlan faults_;
  int port_ = 0;
  ListenAddress listen_address_;  // set by Bind
  int listen_socket_ = -1;        // known once Bind has created it

  std::mutex run_mutex_;  // guards the three flags below
  std::condition_variable stopped_;
  bool stopping_ = false;
  bool run_started_ = false;
  bool run_finished_ = false;
};

}  // namespace vaultry::emulator
