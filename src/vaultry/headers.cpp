/*
 * Builds the client's User-Agent header from the library name and version, the build's
 * architecture and operating system, and the compiler found by the preprocessor.
 */
#include "vaultry/headers.h"

#include "base/build_info.h"
#include "base/format.h"

namespace vaultry::vaultryv1 {
namespace {

// The compiler that built this client, as the runtime pair of the user agent.
std::string CompilerVersion() {
#if defined(__clang__)
  // Clang defines __GNUC__ as well, so it has to be tested before GCC.
  return Format("cxx.compiler=clang-%d.%d.%d", __clang_major__, __clang_minor__,
                __clang_patchlevel__);
#elif defined(__GNUC__)
  return Format("cxx.compiler=gcc-%d.%d.%d", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "cxx.compiler=unknown";
#endif
}

}  // namespace

std::string GetSystemInfo() {
  return Format("(lang=c++; arch=%s; os=%s; %s)", BuildArchitecture(), BuildOperatingSystem(),
                CompilerVersion());
}

const std::string& ServiceUserAgent() {
  // Later calls return a reference to this same string, which lives until the program ends.
  static const std::string user_agent =
      Format("%s/%s %s", kServiceLibraryName, kServiceLibraryVersion, GetSystemInfo());
  return user_agent;
}

std::map<std::string, std::string> GetSdkHeaders() { return {{"User-Agent", ServiceUserAgent()}}; }

}  // namespace vaultry::vaultryv1
