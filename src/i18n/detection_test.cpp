/*
 * Runs the locale detector over tables of made-up variables, so the results do not depend on the
 * machine's own environment.
 */
#include "i18n/detection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace vaultry::i18n {
namespace {

// The lambda owns its copy of the map, so the lookup stays usable after this function returns. A
// name not in the map reads as empty, just as an unset variable does.
EnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
  };
}

// The rows cover precedence, cutting of encoding and modifier, and falling through: an empty
// LC_ALL gives way to LANG.
TEST(SystemLocaleDetector, ReadsThePosixVariablesInOrder) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* locale;
    const char* language;
  } cases[] = {
      {{}, "", ""},
      {{{"LANG", "zh_TW.UTF-8"}}, "zh_TW", "zh"},
      {{{"LANG", "de_DE@euro"}}, "de_DE", "de"},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, "sr_RS", "sr"},
      {{{"LANG", "fr"}}, "fr", "fr"},
      {{{"LANG", "pt-BR"}}, "pt-BR", "pt"},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "ko_KR"}, {"LANG", "de_DE"}}, "ja_JP", "ja"},
      {{{"LC_MESSAGES", "ko_KR"}, {"LANG", "de_DE"}}, "ko_KR", "ko"},
      {{{"LC_ALL", ""}, {"LANG", "it_IT"}}, "it_IT", "it"},
      // The plain C and POSIX locales say nothing about the language.
      {{{"LC_ALL", "C.UTF-8"}, {"LANG", "es_ES.UTF-8"}}, "es_ES", "es"},
      {{{"LC_ALL", "POSIX"}, {"LC_MESSAGES", "C"}}, "", ""},
      {{{"LANG", ".UTF-8"}}, "", ""},
  };
  for (const auto& c : cases) {
    SystemLocaleDetector detector(FakeEnv(c.env));
    EXPECT_EQ(c.locale, detector.DetectLocale()) << c.locale;
    EXPECT_EQ(c.language, detector.DetectLanguage()) << c.locale;
  }
}

}  // namespace
}  // namespace vaultry::i18n
