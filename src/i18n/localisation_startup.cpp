/*
 * Loads the English host-SDK catalogue before binding SdkT, then lets Init pick the plug-in's
 * language for T; a later locale choice rebinds SdkT alone.
 */
#include "i18n/localisation_startup.h"

#include <string>

#include "i18n/catalogue.h"
#include "i18n/i18n.h"
#include "i18n/sdk_locale.h"

namespace vaultry::i18n {

void StartLocalisation(const LocaleSource& configuration, const Detector& detector) {
  sdk::loadAsset("i18n/resources/en_US.all.json");
  SetSdkT(sdk::Tfunc({std::string(kDefaultLocale)}));
  SetT(Init(configuration, detector));
}

void ChooseSdkLocale(std::string_view locale) { SetSdkT(sdk::Tfunc({std::string(locale)})); }

}  // namespace vaultry::i18n
