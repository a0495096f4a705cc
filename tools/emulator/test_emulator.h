// Test fixture: an Emulator serving on a loopback port in this process, a clock the
// test moves by hand, and a small client whose answers carry the parsed JSON body.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "base/json.h"
#include "emulator/documents.h"
#include "emulator/options.h"
#include "emulator/server.h"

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
  explicit TestEmulator(EmulatorOptions options) {
    options.host = "127.0.0.1";
    options.port = 0;
    auto created = Emulator::Create(
        std::move(options), [this] { return now.load(); }, &log);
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

  ~TestEmulator() {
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

// A request document with one resource.
inline Json Single(const char* collection_type, Json resource) {
  return Json{{"metadata", {{"collection_type", collection_type}, {"collection_total", 1}}},
              {"resources", Json::array({std::move(resource)})}};
}

}  // namespace vaultry::emulator::testing
