// The plug-in's locale: choosing it at start-up and loading its catalogue.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/error.h"
#include "i18n/catalogue.h"
#include "i18n/detection.h"
#include "i18n/i18n.h"

namespace vaultry::i18n {

// The locales both catalogue sets exist for. The order breaks ties: the first name that
// fits wins.
inline constexpr std::array<std::string_view, 10> kSupportedLocales = {
    "en_US", "de_DE", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR", "zh_Hans", "zh_Hant"};

inline constexpr std::string_view kDefaultLocale = "en_US";

// Where the host configuration's locale comes from. The host configuration store
// implements it; Locale() is empty when no locale is set or the configuration cannot be
// read.
class LocaleSource {
 public:
  virtual ~LocaleSource() = default;
  virtual std::string Locale() const = 0;
};

// A configuration that sets no locale.
class NoLocaleSource : public LocaleSource {
 public:
  std::string Locale() const override { return ""; }
};

// Chooses the plug-in's locale and returns the translate function for it:
//  1. the configured locale, as it stands;
//  2. else the system locale, if supportedLocale() knows it;
//  3. else the system language, if defaultLocaleForLang() knows it;
//  4. else en_US.
// A configured locale that has no catalogue ("fr_fr", "de_AT") is matched like a system
// locale (supportedLocale, then defaultLocaleForLang of its language); when that fails
// too the choice goes on at step 2. Loads exactly one plug-in catalogue into `store`.
TranslateFunc Init(const LocaleSource& configuration, const Detector& detector,
                   CatalogueStore& store = ProcessStore());

// Loads the catalogue of `locale` and returns a translate function bound to its language.
// Fails when there is no catalogue for `locale` (exact name).
Result<TranslateFunc> initWithLocale(std::string_view locale,
                                     CatalogueStore& store = ProcessStore());

// Loads the plug-in catalogue "i18n/resources/<locale>.all.json" into `store`, under the
// language tag of `locale`.
Error loadFromAsset(std::string_view locale, CatalogueStore& store = ProcessStore());

// The supported locale that `name` names, ignoring case and "-" versus "_"
// ("zh-tw" -> "zh_Hant", "EN-us" -> "en_US"); empty when there is none.
std::string supportedLocale(std::string_view name);

// The first supported locale of a two-letter language ("pt" -> "pt_BR", "zh" ->
// "zh_Hans"); empty for anything else.
std::string defaultLocaleForLang(std::string_view language);

// The plug-in's normal form: the first "-" (only the first) becomes "_", then all is
// lower-cased ("zh-Hant-TW" -> "zh_hant-tw").
std::string normalizeLocale(std::string_view name);

}  // namespace vaultry::i18n
