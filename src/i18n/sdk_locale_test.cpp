/*
 * Checks which catalogue is chosen for a list of names, how names are parsed and normalised, and
 * what a failed load leaves behind. The fixture gives each test its own store with English already
 * loaded, as Tfunc requires. The choice is then read off the translation of a single word.
 */
#include "i18n/sdk_locale.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/exit.h"

namespace vaultry::i18n::sdk {
namespace {

class SdkLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(LoadAssetInto("i18n/resources/en_US.all.json", store_).ok());
  }
  // FAILED is also the English text, so getting it back unchanged means that English was chosen.
  std::string Failed(std::vector<std::string> names) { return Tfunc(names, store_)("FAILED", {}); }
  CatalogueStore store_;
};

TEST_F(SdkLocaleTest, ChoosesByLongestMatchingPrefix) {
  struct Case {
    std::vector<std::string> names;
    const char* failed;
  } cases[] = {
      {{}, "FAILED"},
      {{""}, "FAILED"},
      {{"en_US"}, "FAILED"},
      {{"fr_FR"}, "ECHEC"},
      {{"de_AT"}, "FEHLGESCHLAGEN"},
      {{"zh_TW"}, "失敗"},
      {{"zh_HK"}, "失敗"},
      {{"zh_CN"}, "失败"},
      {{"zh"}, "失败"},
      {{"zh_Hant"}, "失敗"},
      {{"ko"}, "실패"},
      {{"nl_NL"}, "FAILED"},
      {{"it_IT.UTF-8"}, "NON RIUSCITO"},
      {{"x"}, "FAILED"},  // not a language: never a prefix of "es-es" or the like
      {{"", "nl_NL", "pt_PT"}, "COM FALHA"},
      {{"en_US", "fr_FR"}, "FAILED"},
      {{"nl, ko;q=0.8"}, "실패"},
  };
  for (const auto& c : cases) {
    std::string names;
    // The brackets make an empty name visible in a failure message, as [].
    for (const auto& n : c.names) names += "[" + n + "]";
    EXPECT_EQ(c.failed, Failed(c.names)) << names;
  }
}

TEST_F(SdkLocaleTest, FillsTemplatesAndLoadsOnlyTheChosenCatalogue) {
  auto t = Tfunc({"es_ES"}, store_);
  EXPECT_EQ("Introduzca un número entre 1 y 3.",
            t("Please enter a number between 1 to {{.Count}}.", {{"Count", 3}}));
  EXPECT_EQ(
      "Please enter a number between 1 to 3.",
      Tfunc({"en_US"}, store_)("Please enter a number between 1 to {{.Count}}.", {{"Count", 3}}));
  // Not the exact "en_US", so this goes through the search and loadAsset; the list below shows
  // that English is not added a second time.
  Tfunc({"en-US"}, store_);
  EXPECT_EQ((std::vector<std::string>{"sdk:i18n/resources/en_US.all.json",
                                      "sdk:i18n/resources/es_ES.all.json"}),
            store_.Files());
}

TEST(SdkLocale, NormalizeAndSupportedLocales) {
  EXPECT_EQ("zh-hans", normalizeLocale("zh_Hans"));
  EXPECT_EQ("zh-hant-tw", normalizeLocale("zh_Hant-TW"));
  std::map<std::string, std::string> want;
  // The whole map is compared, so a catalogue added to the resources needs its name here too.
  for (const char* name : {"de_DE", "en_US", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR",
                           "zh_Hans", "zh_Hant"}) {
    want[normalizeLocale(name)] = "i18n/resources/" + std::string(name) + ".all.json";
  }
  EXPECT_EQ(want, supportedLocales());
  // Spelled out by hand, because the other keys come from the function under test.
  EXPECT_EQ(1u, want.count("zh-hant"));
}

TEST(SdkLocale, ParseLanguageTags) {
  EXPECT_EQ((std::vector<std::string>{"de-de"}), ParseLanguageTags("de_DE.UTF-8"));
  EXPECT_EQ((std::vector<std::string>{"fr-ch", "fr"}), ParseLanguageTags(" fr-CH , fr;q=0.9"));
  EXPECT_EQ((std::vector<std::string>{}), ParseLanguageTags(""));
  // The language parts are "x", "c" and "posix", and none is in the table of codes.
  EXPECT_EQ((std::vector<std::string>{}), ParseLanguageTags("x-y, C, POSIX"));
}

TEST(SdkLocale, LoadAssetStopsTheProgramOnAMissingFile) {
  CatalogueStore store;
  EXPECT_EQ(
      "Could not load asset 'i18n/resources/xx.all.json': "
      "Asset i18n/resources/xx.all.json not found",
      LoadAssetInto("i18n/resources/xx.all.json", store).message());
  // While this object lives, Exit throws ExitCalled instead of ending the test process.
  ExitRecorder exits;
  StringWriter err;
  try {
    loadAsset("i18n/resources/xx.all.json", store, err);
    ADD_FAILURE() << "loadAsset returned";
  } catch (const ExitCalled& e) {
    EXPECT_EQ(1, e.status);
  }
  EXPECT_EQ(
      "Could not load asset 'i18n/resources/xx.all.json': Asset i18n/resources/xx.all.json not "
      "found\n",
      err.str());
  // A failed load must not be recorded, or HasFile would make the next attempt look like a
  // success.
  EXPECT_TRUE(store.Files().empty());
}

}  // namespace
}  // namespace vaultry::i18n::sdk
