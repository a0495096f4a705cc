/*
 * Derives the user's locale from environment variables read through a replaceable lookup function;
 * the language is the part of that locale before "_" or "-".
 */
#include "i18n/detection.h"

#include <cstdlib>
#include <utility>

namespace vaultry::i18n {

EnvLookup ProcessEnvironment() {
  return [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value ? value : "");
  };
}

SystemLocaleDetector::SystemLocaleDetector(EnvLookup env) : env_(std::move(env)) {}

std::string SystemLocaleDetector::DetectLocale() const {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = env_(name);
    // Cut before the comparison, so "C.UTF-8" is skipped like "C" and ".UTF-8" counts as empty.
    value = value.substr(0, value.find_first_of(".@"));
    if (value.empty() || value == "C" || value == "POSIX") continue;
    return value;
  }
  return "";
}

std::string SystemLocaleDetector::DetectLanguage() const {
  std::string locale = DetectLocale();
  return locale.substr(0, locale.find_first_of("_-"));
}

}  // namespace vaultry::i18n
