// The plug-in's utilities: how a command reaches the terminal, reports a failure and
// ends, and where the global output options are kept.
//
// `Utils` is one type whose code is split by concern: results.cpp (failure exit, the
// progress line, the "OK" marker, option values read from files), utils.cpp (the global
// options and quiet mode) and output/ (rendering a result). There is one per process,
// created at start-up; it is not thread-safe and is used from the main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "plugin/context.h"
#include "terminal/prompt.h"
#include "terminal/ui.h"

namespace vaultry::plugin {

// What command runners and the command tree reach outside the service call.
class Utilities {
 public:
  virtual ~Utilities() = default;

  // The "..." progress line on standard output, unless the output is JSON or YAML or
  // quiet mode is on.
  virtual void ConfirmRunningCommand() = 0;
  // The storage the global options write into; valid as long as the utilities live.
  virtual std::string& ExposeJMESQueryVar() = 0;
  virtual std::string& ExposeOutputFormatVar() = 0;
  virtual std::string GetJMESQuery() = 0;
  // The bytes of an option value: the contents of the named file when the value starts
  // with "@" (a read failure ends the process), else the value itself.
  virtual std::string GetJsonStringAsBytes(std::string_view value) = 0;
  // Nothing when `error` is empty. Otherwise prints the failure block on standard error
  // (message, ":", line break, the error's text; written literally) and ends the process
  // with status 1; it does not return.
  virtual void HandleError(const Error& error, std::string_view message) = 0;
  // Switches quiet mode on when asked, then the trace log as the host configures it.
  virtual void InitializeLogger(bool quiet) = 0;
  // Ends the process with status 1.
  [[noreturn]] virtual void NonZeroExit() = 0;
  // The "OK" marker on standard output for human-readable output (not when quiet).
  virtual void Ok() = 0;
  // True unless the output format is, ignoring case, "json" or "yaml".
  virtual bool OutputIsNotMachineReadable() = 0;
  virtual terminal::Prompt Prompt(std::string message,
                                  const std::optional<terminal::PromptOptions>& options) = 0;
  // A line on standard output, unless quiet.
  virtual void Say(std::string_view text) = 0;
  virtual void SetJMESQuery(std::string query) = 0;
};

// The trace-log switch run by InitializeLogger after quiet mode is set; installed by the
// session code that knows the host's trace setting. Absent: no trace.
using TraceLogSwitch = std::function<void(PluginContext* context, terminal::UI& ui)>;

class Utils : public Utilities {
 public:
  // `ui` must outlive the utilities.
  explicit Utils(terminal::UI& ui);
  Utils(const Utils&) = delete;
  Utils& operator=(const Utils&) = delete;

  void ConfirmRunningCommand() override;
  std::string& ExposeJMESQueryVar() override;
  std::string& ExposeOutputFormatVar() override;
  std::string GetJMESQuery() override;
  std::string GetJsonStringAsBytes(std::string_view value) override;
  void HandleError(const Error& error, std::string_view message) override;
  void InitializeLogger(bool quiet) override;
  [[noreturn]] void NonZeroExit() override;
  void Ok() override;
  bool OutputIsNotMachineReadable() override;
  terminal::Prompt Prompt(std::string message,
                          const std::optional<terminal::PromptOptions>& options) override;
  void Say(std::string_view text) override;
  void SetJMESQuery(std::string query) override;

  // True exactly when the value starts with the byte "@".
  static bool ReadAsFile(std::string_view value);

  // The current plug-in context, stored by the command entry before any command runs;
  // the session operations read it. Not owned; may be null before that.
  void SetContext(PluginContext* context) { context_ = context; }
  PluginContext* Context() const { return context_; }

  void SetTraceLogSwitch(TraceLogSwitch traceSwitch) { traceSwitch_ = std::move(traceSwitch); }

  terminal::UI& UI() { return ui_; }

  // The global options write straight into these (see ExposeOutputFormatVar): the output
  // format ("table" once the option is defined; compared ignoring case) and the JMESPath
  // query (empty when not given).
  std::string OutputFormat;
  std::string JMESQuery;

 private:
  terminal::UI& ui_;
  PluginContext* context_ = nullptr;
  TraceLogSwitch traceSwitch_;
};

}  // namespace vaultry::plugin
