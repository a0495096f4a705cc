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
#include <memory>
#include <mutex>
#include <vector>

#include "base/error.h"
#include "http/request.h"

namespace vaultry::http {

// Kinds of transport failures (Error::kind()).
inline constexpr const char* kErrorKindCertificate = "certificate";  // server not verified
inline constexpr const char* kErrorKindScheme = "scheme";            // not http or https
inline constexpr const char* kErrorKindRedirects = "redirects";      // too many redirects
inline constexpr const char* kErrorKindTimeout = "timeout";
inline constexpr const char* kErrorKindLibrary = "libcurl";  // libcurl could not be loaded
inline constexpr const char* kErrorKindTransport = "transport";
inline constexpr const char* kErrorKindHeader = "header";  // refused by CheckHeader

// The largest answer body a transport accepts; a larger one fails the request.
inline constexpr size_t kMaxResponseBody = size_t{256} << 20;

// Sends one request and returns its answer.
class Transport {
 public:
  virtual ~Transport() = default;
  // `timeout` zero means no overall time limit. The answer's body is readable after
  // the call returns. Redirects are followed (at most 10).
  virtual Result<std::shared_ptr<Response>> RoundTrip(Request& request,
                                                      std::chrono::milliseconds timeout) = 0;
};

struct TransportSettings {
  bool insecure_skip_verify = false;
  std::chrono::milliseconds connect_timeout{30000};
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
  void* TakeHandle();
  void ReturnHandle(void* handle);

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
  // kErrorKindHeader).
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
bool IsLibcurlLoaded();

}  // namespace vaultry::http
