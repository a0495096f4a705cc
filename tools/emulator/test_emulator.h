// Test fixture: an Emulator serving on a loopback port in this process, a clock the
// test moves by hand, and a small client whose answers carry the parsed JSON body.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "emulator/documents.h"
#include "emulator/options.h"
#include "emulator/server.h"
#include "emulator/workers.h"

namespace vaultry::emulator::testing {

// 2027-01-15T08:00:00.000Z
inline constexpr int64_t kStartMillis = 1800000000000;

struct Reply {
  int status = 0;  // 0: no answer (a transport error)
  httplib::Headers headers;
  std::string body;
  Json json;  // null unless the body is JSON

  // errors[0].message of an error document.
  std::string Message() const { return json["errors"][0].value("message", std::string()); }
  // The first resource of an envelope.
  const Json& Resource() const { return json.at("resources").at(0); }
};

class TestEmulator {
 public:
  explicit TestEmulator(EmulatorOptions options, WorkerLimits limits = {}) {
    options.host = "127.0.0.1";
    options.port = 0;
    auto created = Emulator::Create(
        std::move(options), [this] { return now.load(); }, &log, limits);
    if (!created.ok()) {
      ADD_FAILURE() << created.error().message();
      return;
    }
    emulator_ = std::move(created).value();
    auto port = emulator_->Bind();
    if (!port.ok()) {
      ADD_FAILURE() << port.error().message();
      return;
    }
    port_ = *port;
    thread_ = std::thread([this] { emulator_->Run(); });
  }

  ~TestEmulator() { Stop(); }

  // Stops serving (waits of delay faults end at once) and waits until it has.
  void Stop() {
    if (emulator_) emulator_->Stop();
    if (thread_.joinable()) thread_.join();
  }

  // Options with no authentication, for tests of the API itself.
  static EmulatorOptions Open() {
    EmulatorOptions options;
    options.auth = AuthModes{.none = true};
    return options;
  }

  Reply Call(const std::string& method, const std::string& path,
             std::optional<std::string> body = std::nullopt, httplib::Headers headers = {},
             const std::string& content_type = "application/json") {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(10, 0);
    for (const auto& h : default_headers) headers.insert(h);
    httplib::Result result(nullptr, httplib::Error::Unknown);
    const char* type = content_type.c_str();
    std::string data = body.value_or("");
    if (method == "GET") {
      result = client.Get(path, headers);
    } else if (method == "POST") {
      result = client.Post(path, headers, data, type);
    } else if (method == "PUT") {
      result = client.Put(path, headers, data, type);
    } else if (method == "PATCH") {
      result = client.Patch(path, headers, data, type);
    } else {
      result = client.Delete(path, headers);
    }
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.headers = result->headers;
    reply.body = result->body;
    reply.json = Json::parse(reply.body, nullptr, false);
    if (reply.json.is_discarded()) reply.json = nullptr;
    return reply;
  }

  Reply Get(const std::string& path) { return Call("GET", path); }
  Reply Post(const std::string& path, const Json& body) { return Call("POST", path, body.dump()); }
  Reply Put(const std::string& path, const Json& body) { return Call("PUT", path, body.dump()); }
  Reply Delete(const std::string& path) { return Call("DELETE", path); }

  int port() const { return port_; }

  std::atomic<int64_t> now{kStartMillis};
  std::ostringstream log;  // the access log
  httplib::Headers default_headers;

 private:
  std::unique_ptr<Emulator> emulator_;
  int port_ = 0;
  std::thread thread_;
};

// Sends `request` as raw bytes on a new connection while reading whatever comes back, and
// returns all that came back before the server closed the connection (or 10 s passed).
// The server may stop reading early; what it answered is still seen.
inline std::string RawExchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return answer;
  }
  fcntl(fd, F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, static_cast<short>(POLLIN | (sent < request.size() ? POLLOUT : 0)), 0};
    if (poll(&p, 1, 100) < 0) break;
    if (p.revents & POLLOUT) {
      ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<size_t>(n);
      if (n < 0 && errno != EAGAIN) sent = request.size();  // the server stopped reading
    }
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0 && !(n < 0 && errno == EAGAIN)) break;
      if (n > 0) answer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(fd);
  return answer;
}

// The number of threads of this process.
inline size_t ThreadCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Waits until `done` holds, at most 10 s; whether it does.
template <typename Condition>
bool Eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The status of a raw HTTP answer ("HTTP/1.1 413 ..." gives 413), 0 for none.
inline int RawStatus(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

// The body of a raw HTTP answer.
inline std::string RawBody(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? "" : answer.substr(end + 4);
}

// A request document with one resource.
inline Json Single(const char* collection_type, Json resource) {
  return Json{{"metadata", {{"collection_type", collection_type}, {"collection_total", 1}}},
              {"resources", Json::array({std::move(resource)})}};
}

}  // namespace vaultry::emulator::testing
