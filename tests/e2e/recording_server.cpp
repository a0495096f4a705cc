/*
 * Answers HTTP requests on a loopback port through one handler that stores a copy of the request
 * and replies with the current canned answer. The constructor binds first, then starts the accept
 * loop on its own thread and waits, for up to ten seconds, until it runs; the destructor stops
 * that loop before joining the thread. Handlers run on the server's threads, so the answer and the
 * stored requests are read and changed under one mutex.
 */
#include "recording_server.h"

#include <strings.h>

#include <chrono>

namespace vaultry::e2e {

std::vector<std::string> RecordedRequest::HeaderValues(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) values.push_back(value);
  }
  return values;
}

RecordingServer::RecordingServer() {
  // Every method the clients under test use; the pattern takes any target.
  const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    Record(request, response);
  };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Put(".*", handler);
  server_.Patch(".*", handler);
  server_.Delete(".*", handler);

  port_ = server_.bind_to_any_port("127.0.0.1");
  // Without a port no thread is started, which is why the destructor asks whether there is one to
  // join.
  if (port_ < 0) return;
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_.is_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

RecordingServer::~RecordingServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string RecordingServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void RecordingServer::Reset(CannedAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answer_ = std::move(answer);
  requests_.clear();
}

std::vector<RecordedRequest> RecordingServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void RecordingServer::Record(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded{request.method, request.target, {}, request.body};
  for (const auto& [name, value] : request.headers) {
    // The library adds the peer's address to the headers; it was never sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    recorded.headers.emplace_back(name, value);
  }
  // One lock covers storing and answering, so a Reset falls before or after both, never between
  // them.
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.push_back(std::move(recorded));
  response.status = answer_.status;
  if (!answer_.body.empty()) response.set_content(answer_.body, answer_.content_type.c_str());
}

}  // namespace vaultry::e2e
