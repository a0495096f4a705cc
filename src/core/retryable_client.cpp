/*
 * Sends an HTTP request again and again until a policy says stop, the retries run out or the
 * server asks for too long a pause. RetryingTransport reads the request body into a string and
 * hands it to RetryableClient::Do, whose loop asks the CheckRetry and Backoff members, by default
 * the two policy functions here. The length limit and the backoff both read the Retry-After header
 * through ParseRetryAfter, so they agree on what the server asked. Functions that take `now` leave
 * the clock to their caller, which keeps their results repeatable.
 */
#include "core/retryable_client.h"

#include <vaultry/settings.h>

#include <cmath>
#include <ctime>
#include <thread>

#include "base/format.h"
#include "core/log.h"

namespace vaultry::core {
namespace {

using std::chrono::nanoseconds;

// The retrying client's lines: level 4, no level prefix.
template <typename... A>
void LogLine(std::string_view format, A&&... args) {
  GetLogger()->Log(kLevelDebug, format, {FormatArg(std::forward<A>(args))...});
}

// An HTTP date in any of its three forms, as Unix time.
std::optional<std::time_t> ParseHTTPDate(const std::string& text) {
  static const char* const kForms[] = {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT",
                                       "%a %b %e %H:%M:%S %Y"};
  for (const char* form : kForms) {
    // Zeroed for each form, so fields filled by a form that failed halfway don't leak into the
    // next try.
    std::tm parsed{};
    const char* end = strptime(text.c_str(), form, &parsed);
    // Text left over after the form counts as no match. timegm reads the fields as UTC, so the
    // local time zone has no effect.
    if (end != nullptr && *end == '\0') return timegm(&parsed);
  }
  return std::nullopt;
}

// A decimal count of seconds; counts beyond 10^9 (over 31 years) are taken as 10^9, so
// that the wait still fits a duration in nanoseconds.
std::optional<int64_t> ParseSeconds(const std::string& text) {
  constexpr int64_t kLongest = 1000000000;
  if (text.empty()) return std::nullopt;
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  // A sign with no digits after it is not a number.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    // Capping at every digit keeps the value at or below 10^9 before the next multiplication, so
    // the sum stays near 10^10 at most and int64_t can't overflow however long the text is.
    value = std::min(value * 10 + (text[i] - '0'), kLongest);
  }
  return text[0] == '-' ? -value : value;
}

struct RetryAfter {
  nanoseconds wait;
  bool from_date;  // an HTTP date rather than a count of seconds
};

// Tries a count of seconds first, then a date, and looks at the first header value alone. A
// negative count or a past date becomes a zero wait, which differs from nullopt: zero means retry
// at once, nullopt lets BackoffAt use its exponential wait.
std::optional<RetryAfter> ParseRetryAfter(const http::Response& response,
                                          std::chrono::system_clock::time_point now) {
  const std::vector<std::string>& values = http::HeaderValues(response.header, "Retry-After");
  if (values.empty()) return std::nullopt;
  if (std::optional<int64_t> seconds = ParseSeconds(values.front())) {
    return RetryAfter{std::chrono::seconds(std::max<int64_t>(*seconds, 0)), false};
  }
  if (std::optional<std::time_t> date = ParseHTTPDate(values.front())) {
    nanoseconds until = std::chrono::system_clock::from_time_t(*date) - now;
    return RetryAfter{std::max(until, nanoseconds(0)), true};
  }
  return std::nullopt;
}

// The fraction digits of `value` / `unit` with trailing zeros dropped ("" for none).
std::string Fraction(int64_t value, int64_t unit) {
  std::string digits;
  int64_t rest = value % unit;
  // Writes one digit per scale, so leading zeros survive: 1050 with unit 1000 leaves 50, giving
  // '0' at scale 100 and '5' at scale 10, hence ".05". The loop ends once the rest is 0, which
  // drops trailing zeros.
  for (int64_t scale = unit / 10; scale > 0 && rest > 0; scale /= 10) {
    digits += static_cast<char>('0' + rest / scale);
    rest %= scale;
  }
  return digits.empty() ? "" : "." + digits;
}

}  // namespace

RetryDecision TarvexSDKRetryPolicy(const http::Context* context, const http::Response* response,
                                   const Error& error) {
  if (context != nullptr) {
    // Checked before the answer, so an ended context stops the retries even on a 503 that would
    // otherwise be retried.
    if (Error err = context->Err(); !err.ok()) return {false, err};
  }
  if (response == nullptr) {
    switch (error.kind()) {
      case ErrorKind::kRedirects:
      case ErrorKind::kScheme:
      case ErrorKind::kCertificate:
      case ErrorKind::kHeader:
        return {false, error};
      default:
        return {true, Error()};
    }
  }
  int status = response->status_code;
  if (status == 429) return {true, Error()};
  if (status == 0 || (status >= 500 && status != 501)) return {true, Error()};
  // The empty error tells Do to hand back the answer itself, so a 404 or 501 reaches the caller as
  // a response.
  return {false, Error()};
}

std::optional<nanoseconds> RequestedRetryWait(const http::Response& response,
                                              std::chrono::system_clock::time_point now) {
  std::optional<RetryAfter> asked = ParseRetryAfter(response, now);
  if (!asked) return std::nullopt;
  return asked->wait;
}

bool AsksTooLongAWait(const http::Response& response, std::chrono::system_clock::time_point now) {
  std::optional<nanoseconds> asked = RequestedRetryWait(response, now);
  // Strictly longer: a wait equal to the limit is still honoured.
  return asked && *asked > std::chrono::seconds(settings::kMaxRetryAfterSeconds);
}

nanoseconds BackoffAt(nanoseconds min, nanoseconds max, int attempt, const http::Response* response,
                      std::chrono::system_clock::time_point now) {
  if (response != nullptr) {
    if (std::optional<RetryAfter> asked = ParseRetryAfter(*response, now)) {
      // Whole seconds are the server's own figure; a date may lie far ahead.
      return asked->from_date ? std::min(asked->wait, max) : asked->wait;
    }
  }
  // Computed as a double because 2^attempt soon exceeds int64_t. With a 1 s minimum, attempt 3
  // gives 8 s, and attempt 5 gives 32 s, which a 30 s maximum cuts to 30 s.
  double wait = std::pow(2.0, attempt) * static_cast<double>(min.count());
  // Compared before the cast, since converting a double too large for int64_t is undefined. The
  // negated form also sends a NaN to the maximum.
  if (!(wait < static_cast<double>(max.count()))) return max;
  return nanoseconds(static_cast<int64_t>(wait));
}

nanoseconds TarvexSDKBackoffPolicy(nanoseconds min, nanoseconds max, int attempt,
                                   const http::Response* response) {
  return BackoffAt(min, max, attempt, response, std::chrono::system_clock::now());
}

std::string FormatDuration(nanoseconds duration) {
  int64_t ns = duration.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  if (ns < 0) ns = -ns;
  if (ns < 1000) return sign + std::to_string(ns) + "ns";
  if (ns < 1000000) return sign + std::to_string(ns / 1000) + Fraction(ns, 1000) + "µs";
  if (ns < 1000000000) return sign + std::to_string(ns / 1000000) + Fraction(ns, 1000000) + "ms";
  constexpr int64_t kSecond = 1000000000;
  int64_t seconds = ns / kSecond;
  std::string out = sign;
  // Hours and minutes appear once the total reaches them, even when zero: 3600 s is "1h0m0s", 90 s
  // is "1m30s".
  if (seconds >= 3600) out += std::to_string(seconds / 3600) + "h";
  if (seconds >= 60) out += std::to_string(seconds / 60 % 60) + "m";
  out += std::to_string(seconds % 60) + Fraction(ns % kSecond + 0, kSecond) + "s";
  return out;
}

Result<std::shared_ptr<http::Response>> RetryableClient::Do(
    http::Request& request, const std::optional<std::string>& body) {
  std::string target = request.method + " " + request.url.Redacted();
  std::shared_ptr<http::Response> response;
  Error failure;
  for (int attempt = 0;; ++attempt) {
    // A new reader for each attempt, because the previous one may already have been consumed by
    // sending.
    request.body = body ? http::NewStringReader(*body) : nullptr;
    LogLine("[DEBUG] %s %s", request.method, request.url.Redacted());
    Result<std::shared_ptr<http::Response>> sent = HTTPClient->Do(request);
    response = sent.ok() ? *sent : nullptr;
    failure = sent.error();
    if (!failure.ok()) {
      LogLine("[ERR] %s %s request failed: %v", request.method, request.url.Redacted(),
              failure.message());
    }
    RetryDecision decision = CheckRetry(request.context.get(), response.get(), failure);
    if (!decision.retry) {
      // Order matters: the policy's own error wins over the attempt's failure, and a response is
      // returned only when neither is set.
      if (!decision.error.ok()) return decision.error;
      if (!failure.ok()) return failure;
      return response;
    }
    // RetryMax counts retries, not attempts: with 4, attempts 0 to 4 run, five sends in all, and
    // the loop breaks at attempt 4.
    int remaining = RetryMax - attempt;
    if (remaining <= 0) break;
    // Tested before the body is drained, so the answer handed back on this break still has its
    // body unread.
    if (response && AsksTooLongAWait(*response, std::chrono::system_clock::now())) {
      LogLine("[DEBUG] %s (status: %d): Retry-After %s is longer than %ds, not retrying", target,
              response->status_code, http::HeaderGet(response->header, "Retry-After"),
              settings::kMaxRetryAfterSeconds);
      break;
    }
    if (response && response->body) {
      // Drained so that the connection can be reused.
      (void)http::ReadAll(*response->body);
      response->body->Close();
    }
    // Draining leaves the headers in place, so the backoff can still read Retry-After from the
    // answer.
    nanoseconds wait = Backoff(RetryWaitMin, RetryWaitMax, attempt, response.get());
    std::string description = target;
    if (response) description += Format(" (status: %d)", response->status_code);
    LogLine("[DEBUG] %s: retrying in %s (%d left)", description, FormatDuration(wait), remaining);
    if (request.context) {
      // False means the context ended during the wait; its error is returned in place of the last
      // answer or failure.
      if (!request.context->WaitFor(wait)) return request.context->Err();
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
  // Reached by the two breaks, when the policy still wanted a retry. The last attempt's failure or
  // answer goes out unchanged.
  if (!failure.ok()) return failure;
  return response;
}

std::shared_ptr<RetryableClient> NewRetryableHTTPClient() {
  auto client = std::make_shared<RetryableClient>();
  client->HTTPClient = http::NewClient();
  return client;
}

Result<std::shared_ptr<http::Response>> RetryingTransport::RoundTrip(http::Request& request,
                                                                     std::chrono::milliseconds) {
  std::optional<std::string> body;
  if (request.body) {
    // A stream can be read once, so the whole body is held in memory for re-sending. A read error
    // returns before anything is sent.
    Result<std::string> read = http::ReadAll(*request.body);
    if (!read.ok()) return read.error();
    body = std::move(*read);
  }
  return client_->Do(request, body);
}

}  // namespace vaultry::core
