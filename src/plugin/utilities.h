// The plug-in's utilities: how a command reaches the terminal, the service's answer,
// credentials and service settings, reports a failure and ends, and where the global
// output options are kept.
//
// `Utils` is one type whose code is split by concern: results.cpp (the endings of a
// command: the answer or failure, the progress line, the "OK" marker, option values read
// from files), session.cpp (credentials, service settings, trace log), utilities.cpp (the
// global options) and output/ (rendering a result). There is one per process, created at
// start-up; it is not thread-safe and is used from the main thread only.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/json.h"
#include "base/reader.h"
#include "base/writer.h"
#include "core/authenticator.h"
#include "core/base_service.h"
#include "core/config_utils.h"
#include "core/detailed_response.h"
#include "plugin/context.h"
#include "terminal/prompt.h"
#include "terminal/ui.h"

namespace vaultry::plugin {

// What command runners and the command tree reach outside the service call.
class Utilities {
 public:
  virtual ~Utilities() = default;

  // What CheckResponseForError decided: go on with `result`, or stop (an error document
  // has been printed on standard error).
  struct Checked {
    bool proceed = false;
    core::ResultValue result;  // empty when the answer had no result
  };

  // A failure (no answer, or a call that failed without an error document) ends the
  // process through HandleError; an error document is printed as a table on standard
  // error and `proceed` is false.
  virtual Checked CheckResponseForError(const std::shared_ptr<core::DetailedResponse>& response,
                                        const Error& error) = 0;
  // True without asking when `force`; otherwise the answer to a required yes/no question
  // (a prompt that cannot be resolved ends the process).
  virtual bool ConfirmDelete(bool force) = 0;
  // The "..." progress line on standard output, unless the output is JSON or YAML or
  // quiet mode is on.
  virtual void ConfirmRunningCommand() = 0;
  // The storage the global options write into; valid as long as the utilities live.
  virtual std::string& ExposeJMESQueryVar() = 0;
  virtual std::string& ExposeOutputFormatVar() = 0;
  // The service's credentials: its external configuration when that yields an
  // authenticator, else the host session's token (renewed when fewer than 30 seconds
  // remain), else the external configuration's error, else "no-credentials".
  virtual Result<std::shared_ptr<core::Authenticator>> GetAuthenticator(
      const std::string& serviceName) = 0;
  virtual std::string GetJMESQuery() = 0;
  // Where the service's external configuration is read, the same for every lookup of a
  // command. A credentials file passed over as untrusted is reported once, as a warning.
  virtual const core::ConfigSources& ExternalConfigSources() = 0;
  // The bytes of an option value: the contents of the named file when the value starts
  // with "@" (a read failure ends the process), else the value itself.
  virtual std::string GetJsonStringAsBytes(std::string_view value) = 0;
  // The name of the region the host targets; empty when none.
  virtual std::string GetRegionFromContext() = 0;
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
  // The external configuration's URL, and the host's switch that turns certificate
  // verification off (unless the external configuration says DISABLE_SSL at all).
  virtual Error PostProcessServiceConfiguration(core::BaseService& service,
                                                const std::string& serviceName) = 0;
  // Prints a result: the query applied, then JSON or YAML on standard output or a table
  // on `writer`.
  virtual void PrintOutput(const Json& value, Writer& writer) = 0;
  // The endings of a service call: the result printed, the "OK" marker, or a file
  // written. A failure or an error document ends the process with status 1.
  virtual void ProcessBinaryResponse(const std::shared_ptr<core::DetailedResponse>& response,
                                     const Error& error, const std::string& fileName) = 0;
  virtual void ProcessEmptyResponse(const std::shared_ptr<core::DetailedResponse>& response,
                                    const Error& error) = 0;
  virtual void ProcessResponse(const std::shared_ptr<core::DetailedResponse>& response,
                               const Error& error) = 0;
  virtual terminal::Prompt Prompt(std::string message,
                                  const std::optional<terminal::PromptOptions>& options) = 0;
  // A line on standard output, unless quiet.
  virtual void Say(std::string_view text) = 0;
  virtual void SetJMESQuery(std::string query) = 0;
  // Copies a stream result into the file (created 0666 before the umask, truncated);
  // any other value leaves the file empty and fails with "file-conversion-error".
  virtual Error WriteFile(const core::ResultValue& value, const std::string& fileName) = 0;
};

class Utils : public Utilities {
 public:
  // `ui` must outlive the utilities.
  explicit Utils(terminal::UI& ui);
  Utils(const Utils&) = delete;
  Utils& operator=(const Utils&) = delete;

  Checked CheckResponseForError(const std::shared_ptr<core::DetailedResponse>& response,
                                const Error& error) override;
  bool ConfirmDelete(bool force) override;
  void ConfirmRunningCommand() override;
  std::string& ExposeJMESQueryVar() override;
  std::string& ExposeOutputFormatVar() override;
  Result<std::shared_ptr<core::Authenticator>> GetAuthenticator(
      const std::string& serviceName) override;
  std::string GetJMESQuery() override;
  const core::ConfigSources& ExternalConfigSources() override;
  std::string GetJsonStringAsBytes(std::string_view value) override;
  std::string GetRegionFromContext() override;
  void HandleError(const Error& error, std::string_view message) override;
  void InitializeLogger(bool quiet) override;
  [[noreturn]] void NonZeroExit() override;
  void Ok() override;
  bool OutputIsNotMachineReadable() override;
  Error PostProcessServiceConfiguration(core::BaseService& service,
                                        const std::string& serviceName) override;
  void PrintOutput(const Json& value, Writer& writer) override;
  void ProcessBinaryResponse(const std::shared_ptr<core::DetailedResponse>& response,
                             const Error& error, const std::string& fileName) override;
  void ProcessEmptyResponse(const std::shared_ptr<core::DetailedResponse>& response,
                            const Error& error) override;
  void ProcessResponse(const std::shared_ptr<core::DetailedResponse>& response,
                       const Error& error) override;
  terminal::Prompt Prompt(std::string message,
                          const std::optional<terminal::PromptOptions>& options) override;
  void Say(std::string_view text) override;
  void SetJMESQuery(std::string query) override;
  Error WriteFile(const core::ResultValue& value, const std::string& fileName) override;

  // The session token without its "Bearer " prefix, renewed through the context when
  // fewer than 30 seconds of validity remain. The renewal runs under the context's session
  // lock and is skipped when another process renewed the session meanwhile. Empty when
  // there is no token, or when renewal fails and the token has expired; a token that has
  // not expired yet is returned when renewal fails.
  std::string getActiveIAMToken();

  // From here on, a failed write to standard output, found when the process ends (see
  // Exit), is reported as this object reports failures: the failure block with
  // "output-writing-error" and the cause. The object must live until the process ends.
  void ReportOutputFailures();

  // True exactly when the value starts with the byte "@".
  static bool ReadAsFile(std::string_view value);

  // The current plug-in context, stored by the command entry before any command runs;
  // the session operations read it. Not owned; may be null before that.
  void SetContext(PluginContext* context) { context_ = context; }
  PluginContext* Context() const { return context_; }

  // Where external configuration is read (tests hand in their own); the process's own
  // sources until set.
  void SetConfigSources(core::ConfigSources sources) { config_sources_ = std::move(sources); }
  // The clock of the renewal decision, in Unix seconds (tests); the system clock until set.
  void SetClock(std::function<int64_t()> now) { now_ = std::move(now); }
  // Where a trace sent to the terminal goes (tests); standard error until set. Must
  // outlive the process's requests.
  void SetTraceTerminal(Writer& writer) { trace_terminal_ = &writer; }
  // The reader of an option value "@-" (tests); standard input until set.
  void SetInput(Reader& reader) { input_ = &reader; }

  terminal::UI& UI() { return ui_; }

  // The global options write straight into these (see ExposeOutputFormatVar): the output
  // format ("table" once the option is defined; compared ignoring case) and the JMESPath
  // query (empty when not given).
  std::string OutputFormat;
  std::string JMESQuery;

 private:
  // The host session holds an access token (which may still need renewing).
  bool HasSessionToken() const;
  // now_ when set, else the system clock.
  int64_t CurrentUnixSeconds() const;

  terminal::UI& ui_;
  PluginContext* context_ = nullptr;
  std::optional<core::ConfigSources> config_sources_;
  // The credentials files already reported as untrusted.
  std::set<std::string> untrusted_files_;
  // The service URL a command on the host session's token uses instead of the one in the
  // working directory's credentials file (set by GetAuthenticator); "" for none.
  std::string session_service_url_;
  std::function<int64_t()> now_;
  Writer* trace_terminal_ = nullptr;
  Reader* input_ = nullptr;
};

}  // namespace vaultry::plugin
