// The HTTP client: a small interface over libcurl, so that nothing above this layer
// sees curl.
//
// libcurl is loaded with dlopen on the first request (it pulls in dozens of shared
// libraries that a process which sends nothing should not pay for). When it cannot be
// loaded the request fails with an error that names libcurl.
//
// Transports and clients may be shared between threads; each request is sent on the
// calling thread.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/request.h"

namespace vaultry::http {

struct LibCurl;

// The most redirects one request follows; the one after fails with "stopped after 10
// redirects".
inline constexpr long kMaxRedirects = 10;

// The largest answer body a transport accepts; a larger one fails the request.
inline constexpr size_t kMaxResponseBody = size_t{256} << 20;

// Every wait on the network is bounded, but a transfer that keeps flowing is never cut:
// setting up a connection (TCP, a proxy's tunnel and the TLS handshake) may take
// kConnectTimeout, and once connected, an attempt ends when no byte has moved either way
// for kStallLimit. There is no overall limit on a request unless its client sets one.
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::chrono::seconds kStallLimit{60};

// Certificate authorities to verify servers with, each in place of the system's own:
// a PEM bundle and a directory of certificates under their hashed names (as `openssl
// rehash` makes it). Empty means the system's.
struct TrustedAuthorities {
  std::string bundle_file;
  std::string directory;
};

// The OpenSSL conventions that curl and most TLS programs follow: SSL_CERT_FILE names
// the bundle and SSL_CERT_DIR the directory; CURL_CA_BUNDLE, when set, names the bundle
// instead and leaves both of those aside, as curl does. An empty variable counts as
// unset.
TrustedAuthorities TrustedAuthoritiesFromEnvironment(
    const std::function<const char*(const char*)>& getenv = std::getenv);

// Sends one request and returns its answer.
class Transport {
 public:
  virtual ~Transport() = default;
  // `timeout` zero means no overall time limit. The answer's body is readable after
  // the call returns. Redirects are followed (at most kMaxRedirects); a 307 or 308 sends the body
  // again when it can be rewound (Reader::Rewind), and an Authorization header only
  // ever goes to the host it was meant for.
  //
  // A failure after the header block of the final answer arrived (the body broke off
  // or stalled) has kind ErrorKind::kBody and carries that answer as its payload
  // (std::shared_ptr<Response>): its body gives the bytes that did arrive and then
  // fails with the same error.
  virtual Result<std::shared_ptr<Response>> RoundTrip(Request& request,
                                                      std::chrono::milliseconds timeout) = 0;
};

struct TransportSettings {
  bool insecure_skip_verify = false;
  // Read from the environment when the settings are made.
  TrustedAuthorities trusted = TrustedAuthoritiesFromEnvironment();
  std::chrono::milliseconds connect_timeout = kConnectTimeout;
  std::chrono::milliseconds stall_limit = kStallLimit;
  std::chrono::seconds keep_alive{30};
  std::chrono::milliseconds expect_continue_timeout{1000};
  std::chrono::seconds idle_connection_timeout{90};
  long max_idle_connections = 100;
};

// The connection-pooling transport over libcurl: proxies from the environment (curl's
// own reading of http_proxy, HTTPS_PROXY, NO_PROXY and the like), IPv4 and IPv6, TCP
// keep-alive, kept-alive connections reused between requests. Only the headers the
// request carries are sent (curl's own Accept, Content-Type and Expect are held back).
class CurlTransport : public Transport {
 public:
  explicit CurlTransport(TransportSettings settings = {});
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<std::shared_ptr<Response>> RoundTrip(Request& request,
                                              std::chrono::milliseconds timeout) override;
  const TransportSettings& settings() const { return settings_; }

 private:
  void* TakeHandle(const LibCurl& curl);
  void ReturnHandle(const LibCurl& curl, void* handle);

  TransportSettings settings_;
  std::mutex mutex_;
  // Idle easy handles; each keeps its live connections between requests.
  std::vector<void*> idle_;
};

// A client: a transport and an overall time limit per request. Every request of this
// program goes out through a Client, so its header check is the one guard against a
// header that would smuggle in another.
class Client {
 public:
  explicit Client(std::shared_ptr<Transport> transport,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds(0))
      : transport_(std::move(transport)), timeout_(timeout) {}

  // Sends nothing when CheckHeader refuses the request's header (kind
  // ErrorKind::kHeader).
  Result<std::shared_ptr<Response>> Do(Request& request);
  const std::shared_ptr<Transport>& transport() const { return transport_; }
  std::chrono::milliseconds timeout() const { return timeout_; }

 private:
  std::shared_ptr<Transport> transport_;
  std::chrono::milliseconds timeout_;
};

// A plain client over a new pooled transport.
std::shared_ptr<Client> NewClient(TransportSettings settings = {},
                                  std::chrono::milliseconds timeout = std::chrono::milliseconds(0));

// True once libcurl has been loaded into this process.
bool IsLibCurlLoaded();

}  // namespace vaultry::http
