#include "vaultry/headers.h"

#include "base/format.h"

namespace vaultry::vaultryv1 {
namespace {

const char* Arch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#elif defined(__arm__)
  return "arm";
#elif defined(__powerpc64__)
  return "ppc64le";
#elif defined(__s390x__)
  return "s390x";
#else
  return "unknown";
#endif
}

const char* OperatingSystem() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#elif defined(__FreeBSD__)
  return "freebsd";
#else
  return "unknown";
#endif
}

// The compiler that built this client, as the runtime pair of the user agent.
std::string CompilerVersion() {
#if defined(__clang__)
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
  return Format("(lang=c++; arch=%s; os=%s; %s)", Arch(), OperatingSystem(), CompilerVersion());
}

const std::string& ServiceUserAgent() {
  static const std::string user_agent =
      Format("%s/%s %s", kServiceLibraryName, kServiceLibraryVersion, GetSystemInfo());
  return user_agent;
}

std::map<std::string, std::string> GetSdkHeaders() { return {{"User-Agent", ServiceUserAgent()}}; }

}  // namespace vaultry::vaultryv1
