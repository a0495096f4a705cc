/*
 * Picks the plug-in's locale and turns its catalogue into a translate function. Init tries the
 * configured name, then the closest supported one, then the system's answers, and hands each
 * candidate to initWithLocale, which loads the file into the store and binds to its language tag.
 * A failed load returns before anything is added, so a rejected candidate leaves no file in the
 * store.
 */
#include "i18n/plugin_locale.h"

#include <string_view>

#include "base/ascii.h"
#include "i18n/resources.h"

namespace vaultry::i18n {
namespace {

// The best supported locale for a name that has no catalogue of its own; empty if none.
std::string ClosestLocale(std::string_view name) {
  std::string locale = supportedLocale(name);
  // "de_AT" is cut to "de", which leads to de_DE. A name without a separator is used whole,
  // because substr accepts npos as its count.
  if (locale.empty()) locale = defaultLocaleForLang(name.substr(0, name.find_first_of("_-")));
  return locale;
}

}  // namespace

std::string normalizeLocale(std::string_view name) {
  std::string out(name);
  auto dash = out.find('-');
  if (dash != std::string::npos) out[dash] = '_';
  return AsciiLower(out);
}

std::string supportedLocale(std::string_view name) {
  std::string normalized = normalizeLocale(name);
  for (auto locale : kSupportedLocales) {
    if (normalized == AsciiLower(locale)) return std::string(locale);
  }
  // The Chinese catalogues are named by script, so regional names need this mapping: "zh-TW"
  // becomes "zh_tw" and gives zh_Hant.
  if (normalized.size() == 5) {
    if (normalized == "zh_cn" || normalized == "zh_sg") return "zh_Hans";
    if (normalized == "zh_hk" || normalized == "zh_tw") return "zh_Hant";
  }
  return "";
}

std::string defaultLocaleForLang(std::string_view language) {
  std::string lang = AsciiLower(language);
  if (lang.size() != 2) return "";
  for (auto locale : kSupportedLocales) {
    if (locale.substr(0, 2) == lang) return std::string(locale);
  }
  return "";
}

Error loadFromAsset(std::string_view locale, CatalogueStore& store) {
  std::string file = std::string(locale) + ".all.json";
  std::string path = "i18n/resources/" + file;
  // The prefix tells this file from the host SDK's, which has the same path in its own set.
  std::string key = "plugin:" + path;
  if (store.HasFile(key)) return Error();
  // A compiled table needs neither decompressing nor parsing; an empty span means there is none
  // for this path.
  if (auto compiled = CompiledAsset(path); !compiled.empty()) {
    store.AddCompiled(key, LanguageTag(locale), compiled);
    return Error();
  }
  auto bytes = Asset(path);
  if (!bytes.ok()) return bytes.error();
  auto entries = ParseCatalogue(std::move(*bytes));
  if (!entries.ok()) return entries.error();
  store.AddFile(key, LanguageTag(locale), std::move(*entries));
  return Error();
}

Result<TranslateFunc> initWithLocale(std::string_view locale, CatalogueStore& store) {
  if (Error e = loadFromAsset(locale, store); !e.ok()) return e;
  return BindTranslator(store, LanguageTag(locale));
}

TranslateFunc Init(const LocaleSource& configuration, const Detector& detector,
                   CatalogueStore& store) {
  std::string configured = configuration.Locale();
  if (!configured.empty()) {
    if (auto t = initWithLocale(configured, store); t.ok()) return *t;
    std::string closest = ClosestLocale(configured);
    if (!closest.empty()) {
      if (auto t = initWithLocale(closest, store); t.ok()) return *t;
    }
  }
  // The detector is first asked here, so a configured locale that loads costs no system look-up.
  std::string locale = supportedLocale(detector.DetectLocale());
  if (locale.empty()) locale = defaultLocaleForLang(detector.DetectLanguage());
  if (locale.empty()) locale = kDefaultLocale;
  if (auto t = initWithLocale(locale, store); t.ok()) return *t;
  // Only reached when the program was built without its catalogues: every message then
  // shows as its ID.
  return BindTranslator(store, LanguageTag(locale));
}

}  // namespace vaultry::i18n
