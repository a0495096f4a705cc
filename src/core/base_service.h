// BaseService: the generic REST client object every typed service client wraps.
//
// It holds the service URL, the authenticator, the HTTP client, default headers and
// the user agent; applies a service's external configuration; and sends one built
// request after authenticating it, traces the exchange through the SDK logger at
// level 4, and turns the answer into a DetailedResponse plus, for a status outside
// 200-299, an error whose text comes from the answer.
//
// One call at a time per service. Building a service loads no HTTP library; libcurl
// is loaded by the first request.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/error.h"
#include "core/authenticator.h"
#include "core/config_utils.h"
#include "core/detailed_response.h"
#include "http/client.h"

namespace vaultry::core {

struct ServiceOptions {
  std::string URL;  // may be empty
  std::shared_ptr<core::Authenticator> Authenticator;
  bool EnableGzipCompression = false;
};

// What Request decodes a success answer into.
enum class ResultKind {
  kNone,        // nothing: the body is neither read nor kept
  kStream,      // the unread answer stream (the caller reads and closes it)
  kJSON,        // a generic JSON value (the answer must be JSON)
  kJSONObject,  // a parsed document (a shared JsonTree) holding an object, or null for a JSON
                // null; any other JSON value fails
  kText,        // a text
  kBytes,       // bytes
};

// The outcome of one call: a response (absent when nothing was answered) and an
// error; both may be present.
struct ServiceCallResult {
  std::shared_ptr<DetailedResponse> response;
  Error error;
};

// The text shown before a transport failure caused by an unverifiable server
// certificate.
extern const char* const kSSLCertificateAdvice;

class BaseService {
 public:
  std::shared_ptr<ServiceOptions> Options;
  // Added to every request; absent until set. Shared with clones.
  std::shared_ptr<const http::Header> DefaultHeaders;
  // A plain client over a pooled transport, or one whose transport sends through the
  // retrying client. Replaced as a whole, never modified.
  std::shared_ptr<http::Client> Client;
  std::string UserAgent;

  // A new service with its own copy of the options, sharing the default headers,
  // client and user agent.
  std::shared_ptr<BaseService> Clone() const;

  // Applies URL, DISABLE_SSL, ENABLE_GZIP and ENABLE_RETRIES (with MAX_RETRIES and
  // RETRY_INTERVAL in seconds) of the service's external configuration. Unreadable
  // booleans are ignored. Because DISABLE_SSL and ENABLE_RETRIES each replace the
  // client, with both the retrying client (which verifies certificates) wins.
  Error ConfigureService(const std::string& serviceName);
  Error ConfigureService(const std::string& serviceName, const ConfigSources& sources);

  // Refuses a URL wrapped in {} or double quotes; "" is accepted.
  Error SetServiceURL(const std::string& url);
  Error SetURL(const std::string& url) { return SetServiceURL(url); }
  std::string GetServiceURL() const { return Options->URL; }
  void SetDefaultHeaders(http::Header headers);
  void SetHTTPClient(std::shared_ptr<http::Client> client) { Client = std::move(client); }
  // A new plain client whose transport skips verification of the server certificate.
  void DisableSSLVerification();
  // True only for a plain client that skips verification.
  bool IsSSLDisabled() const;
  void SetEnableGzipCompression(bool enable) { Options->EnableGzipCompression = enable; }
  bool GetEnableGzipCompression() const { return Options->EnableGzipCompression; }
  // "" restores the default user agent.
  void SetUserAgent(std::string userAgent);
  // Retries (default 4) with waits from 1 s up to a maximum (default 30 s); values
  // not above zero keep the defaults.
  void EnableRetries(int maxRetries, std::chrono::nanoseconds maxRetryInterval);
  // A new plain client (certificate verification on).
  void DisableRetries();

  // Adds default headers and the user agent, authenticates, traces, sends and
  // decodes the answer as `result` asks. A JSON success answer that does not decode
  // into that holder fails, with the body kept in RawResult.
  ServiceCallResult Request(http::Request& request, ResultKind result = ResultKind::kNone);
};

// Validates the options (URL, authenticator present and valid) and builds a service
// with a plain client, no default headers and the default user agent.
Result<std::shared_ptr<BaseService>> NewBaseService(ServiceOptions options);

// "vaultry-core-5.1.0 (arch=...; os=...; cxx.runtime=...)".
std::string buildUserAgent();

// The message of a service error document: the first "errors" element's "message",
// else "error", else "message", else "errorMessage", else the status's reason phrase.
std::string getErrorMessage(const Json& document, int statusCode);

}  // namespace vaultry::core
