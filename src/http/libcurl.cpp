#include "http/libcurl.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

namespace vaultry::http {
namespace {

std::atomic<const LibCurl*> g_loaded{nullptr};
std::atomic<bool> g_exiting{false};

// Registered right after libcurl has initialised the TLS library, so it runs before
// that library's own exit clean-up.
void MarkExiting() { g_exiting = true; }

template <typename F>
bool Bind(void* library, const char* name, F& target) {
  target = reinterpret_cast<F>(dlsym(library, name));
  return target != nullptr;
}

Result<const LibCurl*> Load() {
  static LibCurl table;
  // Bound lazily: libcurl and its TLS stack name thousands of functions, a request calls
  // few, and binding each at its first call costs less than binding all of them now.
  void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return Error(std::string("libcurl could not be loaded: ") + (why ? why : "unknown error"),
                 ErrorKind::kLibrary);
  }
  bool ok = Bind(library, "curl_global_init", table.global_init) &&
            Bind(library, "curl_easy_init", table.easy_init) &&
            Bind(library, "curl_easy_setopt", table.easy_setopt) &&
            Bind(library, "curl_easy_perform", table.easy_perform) &&
            Bind(library, "curl_easy_getinfo", table.easy_getinfo) &&
            Bind(library, "curl_easy_reset", table.easy_reset) &&
            Bind(library, "curl_easy_cleanup", table.easy_cleanup) &&
            Bind(library, "curl_easy_strerror", table.easy_strerror) &&
            Bind(library, "curl_slist_append", table.slist_append) &&
            Bind(library, "curl_slist_free_all", table.slist_free_all);
  if (!ok) {
    return Error("libcurl could not be loaded: a required function is missing",
                 ErrorKind::kLibrary);
  }
  if (table.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return Error("libcurl could not be initialised", ErrorKind::kLibrary);
  }
  std::atexit(MarkExiting);
  g_loaded = &table;
  return &table;
}

}  // namespace

Result<const LibCurl*> LoadLibCurl() {
  static std::once_flag once;
  static Result<const LibCurl*>* outcome = nullptr;
  std::call_once(once, [] { outcome = new Result<const LibCurl*>(Load()); });
  return *outcome;
}

const LibCurl* LoadedLibCurl() { return g_loaded; }
bool IsProcessExiting() { return g_exiting; }

}  // namespace vaultry::http
