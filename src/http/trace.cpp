/*
 * Writes text dumps of requests and answers to one process-wide sink, which each trace call
 * fetches under a mutex before it does the costly dump.
 */
#include "http/trace.h"

#include <mutex>
#include <string>

#include "http/dump.h"

namespace vaultry::http {
namespace {

std::mutex& SinkMutex() {
  // Allocated once and never destroyed, so code that still traces during static destruction finds
  // a live mutex.
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

std::shared_ptr<TraceSink>& CurrentSink() {
  static auto* sink = new std::shared_ptr<TraceSink>();
  return *sink;
}

std::shared_ptr<TraceSink> EnabledSink() {
  std::shared_ptr<TraceSink> sink;
  {
    std::lock_guard<std::mutex> lock(SinkMutex());
    sink = CurrentSink();
  }
  // Enabled runs after the lock is released, so it may itself call SetTraceSink; the shared copy
  // keeps the sink alive if another thread replaces it meanwhile.
  if (sink && !sink->Enabled()) sink.reset();
  return sink;
}

}  // namespace

void SetTraceSink(std::shared_ptr<TraceSink> sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  CurrentSink() = std::move(sink);
}

void TraceRequest(Request& request) {
  std::shared_ptr<TraceSink> sink = EnabledSink();
  if (!sink) return;
  Result<std::string> dump = DumpRequest(request, true);
  if (dump.ok()) {
    sink->Write("Request:\n" + *dump + "\n");
  } else {
    sink->Write("error while attempting to log outbound request: " + dump.error().message());
  }
}

void TraceResponse(Response& response) {
  std::shared_ptr<TraceSink> sink = EnabledSink();
  if (!sink) return;
  Result<std::string> dump = DumpResponse(response, true);
  if (dump.ok()) sink->Write("Response:\n" + *dump + "\n");
}

}  // namespace vaultry::http
