#include "plugin/startup.h"

#include <memory>

#include "host/env.h"
#include "host/repository.h"
#include "i18n/detection.h"
#include "i18n/localisation_startup.h"
#include "plugin/commands/service_commands.h"
#include "terminal/color.h"
#include "terminal/streams.h"

namespace vaultry::plugin {
namespace {

// Created by StartUp. Both live as long as the process and are never torn down: nothing
// is left to save when it ends, and freeing a parsed record only delays the exit.
const host::ProcessEnvironment* startUpEnvironment = nullptr;
std::shared_ptr<host::Repository>* startUpHostConfig = nullptr;

}  // namespace

void StartUp() {
  terminal::InitTerminal(terminal::ProcessEnv);
  // The plug-in's language follows the host file's locale, else the system's. A host file
  // that cannot be read counts as having no locale here; the plug-in context reads it
  // again and reports it when a command needs the session.
  startUpEnvironment = new host::ProcessEnvironment();
  startUpHostConfig =
      new std::shared_ptr<host::Repository>(host::NewCoreConfig(*startUpEnvironment, nullptr));
  i18n::StartLocalisation(**startUpHostConfig, i18n::SystemLocaleDetector());
  InitForceDescription();
}

std::shared_ptr<host::Repository> HostConfigReadAtStart() {
  return startUpHostConfig != nullptr ? *startUpHostConfig : nullptr;
}

}  // namespace vaultry::plugin
