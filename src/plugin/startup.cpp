#include "plugin/startup.h"

#include <memory>

#include "host/env.h"
#include "host/repository.h"
#include "i18n/detection.h"
#include "i18n/startup.h"
#include "plugin/commands/service_commands.h"
#include "terminal/color.h"
#include "terminal/streams.h"

namespace vaultry::plugin {
namespace {

const host::Repository* startUpHostConfig = nullptr;

}  // namespace

void StartUp() {
  terminal::InitTerminal(terminal::ProcessEnv);
  // The plug-in's language follows the host file's locale, else the system's. A host file
  // that cannot be read counts as having no locale here; the plug-in context reports it
  // when a command needs the session.
  // Both live as long as the process and are never torn down: nothing is left to save
  // when it ends, and freeing a parsed record only delays the exit.
  static const auto* environment = new host::ProcessEnvironment();
  static const auto* hostConfig =
      new std::shared_ptr<host::Repository>(host::NewCoreConfig(*environment, nullptr));
  startUpHostConfig = hostConfig->get();
  i18n::StartLocalisation(**hostConfig, i18n::SystemLocaleDetector());
  InitForceDescription();
}

std::optional<host::CVConfigData> HostRecordReadAtStart() {
  if (startUpHostConfig == nullptr) return std::nullopt;
  return startUpHostConfig->ReadRecord();
}

}  // namespace vaultry::plugin
