/*
 * Tests the locale choice at three levels: the name functions alone, Init with fixed answers for
 * configuration and system, and loading by exact name. Tests that load a catalogue pass a
 * CatalogueStore of their own, so its file list shows what was chosen and the process-wide store
 * is not involved. The expected messages come from the embedded catalogues, so rewording a
 * translation means changing them here too.
 */
#include "i18n/plugin_locale.h"

#include <gtest/gtest.h>

namespace vaultry::i18n {
namespace {

class FixedLocale : public LocaleSource {
 public:
  explicit FixedLocale(std::string locale) : locale_(std::move(locale)) {}
  std::string Locale() const override { return locale_; }

 private:
  std::string locale_;
};

class FixedDetector : public Detector {
 public:
  FixedDetector(std::string locale, std::string language)
      : locale_(std::move(locale)), language_(std::move(language)) {}
  std::string DetectLanguage() const override {
    ++calls;
    return language_;
  }
  std::string DetectLocale() const override {
    ++calls;
    return locale_;
  }
  // Counts both queries, so that a test can prove the system was not asked. It is mutable because
  // the overridden methods are const.
  mutable int calls = 0;

 private:
  std::string locale_;
  std::string language_;
};

TEST(PluginLocale, NormalizeLocaleTurnsOnlyTheFirstDash) {
  EXPECT_EQ("zh_hans", normalizeLocale("zh-Hans"));
  EXPECT_EQ("zh_hant-tw", normalizeLocale("zh-Hant-TW"));
  EXPECT_EQ("en_us", normalizeLocale("EN_US"));
  EXPECT_EQ("", normalizeLocale(""));
}

// "zh-Hant-TW" becomes "zh_hant-tw", which equals no supported name and is too long for the
// regional Chinese names; "zh-tw-x" fails the same way. A bare "zh" is left to
// defaultLocaleForLang.
TEST(PluginLocale, SupportedLocale) {
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"zh-TW", "zh_Hant"},   {"zh-HK", "zh_Hant"}, {"zh-SG", "zh_Hans"},
      {"zh_CN", "zh_Hans"},   {"EN-us", "en_US"},   {"zh-Hans", "zh_Hans"},
      {"zh_hant", "zh_Hant"}, {"pt_BR", "pt_BR"},   {"en_GB", ""},
      {"zh-Hant-TW", ""},     {"zh", ""},           {"", ""},
      {"zh-tw-x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, supportedLocale(c.name)) << c.name;
}

TEST(PluginLocale, DefaultLocaleForLang) {
  struct Case {
    const char* language;
    const char* want;
  } cases[] = {
      {"en", "en_US"}, {"pt", "pt_BR"}, {"zh", "zh_Hans"}, {"DE", "de_DE"}, {"ko", "ko_KR"},
      {"eng", ""},     {"e", ""},       {"", ""},          {"nl", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, defaultLocaleForLang(c.language)) << c.language;
}

// The system's "zh-Hant-TW" ends in zh_Hans: the full name matches nothing, and the language alone
// takes the first Chinese entry. A configured "nl_NL" has neither a catalogue nor a related
// locale, so the system's ja_JP decides.
TEST(PluginLocale, InitChoosesByConfigurationThenSystem) {
  struct Case {
    const char* configured;
    const char* system_locale;
    const char* system_language;
    const char* chosen;
  } cases[] = {
      {"", "zh-TW", "zh", "zh_Hant"},
      {"", "zh-SG", "zh", "zh_Hans"},
      {"", "EN-us", "en", "en_US"},
      {"", "zh-Hans", "zh", "zh_Hans"},
      {"", "en-GB", "en", "en_US"},
      {"", "pt-PT", "pt", "pt_BR"},
      {"", "de-AT", "de", "de_DE"},
      {"", "zh-Hant-TW", "zh", "zh_Hans"},
      {"", "nl-NL", "nl", "en_US"},
      {"", "", "", "en_US"},
      // A configured locale without a catalogue of its own gets the closest one.
      {"fr_fr", "de_DE", "de", "fr_FR"},
      {"de_AT", "fr_FR", "fr", "de_DE"},
      {"nl_NL", "ja_JP", "ja", "ja_JP"},
  };
  for (const auto& c : cases) {
    // A fresh store for each case: files from an earlier one would show up in the comparison
    // below.
    CatalogueStore store;
    FixedDetector detector(c.system_locale, c.system_language);
    Init(FixedLocale(c.configured), detector, store);
    // Exactly one plug-in catalogue is decompressed.
    EXPECT_EQ(
        std::vector<std::string>{"plugin:i18n/resources/" + std::string(c.chosen) + ".all.json"},
        store.Files())
        << c.configured << "|" << c.system_locale;
  }
}

TEST(PluginLocale, ConfiguredLocaleWinsWithoutAskingTheSystem) {
  CatalogueStore store;
  FixedDetector detector("de_DE", "de");
  auto t = Init(FixedLocale("fr_FR"), detector, store);
  // fr_FR loads at the first try, so Init returns before it reaches the detector.
  EXPECT_EQ(0, detector.calls);
  EXPECT_EQ("Rien à afficher.", t("no-data-for-table", {}));
  EXPECT_EQ("Erreur lors de la lecture du fichier 'a.txt'",
            t("file-reading-error", {{"FILENAME", "a.txt"}}));
  EXPECT_EQ("not-an-id", t("not-an-id", {}));
}

TEST(PluginLocale, InitWithLocaleNeedsAnExactName) {
  CatalogueStore store;
  auto t = initWithLocale("ko_KR", store);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ("표시할 항목이 없습니다.", (*t)("no-data-for-table", {}));
  // The name goes into the path unchanged, so the lower-case spelling finds no file; only Init
  // looks for a close match.
  EXPECT_EQ("Asset i18n/resources/ko_kr.all.json not found",
            initWithLocale("ko_kr", store).error().message());
  EXPECT_TRUE(loadFromAsset("ko_KR", store).ok());
  EXPECT_EQ(1u, store.Files().size());  // loaded once only
}

}  // namespace
}  // namespace vaultry::i18n
