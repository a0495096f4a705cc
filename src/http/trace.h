// Tracing of HTTP exchanges: every request and answer of the program (service calls,
// token exchanges, session renewals) goes through one sink as its text dump (dump.h),
// with secrets masked and control characters escaped.
//
// The program installs the sink once; until then nothing is traced and no dump is made.
// All functions may be called from any thread.
#pragma once

#include <memory>
#include <string_view>

#include "http/request.h"

namespace vaultry::http {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // False while tracing is off: nothing is dumped then.
  virtual bool Enabled() const = 0;
  virtual void Write(std::string_view text) = 0;
};

// Replaces the process-wide sink (nullptr: none).
void SetTraceSink(std::shared_ptr<TraceSink> sink);

// When tracing is on, writes "Request:\n" + the request's dump + "\n", or, when the body
// cannot be read, "error while attempting to log outbound request: " + the cause. The
// body stays there for sending.
void TraceRequest(Request& request);
// When tracing is on, writes "Response:\n" + the answer's dump + "\n". The body stays
// readable.
void TraceResponse(Response& response);

}  // namespace vaultry::http
