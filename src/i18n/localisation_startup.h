// The localisation steps of the process start-up, in the order the rest of the program
// relies on.
#pragma once

#include <string_view>

#include "i18n/detection.h"
#include "i18n/plugin_locale.h"

namespace vaultry::i18n {

// Loads the English host-SDK catalogue and binds SdkT to it, then binds T to the
// function Init(configuration, detector) chooses. Call once, before any command code.
void StartLocalisation(const LocaleSource& configuration, const Detector& detector);

// Binds SdkT to the host-SDK language for `locale` (the plug-in context's locale): empty
// or "en_US" gives English. Call after StartLocalisation.
void ChooseSdkLocale(std::string_view locale);

}  // namespace vaultry::i18n
