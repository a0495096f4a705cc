// The retrying HTTP client behind BaseService::EnableRetries.
//
// Each attempt re-sends the buffered body. After each attempt the retry decision is
// asked; while it says retry and retries remain, the answer (if any) is drained and
// the client waits the backoff for that attempt, waking early when the request's
// context ends. When no retries remain, or the answer asks for a wait longer than
// settings::kMaxRetryAfterSeconds, the last answer or the last attempt's failure is
// returned as it is. Lines go to the SDK logger at level 4.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "http/client.h"

namespace vaultry::core {

struct RetryDecision {
  bool retry = false;
  Error error;  // returned instead of the answer when the decision says stop
};

// (context or nullptr, answer or nullptr, the attempt's failure) -> decision.
using CheckRetryFunc =
    std::function<RetryDecision(const http::Context*, const http::Response*, const Error&)>;
// (minimum wait, maximum wait, attempt number from 0, answer or nullptr) -> wait.
using BackoffFunc = std::function<std::chrono::nanoseconds(
    std::chrono::nanoseconds, std::chrono::nanoseconds, int, const http::Response*)>;

// Stop when the context has ended (with its error); stop on a failure without answer
// whose kind is kRedirects, kScheme, kCertificate or kHeader (none of them goes away by
// trying again; the text is never read); retry other failures, 429, status 0 and every
// status from 500 except 501; stop otherwise.
RetryDecision TarvexSDKRetryPolicy(const http::Context* context, const http::Response* response,
                                   const Error& error);

// The wait an answer's "Retry-After" header asks for: whole seconds (a negative count is
// no wait, a count too large to hold is taken as 10^9 s), or the time until an HTTP
// date (none when past). Nothing when the header is missing or is neither.
std::optional<std::chrono::nanoseconds> RequestedRetryWait(
    const http::Response& response, std::chrono::system_clock::time_point now);

// True when the wait `response` asks for is longer than settings::kMaxRetryAfterSeconds:
// the retrying client then stops and returns that answer.
bool AsksTooLongAWait(const http::Response& response, std::chrono::system_clock::time_point now);

// A "Retry-After" answer header in whole seconds is waited as it is (even beyond the
// maximum); as an HTTP date, the time until then, at most the maximum. Otherwise
// minimum * 2^attempt, at most the maximum.
std::chrono::nanoseconds TarvexSDKBackoffPolicy(std::chrono::nanoseconds min,
                                                std::chrono::nanoseconds max, int attempt,
                                                const http::Response* response);
// The same with an explicit current time (for HTTP dates).
std::chrono::nanoseconds BackoffAt(std::chrono::nanoseconds min, std::chrono::nanoseconds max,
                                   int attempt, const http::Response* response,
                                   std::chrono::system_clock::time_point now);

// "1s", "1.5s", "250ms", "1m30s": a duration in its short form.
std::string FormatDuration(std::chrono::nanoseconds duration);

class RetryableClient {
 public:
  std::shared_ptr<http::Client> HTTPClient;
  int RetryMax = 4;
  std::chrono::nanoseconds RetryWaitMin = std::chrono::seconds(1);
  std::chrono::nanoseconds RetryWaitMax = std::chrono::seconds(30);
  CheckRetryFunc CheckRetry = TarvexSDKRetryPolicy;
  BackoffFunc Backoff = TarvexSDKBackoffPolicy;

  // Sends `request` with `body` (nullopt: no body) as often as the policy says.
  Result<std::shared_ptr<http::Response>> Do(http::Request& request,
                                             const std::optional<std::string>& body);
};

// A retrying client with the defaults above over a new plain client (certificate
// verification on).
std::shared_ptr<RetryableClient> NewRetryableHTTPClient();

// A transport that passes every request to a retrying client, buffering its body.
class RetryingTransport : public http::Transport {
 public:
  explicit RetryingTransport(std::shared_ptr<RetryableClient> client)
      : client_(std::move(client)) {}
  Result<std::shared_ptr<http::Response>> RoundTrip(http::Request& request,
                                                    std::chrono::milliseconds timeout) override;
  const std::shared_ptr<RetryableClient>& client() const { return client_; }

 private:
  std::shared_ptr<RetryableClient> client_;
};

}  // namespace vaultry::core
