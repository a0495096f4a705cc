// The host SDK's locale: the language of SdkT, chosen from a list of locale names.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/writer.h"
#include "i18n/catalogue.h"
#include "i18n/i18n.h"

namespace vaultry::i18n::sdk {

// The host SDK's normal form: every "_" becomes "-", then all is lower-cased
// ("zh_Hans" -> "zh-hans").
std::string normalizeLocale(std::string_view name);

// Normalised locale name ("de-de" ... "zh-hant") -> path of its embedded host-SDK
// catalogue.
std::map<std::string, std::string> supportedLocales();

// The language tags of a locale list such as "de_DE.UTF-8" or "fr-CH, fr;q=0.9": pieces
// split at ",", ";" and ".", trimmed, lower-cased, "_" turned into "-". Pieces whose
// language subtag is not a known language code are dropped.
std::vector<std::string> ParseLanguageTags(std::string_view name);

// The translate function for the first of `names` that has a host-SDK catalogue;
// English when none has. An empty name is skipped; "en_US" (exactly) stops the search
// with English. Each tag is tried as a whole, then with trailing "-..." parts dropped,
// against the beginnings of the supported names: de_AT gives German, zh_TW and zh_HK
// Traditional Chinese, zh_CN, zh_SG and a bare zh Simplified Chinese. The chosen
// catalogue is loaded into `store` (at most once per process); the English one must
// already be there (see loadAsset).
TranslateFunc Tfunc(const std::vector<std::string>& names, CatalogueStore& store = ProcessStore());

// Loads the host-SDK catalogue at `path` into `store`, under the language tag of its file
// name. Errors: "Could not load asset '<path>': <cause>" and
// "Could not load translations '<path>': <cause>".
Error LoadAssetInto(std::string_view path, CatalogueStore& store);

// LoadAssetInto, ending the process (status 1, the error's text on `err`) on failure.
// With the embedded catalogues and their own paths that cannot happen.
void loadAsset(std::string_view path, CatalogueStore& store = ProcessStore(),
               Writer& err = StandardError());

}  // namespace vaultry::i18n::sdk
