/*
 * Decides from text alone whether a Host or Origin header names the address the emulator listens
 * on. IsOwnOrigin checks and strips the scheme, then hands the rest to NamesOwnSite, which splits
 * name from port and compares both with the ListenAddress. OwnAuthorities words the accepted forms
 * for error messages, so it has to change together with NamesOwnSite. Nothing here keeps state or
 * resolves names.
 */
#include "emulator/own_site.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/ascii.h"

namespace vaultry::emulator {
namespace {

bool IsWildcard(const std::string& host) {
  return host == "0.0.0.0" || host == "::" || host == "[::]";
}

// The listening address as a Host header names it: an IPv6 address goes in brackets.
std::string HostName(const std::string& host) {
  const std::string name = AsciiLower(host);
  if (name.find(':') != std::string::npos && name.front() != '[') return "[" + name + "]";
  return name;
}

// An IPv4 address in dotted form, or an IPv6 address in brackets.
bool IsIPAddress(const std::string& name) {
  // Only a buffer for inet_pton: its 16 bytes also hold the 4 that an IPv4 address needs.
  in6_addr address;
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), &address) == 1;
  }
  return inet_pton(AF_INET, name.c_str(), &address) == 1;
}

bool IsPort(std::string_view text, int port) {
  // Five digits at most keep the value at or below 99999, so the sum cannot overflow.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value == port;
}

}  // namespace

bool IsLoopbackAddress(std::string_view address) {
  std::string text = AsciiLower(address);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  return text == "localhost" || text == "::1" || text.rfind("127.", 0) == 0 ||
         text.rfind("::ffff:127.", 0) == 0;
}

bool NamesOwnSite(const ListenAddress& address, std::string_view authority) {
  const std::string text = AsciiLower(authority);
  // The port follows the last ":" after an IPv6 address's closing bracket.
  const size_t bracket = text.rfind(']');
  const size_t colon = text.find(':', bracket == std::string::npos ? 0 : bracket);
  const std::string name = text.substr(0, colon);
  if (colon == std::string::npos) {
    if (address.port != (address.tls ? 443 : 80)) return false;
  } else if (!IsPort(std::string_view(text).substr(colon + 1), address.port)) {
    return false;
  }
  if (name == HostName(address.host)) return true;
  if (name == "localhost") return IsLoopbackAddress(address.host) || IsWildcard(address.host);
  return IsWildcard(address.host) && IsIPAddress(name);
}

bool IsOwnOrigin(const ListenAddress& address, std::string_view origin) {
  const std::string_view scheme = address.tls ? "https://" : "http://";
  if (origin.size() <= scheme.size() ||
      !EqualsIgnoringAsciiCase(origin.substr(0, scheme.size()), scheme)) {
    return false;
  }
  const std::string_view authority = origin.substr(scheme.size());
  return authority.find('/') == std::string_view::npos && NamesOwnSite(address, authority);
}

std::string OwnAuthorities(const ListenAddress& address) {
  const std::string port = std::to_string(address.port);
  if (IsWildcard(address.host)) {
    return "an IP address of this machine with port " + port + ", or localhost:" + port;
  }
  const std::string own = HostName(address.host) + ":" + port;
  // The comparison avoids naming localhost twice when it is the configured host.
  if (IsLoopbackAddress(address.host) && own != "localhost:" + port) {
    return own + " or localhost:" + port;
  }
  return own;
}

}  // namespace vaultry::emulator
