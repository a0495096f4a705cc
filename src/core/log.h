// The request core's process-wide logger.
//
// Levels: 1 error, 2 warn, 3 info, 4 debug. A level is enabled when the logger's level
// is at least that level (level 0 writes nothing). Level 1 lines go to the error
// writer, the others to the info writer. The process-wide logger is replaced only
// during start-up; a logger itself may be used from several threads. From its first use
// the process-wide logger is also the sink of the HTTP traces (http/trace.h), at level 4.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "base/writer.h"

namespace vaultry::core {

using LogLevel = int;
inline constexpr LogLevel kLevelNone = 0;
inline constexpr LogLevel kLevelError = 1;
inline constexpr LogLevel kLevelWarn = 2;
inline constexpr LogLevel kLevelInfo = 3;
inline constexpr LogLevel kLevelDebug = 4;

// Writes whole lines, each starting with `prefix` and, when asked, the local date and
// time as "2006/01/02 15:04:05 ". A line gets a line feed unless it ends in one.
// Safe for concurrent use.
class LineWriter {
 public:
  // `out` must outlive the writer.
  LineWriter(Writer* out, std::string prefix, bool with_time);
  // The line writer keeps `out` alive.
  LineWriter(std::shared_ptr<Writer> out, std::string prefix, bool with_time);

  void Println(std::string_view line);

 private:
  std::shared_ptr<Writer> owned_;
  Writer* out_;
  std::string prefix_;
  bool with_time_;
  std::mutex mutex_;
};

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void SetLogLevel(LogLevel level) = 0;
  virtual LogLevel GetLogLevel() const = 0;
  virtual bool IsLogLevelEnabled(LogLevel level) const = 0;
  // Formats (base/format.h) and writes one line when `level` is enabled.
  virtual void Log(LogLevel level, std::string_view format, const std::vector<FormatArg>& args) = 0;

  template <typename... A>
  void Error(std::string_view format, A&&... args) {
    LogWithPrefix(kLevelError, "[Error] ", format, {FormatArg(std::forward<A>(args))...});
  }
  template <typename... A>
  void Warn(std::string_view format, A&&... args) {
    LogWithPrefix(kLevelWarn, "[Warn] ", format, {FormatArg(std::forward<A>(args))...});
  }
  template <typename... A>
  void Info(std::string_view format, A&&... args) {
    LogWithPrefix(kLevelInfo, "[Info] ", format, {FormatArg(std::forward<A>(args))...});
  }
  template <typename... A>
  void Debug(std::string_view format, A&&... args) {
    LogWithPrefix(kLevelDebug, "[Debug] ", format, {FormatArg(std::forward<A>(args))...});
  }

 private:
  void LogWithPrefix(LogLevel level, std::string_view prefix, std::string_view format,
                     const std::vector<FormatArg>& args);
};

class SDKLoggerImpl : public Logger {
 public:
  // Absent writers are created on first use: the info writer on standard output, the
  // error writer on standard error, both with the date and time before each line.
  SDKLoggerImpl(LogLevel level, std::shared_ptr<LineWriter> info,
                std::shared_ptr<LineWriter> error);

  void SetLogLevel(LogLevel level) override;
  LogLevel GetLogLevel() const override;
  bool IsLogLevelEnabled(LogLevel level) const override;
  void Log(LogLevel level, std::string_view format, const std::vector<FormatArg>& args) override;

 private:
  LineWriter& InfoWriter();
  LineWriter& ErrorWriter();

  std::atomic<LogLevel> logLevel_;
  std::shared_ptr<LineWriter> infoLogger_;
  std::shared_ptr<LineWriter> errorLogger_;
  std::once_flag info_once_;
  std::once_flag error_once_;
};

std::shared_ptr<Logger> NewLogger(LogLevel level, std::shared_ptr<LineWriter> info,
                                  std::shared_ptr<LineWriter> error);
// Replaces the process-wide logger.
void SetLogger(std::shared_ptr<Logger> logger);
// The process-wide logger; until SetLogger is called, one at level 1 with no writers.
std::shared_ptr<Logger> GetLogger();

}  // namespace vaultry::core
