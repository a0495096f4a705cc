/*
 * Checks the retry policy, the backoff, the Retry-After limit and the duration text without any
 * network traffic. Answer builds bare responses that are passed straight to the functions, and the
 * time-dependent tests pass a fixed `now`, so the dates in their tables always lie the same
 * distance away. RetryableClient::Do and the transport are not exercised here.
 */
#include "core/retryable_client.h"

#include <gtest/gtest.h>

namespace vaultry::core {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// An empty `retry_after` leaves the header out altogether; a test that needs a header with an
// empty value must set it itself.
http::Response Answer(int status, std::string retry_after = "") {
  http::Response response;
  response.status_code = status;
  if (!retry_after.empty()) response.header["Retry-After"] = {retry_after};
  return response;
}

TEST(RetryPolicyTest, Decisions) {
  for (int status : {429, 500, 502, 503, 504, 0}) {
    http::Response response = Answer(status);
    EXPECT_TRUE(TarvexSDKRetryPolicy(nullptr, &response, Error()).retry) << status;
  }
  for (int status : {200, 400, 404, 501}) {
    http::Response response = Answer(status);
    RetryDecision decision = TarvexSDKRetryPolicy(nullptr, &response, Error());
    EXPECT_FALSE(decision.retry) << status;
    // No error comes with the stop, which is what makes the client return the response itself.
    EXPECT_TRUE(decision.error.ok());
  }
  // The decision reads the kind alone: a text that looks like a final failure is retried
  // unless the transport classified it so.
  for (const Error& passing : {Error("Get \"x\": connection refused", ErrorKind::kConnection),
                               Error("Get \"x\": nothing arrived for 60 s", ErrorKind::kStalled),
                               Error("Get \"x\": timed out", ErrorKind::kTimeout),
                               Error("Get \"x\": reset by peer", ErrorKind::kTransport),
                               Error("Get \"x\": stopped after 10 redirects"),
                               Error("Get \"x\": unsupported protocol scheme \"\"")}) {
    RetryDecision decision = TarvexSDKRetryPolicy(nullptr, nullptr, passing);
    EXPECT_TRUE(decision.retry) << passing.message();
    EXPECT_TRUE(decision.error.ok());
  }
  for (const Error& final :
       {Error("Get \"x\": stopped after 10 redirects", ErrorKind::kRedirects),
        Error("Get \"x\": unsupported protocol scheme \"\"", ErrorKind::kScheme),
        Error("Get \"x\": SSL certificate problem", ErrorKind::kCertificate),
        Error("Get \"x\": invalid header name \"A B\"", ErrorKind::kHeader)}) {
    RetryDecision decision = TarvexSDKRetryPolicy(nullptr, nullptr, final);
    EXPECT_FALSE(decision.retry) << final.message();
    // The failure must come back with both its text and its kind intact, since the client returns
    // this error to its caller.
    EXPECT_EQ(final.message(), decision.error.message());
    EXPECT_EQ(final.kind(), decision.error.kind());
  }
  // A 503 alone would be retried, so this shows that the ended context is looked at first and that
  // its error is the one reported.
  http::Context ended;
  ended.Cancel();
  http::Response unavailable = Answer(503);
  RetryDecision decision = TarvexSDKRetryPolicy(&ended, &unavailable, Error());
  EXPECT_FALSE(decision.retry);
  EXPECT_EQ("context canceled", decision.error.message());
}

// Rows without a header check minimum * 2^attempt: 8 s at attempt 3, and 32 s cut to 30 s at
// attempt 5. Attempt 200 would overflow an integer and must still give the maximum. The date one
// minute ahead is cut to its 5 s maximum, the past date gives 0, and "soon" is neither form, so
// attempt 1 falls back to 2 s.
TEST(RetryPolicyTest, Backoff) {
  auto now = std::chrono::system_clock::from_time_t(1700000000);  // Tue, 14 Nov 2023 22:13:20
  struct Case {
    int attempt;
    std::string retry_after;
    std::chrono::nanoseconds max, want;
  } cases[] = {
      {0, "", seconds(30), seconds(1)},
      {3, "", seconds(30), seconds(8)},
      {5, "", seconds(30), seconds(30)},
      {2, "", milliseconds(1500), milliseconds(1500)},
      {200, "", seconds(30), seconds(30)},
      // Whole seconds are waited as they are, beyond the maximum.
      {0, "3", seconds(1), seconds(3)},
      // An HTTP date: the time left, at most the maximum.
      {0, "Tue, 14 Nov 2023 22:13:22 GMT", seconds(30), seconds(2)},
      {0, "Tue, 14 Nov 2023 22:14:20 GMT", seconds(5), seconds(5)},
      {0, "Tuesday, 14-Nov-23 22:13:24 GMT", seconds(30), seconds(4)},
      {0, "Tue, 14 Nov 2023 22:00:00 GMT", seconds(30), seconds(0)},
      {1, "soon", seconds(30), seconds(2)},
  };
  for (const Case& c : cases) {
    http::Response response = Answer(503, c.retry_after);
    EXPECT_EQ(c.want, BackoffAt(seconds(1), c.max, c.attempt, &response, now))
        << c.attempt << " " << c.retry_after;
  }
  // With no answer at all, as after a connection failure, the wait is purely exponential: 1 s *
  // 2^2.
  EXPECT_EQ(seconds(4), BackoffAt(seconds(1), seconds(30), 2, nullptr, now));
}

// The rows sit on both sides of the limit, 300 s passing and 301 s not, once as counts and once as
// dates. "-5" and the past date ask for a zero wait, while "1.5" and the date with hour 25 ask for
// nothing. The 23-digit count must come out as the 10^9 s cap rather than overflow.
TEST(RetryPolicyTest, RequestedWaitAndItsLimit) {
  auto now = std::chrono::system_clock::from_time_t(1700000000);  // Tue, 14 Nov 2023 22:13:20
  struct Case {
    std::string retry_after;
    std::optional<std::chrono::nanoseconds> asked;
    bool too_long;
  } cases[] = {
      {"300", seconds(300), false},
      {"301", seconds(301), true},
      {"86400", seconds(86400), true},
      {"+7", seconds(7), false},
      {"-5", seconds(0), false},
      {"99999999999999999999999", seconds(1000000000), true},
      {"Tue, 14 Nov 2023 22:18:20 GMT", seconds(300), false},
      {"Tue, 14 Nov 2023 22:18:21 GMT", seconds(301), true},
      {"Wed, 15 Nov 2023 22:13:20 GMT", seconds(86400), true},
      {"Tue, 14 Nov 2023 22:00:00 GMT", seconds(0), false},
      {"soon", std::nullopt, false},
      {"1.5", std::nullopt, false},
      {"Tue, 14 Nov 2023 25:00:00 GMT", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    http::Response response = Answer(503, c.retry_after);
    // Answer drops an empty value, so the header is put in by hand to test one that is present but
    // blank.
    if (c.retry_after.empty()) response.header["Retry-After"] = {""};
    EXPECT_EQ(c.asked, RequestedRetryWait(response, now)) << c.retry_after;
    EXPECT_EQ(c.too_long, AsksTooLongAWait(response, now)) << c.retry_after;
  }
  // Here the header is missing entirely, which must give the same result as a blank one.
  EXPECT_EQ(std::nullopt, RequestedRetryWait(Answer(503), now));
}

// Covers the unit boundaries: a fraction loses its trailing zeros (1500 ms is "1.5s"), and zero
// minutes and seconds are kept once hours are shown.
TEST(RetryPolicyTest, DurationText) {
  EXPECT_EQ("0s", FormatDuration(seconds(0)));
  EXPECT_EQ("1s", FormatDuration(seconds(1)));
  EXPECT_EQ("1.5s", FormatDuration(milliseconds(1500)));
  EXPECT_EQ("250ms", FormatDuration(milliseconds(250)));
  EXPECT_EQ("1m30s", FormatDuration(seconds(90)));
  EXPECT_EQ("1h0m0s", FormatDuration(seconds(3600)));
  EXPECT_EQ("1.25µs", FormatDuration(std::chrono::nanoseconds(1250)));
}

}  // namespace
}  // namespace vaultry::core
