// The headers the Vaultry client itself adds to every request: only "User-Agent",
// naming this client library, the language and the platform it was built for.
#pragma once

#include <map>
#include <string>

namespace vaultry::vaultryv1 {

inline constexpr const char* kServiceLibraryName = "vaultry-service-client";
inline constexpr const char* kServiceLibraryVersion = "0.1.20";

// "(lang=c++; arch=...; os=...; cxx.compiler=...)", from the build.
std::string GetSystemInfo();

// The service user agent: "vaultry-service-client/0.1.20 " and the system information.
// Computed once, on first use; safe to call from several threads.
const std::string& ServiceUserAgent();

// The client's own headers: {"User-Agent": ServiceUserAgent()}.
std::map<std::string, std::string> GetSdkHeaders();

}  // namespace vaultry::vaultryv1
