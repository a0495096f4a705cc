/*
 * Holds the process-wide logger and writes its lines. GetLogger and SetLogger reach it through
 * CurrentLogger under one mutex, and the first of these calls creates the default logger and
 * connects the HTTP traces to it. A message gets its level prefix, is formatted if its level is
 * enabled, and goes to a LineWriter, which adds the time and the line feed.
 */
#include "core/log.h"

#include <ctime>

#include "http/trace.h"

namespace vaultry::core {
namespace {

std::string LocalTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // Fills a caller-owned struct, so threads logging at once share no static buffer as they would
  // with localtime.
  localtime_r(&now, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S ", &local);
  return buffer;
}

std::mutex& LoggerMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

// The HTTP traces of every layer (token exchanges and session renewals as well as
// service calls) go to the process-wide logger at level 4, whichever logger that is.
class LoggerTraceSink : public http::TraceSink {
 public:
  // The logger is looked up on each call, so traces follow a later SetLogger.
  bool Enabled() const override { return GetLogger()->IsLogLevelEnabled(kLevelDebug); }
  // Passed as an argument because the text may contain percent signs.
  void Write(std::string_view text) override { GetLogger()->Debug("%s", text); }
};

// Call it with LoggerMutex held: the check for the first use has no protection of its own.
std::shared_ptr<Logger>& CurrentLogger() {
  static std::shared_ptr<Logger>* logger = nullptr;
  if (logger == nullptr) {
    logger = new std::shared_ptr<Logger>(NewLogger(kLevelError, nullptr, nullptr));
    http::SetTraceSink(std::make_shared<LoggerTraceSink>());
  }
  return *logger;
}

}  // namespace

LineWriter::LineWriter(Writer* out, std::string prefix, bool with_time)
    : out_(out), prefix_(std::move(prefix)), with_time_(with_time) {}

// owned_ is declared before out_ and so is initialized first; out_ takes its pointer from it.
LineWriter::LineWriter(std::shared_ptr<Writer> out, std::string prefix, bool with_time)
    : owned_(std::move(out)),
      out_(owned_.get()),
      prefix_(std::move(prefix)),
      with_time_(with_time) {}

void LineWriter::Println(std::string_view line) {
  std::string text = prefix_;
  if (with_time_) text += LocalTimestamp();
  text += line;
  // The empty check comes first because back() on an empty string is undefined.
  if (text.empty() || text.back() != '\n') text += '\n';
  std::lock_guard<std::mutex> lock(mutex_);
  *out_ << text;
  out_->Flush();
}

// The prefix becomes part of the format string, so it must contain no percent signs.
void Logger::LogWithPrefix(LogLevel level, std::string_view prefix, std::string_view format,
                           const std::vector<FormatArg>& args) {
  std::string prefixed(prefix);
  prefixed += format;
  Log(level, prefixed, args);
}

SDKLoggerImpl::SDKLoggerImpl(LogLevel level, std::shared_ptr<LineWriter> info,
                             std::shared_ptr<LineWriter> error)
    : logLevel_(level), infoLogger_(std::move(info)), errorLogger_(std::move(error)) {}

void SDKLoggerImpl::SetLogLevel(LogLevel level) { logLevel_ = level; }
LogLevel SDKLoggerImpl::GetLogLevel() const { return logLevel_; }
bool SDKLoggerImpl::IsLogLevelEnabled(LogLevel level) const { return logLevel_ >= level; }

LineWriter& SDKLoggerImpl::InfoWriter() {
  // Threads logging their first lines together still create one writer.
  std::call_once(info_once_, [this] {
    if (!infoLogger_) infoLogger_ = std::make_shared<LineWriter>(&StandardOutput(), "", true);
  });
  return *infoLogger_;
}

LineWriter& SDKLoggerImpl::ErrorWriter() {
  std::call_once(error_once_, [this] {
    if (!errorLogger_) errorLogger_ = std::make_shared<LineWriter>(&StandardError(), "", true);
  });
  return *errorLogger_;
}

void SDKLoggerImpl::Log(LogLevel level, std::string_view format,
                        const std::vector<FormatArg>& args) {
  // Checked before formatting, so disabled levels cost little.
  if (!IsLogLevelEnabled(level)) return;
  std::string line = Sprintf(format, args);
  if (level == kLevelError) {
    ErrorWriter().Println(line);
  } else {
    InfoWriter().Println(line);
  }
}

std::shared_ptr<Logger> NewLogger(LogLevel level, std::shared_ptr<LineWriter> info,
                                  std::shared_ptr<LineWriter> error) {
  return std::make_shared<SDKLoggerImpl>(level, std::move(info), std::move(error));
}

void SetLogger(std::shared_ptr<Logger> logger) {
  std::lock_guard<std::mutex> lock(LoggerMutex());
  CurrentLogger() = std::move(logger);
}

std::shared_ptr<Logger> GetLogger() {
  std::lock_guard<std::mutex> lock(LoggerMutex());
  return CurrentLogger();
}

}  // namespace vaultry::core
