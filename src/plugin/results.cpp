// The endings of a command: the service's answer printed, the "OK" marker, a stream
// written to a file, or the failure exit; and the small services around a call: the
// progress line, the delete question, option values read from files or standard input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/control_text.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/format.h"
#include "base/reader.h"
#include "i18n/i18n.h"
#include "plugin/output/print_output.h"
#include "plugin/utilities.h"
#include "terminal/streams.h"

namespace vaultry::plugin {
namespace {

// The option value "@-" names standard input rather than a file.
constexpr const char* kStandardInputName = "-";

// An option's file, or standard input, is bounded as the configuration files are: no
// request body the service takes comes near it, and a mistaken name (@/dev/zero, a log
// that grows) cannot fill the memory.
constexpr size_t kMaxOptionFileSize = kMaxConfigFileSize;

// The most of a failure's cause that is shown. A cause can be an answer's whole body (an
// error page, or a hostile answer of megabytes); what follows this many bytes is left
// out, and a line says how much.
constexpr size_t kMaxShownCauseBytes = 64 * 1024;

// The failure text as it reaches the terminal. The cause is often text from the network,
// so every control character in the text is made visible (line feeds and tabs stay): an
// answer must not be able to set the window title, clear the screen or move the cursor
// back over "FAILED". A long cause is cut at a character boundary.
std::string ShownFailure(std::string_view message, std::string_view cause) {
  std::string text = EscapeControls(message);
  text += ":\n";
  if (cause.size() <= kMaxShownCauseBytes) {
    text += EscapeControls(cause);
    return text;
  }
  size_t cut = kMaxShownCauseBytes;
  // Back to the first byte of the character the cut would split (UTF-8 continuation
  // bytes are 10xxxxxx; a character has at most three of them).
  for (int back = 0; back < 3 && (static_cast<unsigned char>(cause[cut]) & 0xC0) == 0x80; ++back) {
    --cut;
  }
  text += EscapeControls(cause.substr(0, cut));
  text += '\n';
  text += i18n::T("bytes-not-shown", {{"COUNT", std::to_string(cause.size() - cut)}});
  return text;
}

// What an answer holds once the service call is over: a result to print, the service's
// error document, or a failure.
struct Outcome {
  core::ResultValue result;
  std::optional<core::ResultValue> errorResult;
  Error error;
};

// A decoded JSON null is no document: an answer of "null" that failed to decode is
// reported by its error, not printed as an empty error document.
bool HasValue(const core::ResultValue& value) {
  if (const Json* json = std::get_if<Json>(&value)) return !json->is_null();
  if (const auto* document = std::get_if<std::shared_ptr<const JsonTree>>(&value)) {
    return *document && !(*document)->root().is_null();
  }
  return !std::holds_alternative<std::monostate>(value);
}

// The generic form of a result that is not a parsed document, taken over from `value`.
// Texts stay texts and bytes become their base64 text, as JSON carries them; an unread
// stream has no JSON form.
Result<Json> GenericValue(core::ResultValue&& value) {
  struct Visitor {
    Result<Json> operator()(std::monostate) const { return Json(nullptr); }
    Result<Json> operator()(Json& json) const { return std::move(json); }
    Result<Json> operator()(const std::shared_ptr<const JsonTree>& document) const {
      return document ? ToJson(document->root()) : Json(nullptr);
    }
    Result<Json> operator()(const std::string& text) const { return Json(text); }
    Result<Json> operator()(const std::vector<uint8_t>& bytes) const {
      return Json(EncodeBase64(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
    }
    Result<Json> operator()(const std::shared_ptr<http::Reader>&) const {
      return Error("an unread answer stream cannot be written as JSON");
    }
  };
  return std::visit(Visitor{}, value);
}

// Prints a result or an error document: a parsed document is read in place (a listing
// can be many megabytes), any other value in its generic form.
void PrintResult(Utils& utils, core::ResultValue&& value, Writer& writer) {
  if (const auto* document = std::get_if<std::shared_ptr<const JsonTree>>(&value);
      document && *document) {
    PrintOutput(OutputSettingsOf(utils), (*document)->root(), writer);
    return;
  }
  Result<Json> generic = GenericValue(std::move(value));
  utils.HandleError(generic.error(), i18n::T("json-conversion-error"));
  utils.PrintOutput(*generic, writer);
}

// First matching row wins: no answer at all; a success; an error with the service's
// decoded error document; an error whose body stayed undecoded; any other error.
Outcome GetResult(terminal::UI& ui, const std::shared_ptr<core::DetailedResponse>& response,
                  const Error& error) {
  Outcome outcome;
  if (!response && error.ok()) {
    outcome.error = Error(i18n::T("no-service-response-error"));
  } else if (response && error.ok()) {
    outcome.result = response->Result;
  } else if (response && HasValue(response->Result)) {
    ui.Failed("");
    outcome.errorResult = response->Result;
  } else if (response && response->RawResult) {
    outcome.error = Error(*response->RawResult);
  } else {
    outcome.error = error;
  }
  return outcome;
}

}  // namespace

Utilities::Checked Utils::CheckResponseForError(
    const std::shared_ptr<core::DetailedResponse>& response, const Error& error) {
  Outcome outcome = GetResult(ui_, response, error);
  HandleError(outcome.error, i18n::T("response-processing-error"));
  if (!outcome.errorResult) {
    return Checked{true, std::move(outcome.result)};
  }
  // An error document is always a table on the error stream, whatever was asked for.
  OutputFormat = "table";
  JMESQuery.clear();
  PrintResult(*this, std::move(*outcome.errorResult), ui_.ErrWriter());
  return Checked{false, {}};
}

void Utils::ProcessResponse(const std::shared_ptr<core::DetailedResponse>& response,
                            const Error& error) {
  Checked checked = CheckResponseForError(response, error);
  if (!checked.proceed) {
    NonZeroExit();
  }
  PrintResult(*this, std::move(checked.result), ui_.Writer());
}

void Utils::ProcessEmptyResponse(const std::shared_ptr<core::DetailedResponse>& response,
                                 const Error& error) {
  if (!CheckResponseForError(response, error).proceed) {
    NonZeroExit();
  }
  Ok();
  if (!OutputIsNotMachineReadable()) {
    PrintOutput(Json(""), ui_.Writer());
  }
}

void Utils::ProcessBinaryResponse(const std::shared_ptr<core::DetailedResponse>& response,
                                  const Error& error, const std::string& fileName) {
  Checked checked = CheckResponseForError(response, error);
  if (!checked.proceed) {
    NonZeroExit();
  }
  HandleError(WriteFile(checked.result, fileName),
              i18n::T("file-response-error", {{"FILENAME", fileName}}));
  Ok();
  if (OutputIsNotMachineReadable()) {
    ui_.Verbose(i18n::T("output-file-confirmation", {{"FILENAME", fileName}}));
  } else {
    PrintOutput(Json(""), ui_.Writer());
  }
}

Error Utils::WriteFile(const core::ResultValue& value, const std::string& fileName) {
  int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    return Error(Format("open %s: %s", fileName, std::strerror(errno)));
  }
  const auto* stream = std::get_if<std::shared_ptr<http::Reader>>(&value);
  if (stream == nullptr || !*stream) {
    ::close(fd);
    return Error(i18n::T("file-conversion-error"));
  }
  // The stream is the caller's: it is read to its end but not closed here.
  Error copyError;
  char buffer[64 * 1024];
  while (true) {
    Result<size_t> n = (*stream)->Read(buffer, sizeof buffer);
    if (!n.ok()) {
      copyError = n.error();
      break;
    }
    if (*n == 0) break;
    for (size_t done = 0; done < *n;) {
      ssize_t written = ::write(fd, buffer + done, *n - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        copyError = Error(Format("write %s: %s", fileName, std::strerror(errno)));
        break;
      }
      done += static_cast<size_t>(written);
    }
    if (!copyError.ok()) break;
  }
  ::close(fd);
  return copyError;
}

bool Utils::ConfirmDelete(bool force) {
  if (force) {
    return true;
  }
  bool answer = false;
  terminal::PromptOptions options;
  options.Required = true;
  terminal::Prompt prompt = ui_.Prompt(i18n::T("confirm-delete"), options);
  HandleError(prompt.Resolve(&answer), i18n::T("confirmation-error"));
  return answer;
}

void Utils::PrintOutput(const Json& value, Writer& writer) {
  plugin::PrintOutput(OutputSettingsOf(*this), value, writer);
}

void Utils::HandleError(const Error& error, std::string_view message) {
  if (error.ok()) {
    return;
  }
  // Passed without an argument list: a "%" in the message or the cause is printed as is.
  ui_.Failed(ShownFailure(message, error.message()));
  NonZeroExit();
}

void Utils::NonZeroExit() { Exit(1); }

void Utils::ReportOutputFailures() {
  SetOutputFailureReporter([this](const std::string& cause) {
    ui_.Failed(ShownFailure(i18n::T("output-writing-error"), cause));
  });
}

bool Utils::OutputIsNotMachineReadable() {
  const std::string format = AsciiLower(OutputFormat);
  return format != "json" && format != "yaml";
}

void Utils::ConfirmRunningCommand() {
  if (OutputIsNotMachineReadable()) {
    ui_.Verbose("...");
  }
}

void Utils::Ok() {
  if (OutputIsNotMachineReadable()) {
    ui_.Ok();
  }
}

void Utils::Say(std::string_view text) { ui_.Verbose(text); }

bool Utils::ReadAsFile(std::string_view value) { return !value.empty() && value[0] == '@'; }

std::string Utils::GetJsonStringAsBytes(std::string_view value) {
  if (!ReadAsFile(value)) {
    return std::string(value);
  }
  std::string name(value.substr(1));
  // "@-" reads standard input, so that a secret need not appear in the process list or
  // the shell's history; a file named "-" is still reachable as "@./-".
  Result<std::string> contents = name == kStandardInputName
                                     ? ReadToEnd(input_ != nullptr ? *input_ : StandardInput(),
                                                 "standard input", kMaxOptionFileSize)
                                     : ReadWholeFile(name, kMaxOptionFileSize);
  HandleError(contents.error(), i18n::T("file-reading-error", {{"FILENAME", name}}));
  return std::move(contents).value();
}

}  // namespace vaultry::plugin
