// Finding the user's locale as the operating system reports it.
#pragma once

#include <functional>
#include <string>

namespace vaultry::i18n {

class Detector {
 public:
  virtual ~Detector() = default;
  // The language part of the user's locale ("fr"); empty when it cannot be found.
  virtual std::string DetectLanguage() const = 0;
  // The user's locale, language and region joined by "_" or "-" ("fr_FR"); empty when it
  // cannot be found.
  virtual std::string DetectLocale() const = 0;
};

// Reads one environment variable; empty when it is unset.
using EnvLookup = std::function<std::string(const char* name)>;

// The environment of this process.
EnvLookup ProcessEnvironment();

// The POSIX locale variables: the first of LC_ALL, LC_MESSAGES and LANG that holds a
// locale, without its encoding and modifier ("zh_TW.UTF-8@radical" -> "zh_TW"). Empty
// values and the plain locales "C" and "POSIX" count as unset.
class SystemLocaleDetector : public Detector {
 public:
  explicit SystemLocaleDetector(EnvLookup env = ProcessEnvironment());
  std::string DetectLanguage() const override;
  std::string DetectLocale() const override;

 private:
  EnvLookup env_;
};

}  // namespace vaultry::i18n
