// An HTTP server on a loopback port chosen by the system that writes down every request
// it receives and answers each one with the same canned answer, for tests that check
// what a client sends and how it treats the answer.
//
// The server runs on its own threads; every public operation may be called from the
// test's thread while requests arrive.
#pragma once

#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vaultry::e2e {

// One request as it arrived.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent, still percent-encoded
  std::vector<std::pair<std::string, std::string>> headers;  // sorted by name
  std::string body;                                          // the body's bytes

  // Every value of the header `name`, compared without regard to letter case.
  std::vector<std::string> HeaderValues(const std::string& name) const;
};

// What the server answers. An empty body is sent without Content-Type.
struct CannedAnswer {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class RecordingServer {
 public:
  // Starts listening on 127.0.0.1; returns once the server accepts connections.
  RecordingServer();
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  // "http://127.0.0.1:PORT", without a final slash.
  std::string url() const;

  // Forgets the requests received so far and answers every later request with `answer`.
  void Reset(CannedAnswer answer);

  // The requests received since the last Reset, in arrival order.
  std::vector<RecordedRequest> requests() const;

 private:
  void Record(const httplib::Request& request, httplib::Response& response);

  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;        // runs the server's accept loop
  mutable std::mutex mutex_;  // guards the two members below
  CannedAnswer answer_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace vaultry::e2e
