/*
 * Keeps one translate function per message set for the whole process; T and SdkT call whichever is
 * installed and return the ID itself while none is.
 */
#include "i18n/i18n.h"

#include <utility>

namespace vaultry::i18n {
namespace {

// Built on first use, so it exists whenever T or SetT is first called.
TranslateFunc& PluginFunc() {
  static TranslateFunc f;
  return f;
}

TranslateFunc& SdkFunc() {
  static TranslateFunc f;
  return f;
}

}  // namespace

std::string T(std::string_view id, const Values& values) {
  const auto& f = PluginFunc();
  return f ? f(id, values) : std::string(id);
}

std::string SdkT(std::string_view id, const Values& values) {
  const auto& f = SdkFunc();
  return f ? f(id, values) : std::string(id);
}

void SetT(TranslateFunc f) { PluginFunc() = std::move(f); }
void SetSdkT(TranslateFunc f) { SdkFunc() = std::move(f); }

}  // namespace vaultry::i18n
