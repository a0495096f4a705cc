/*
 * Runs the start-up steps against the process-wide functions, once with a configured locale and
 * once with only a system one. Both tests share the installed functions, so each ends by putting
 * the identity back.
 */
#include "i18n/localisation_startup.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace vaultry::i18n {
namespace {

class French : public LocaleSource {
 public:
  std::string Locale() const override { return "fr_FR"; }
};

class NoSystemLocale : public Detector {
 public:
  std::string DetectLanguage() const override { return ""; }
  std::string DetectLocale() const override { return ""; }
};

TEST(Startup, BindsTAndSdkTForTheProcess) {
  EXPECT_EQ("FAILED", SdkT("FAILED"));  // the identity before start-up
  StartLocalisation(French(), NoSystemLocale());
  EXPECT_EQ("Rien à afficher.", T("no-data-for-table"));
  EXPECT_EQ("FAILED", SdkT("FAILED"));
  EXPECT_EQ("Please enter a number between 1 to 3.",
            SdkT("Please enter a number between 1 to {{.Count}}.", {{"Count", 3}}));

  // There is no de_AT catalogue; the German one must serve it.
  ChooseSdkLocale("de_AT");
  EXPECT_EQ("FEHLGESCHLAGEN", SdkT("FAILED"));
  EXPECT_EQ("Rien à afficher.", T("no-data-for-table"));  // T never changes
  ChooseSdkLocale("");
  EXPECT_EQ("FAILED", SdkT("FAILED"));
  ChooseSdkLocale("zh_TW");
  EXPECT_EQ("確定", SdkT("OK"));

  // The first expectation above needs the identity, so a repeated run depends on this reset.
  SetT({});
  SetSdkT({});
}

TEST(Startup, NoConfiguredLocaleFallsBackToTheSystem) {
  // The lambda plays the environment: only LANG is set, and its encoding suffix must not prevent
  // the match with ja_JP.
  StartLocalisation(NoLocaleSource(), SystemLocaleDetector([](const char* name) {
                      return std::string(name) == "LANG" ? "ja_JP.UTF-8" : "";
                    }));
  EXPECT_EQ("表示されるものはありません。", T("no-data-for-table"));
  EXPECT_EQ("FAILED", SdkT("FAILED"));
  SetT({});
  SetSdkT({});
}

}  // namespace
}  // namespace vaultry::i18n
