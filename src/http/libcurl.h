// The table of libcurl functions this layer calls, filled by dlopen on first use.
// Internal to the http layer.
#pragma once

#include <curl/curl.h>

#include "base/error.h"

namespace vaultry::http {

struct LibCurl {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
  CURLcode (*easy_perform)(CURL* handle);
  CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
  void (*easy_reset)(CURL* handle);
  void (*easy_cleanup)(CURL* handle);
  const char* (*easy_strerror)(CURLcode code);
  curl_slist* (*slist_append)(curl_slist* list, const char* text);
  void (*slist_free_all)(curl_slist* list);
};

// Loads libcurl.so.4 and initialises it, once per process. The table stays valid until
// the process ends; the library is never unloaded.
Result<const LibCurl*> LoadLibCurl();
// The table once LoadLibCurl has succeeded, else nullptr; never loads anything.
const LibCurl* LoadedLibCurl();
// True once the process has begun to exit: curl handles must then be left alone,
// because the TLS library may already have released its state.
bool IsProcessExiting();

}  // namespace vaultry::http
