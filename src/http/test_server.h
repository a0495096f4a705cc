// Loopback HTTP(S) servers for tests (header only; never part of the library).
#pragma once

#define CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace vaultry::http::testing {

// Runs a cpp-httplib server on 127.0.0.1 at a port chosen at run time. Register the
// handlers on server() before Start().
class TestServer {
 public:
  TestServer() : server_(std::make_unique<httplib::Server>()) {}
  explicit TestServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {}
  // stop() makes the listening thread return, so that join() can finish. Both must come before
  // `server_` is destroyed, since that thread uses it. Without Start() there is no thread to join.
  ~TestServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return *server_; }

  // `tls` only picks the scheme that URL() reports; the encryption itself comes from the server
  // given to the constructor.
  void Start(bool tls = false) {
    // Binding before the thread starts means the port is known once Start() returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    tls_ = tls;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waits roughly a second at most (500 times 2 ms) for the server to run, and returns either
    // way.
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  int port() const { return port_; }
  std::string URL() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
};

// A TLS server whose certificate for 127.0.0.1 is self-signed, made fresh each run.
inline std::unique_ptr<httplib::Server> NewSelfSignedServer() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  // The field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  // Clients check an IP address against the alternative names, so the common name alone would not
  // be enough.
  X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  // The signature covers the fields set above, so signing comes after them.
  X509_sign(cert, key, EVP_sha256());
  auto server = std::make_unique<httplib::SSLServer>(cert, key);
  // The server's TLS context holds its own references, so these can be released.
  X509_free(cert);
  EVP_PKEY_free(key);
  return server;
}

}  // namespace vaultry::http::testing
