// The endings of a command that do not depend on the service's answer: the failure exit,
// the progress line and the "OK" marker, and reading option values from files.
#include <cerrno>
#include <cstring>

#include "base/exit.h"
#include "base/file.h"
#include "i18n/i18n.h"
#include "plugin/utils.h"

namespace vaultry::plugin {
namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void Utils::HandleError(const Error& error, std::string_view message) {
  if (!error) {
    return;
  }
  // Passed without an argument list: a "%" in the message or the cause is printed as is.
  ui_.Failed(std::string(message) + ":\n" + error.message());
  NonZeroExit();
}

void Utils::NonZeroExit() { Exit(1); }

bool Utils::OutputIsNotMachineReadable() {
  return !EqualsIgnoringCase(OutputFormat, "json") && !EqualsIgnoringCase(OutputFormat, "yaml");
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
  auto contents = ReadWholeFile(name);
  HandleError(contents.error(), i18n::T("file-reading-error", {{"FILENAME", name}}));
  return std::move(contents).value();
}

}  // namespace vaultry::plugin
