// A bare TCP server for tests (header only; never part of the library), for answers no
// well-behaved HTTP server gives: bodies that break off, resets, silence. It needs
// nothing but the operating system, so the end-to-end tests use it too.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vaultry::http::testing {

// A bare TCP server on 127.0.0.1 for answers no well-behaved HTTP server gives: it reads
// each request's header block, writes `reply` as it stands, and then ends the
// connection as `end` says: closes it, resets it, or holds it open and says nothing
// more until the server goes.
class RawServer {
 public:
  enum End { kClose, kReset, kHold };

  RawServer(std::string reply, End end) : reply_(std::move(reply)), end_(end) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : held_) close(fd);
    close(listener_);
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() const { return connections_; }

 private:
  void Serve() {
    while (!stop_) {
      pollfd ready{listener_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      if (!reply_.empty()) (void)send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      // Long enough for the client to have read the reply before the connection ends.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (end_ == kHold) {
        held_.push_back(fd);
        continue;
      }
      if (end_ == kReset) {
        linger abort{1, 0};  // closing sends RST instead of FIN
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      close(fd);
    }
  }

  std::string reply_;
  End end_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> held_;  // connections kept open, touched by the serving thread only
  std::thread thread_;
};

}  // namespace vaultry::http::testing
