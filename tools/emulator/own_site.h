// Which requests come from the emulator's own site. Any web page open in the user's
// browser can send requests to a loopback port: plain cross-site requests (a form, a
// fetch with a text/plain body) are sent without asking first, and a page under a name
// that its owner points at 127.0.0.1 (DNS rebinding) even reads the answers. The browser
// always names the site it thinks it talks to in the Host header and, for cross-site and
// changing requests, the page's site in the Origin header; both tell such requests from
// those of curl, scripts and the plug-in, which name the address they were given.
//
// A Host (an authority, "name[:port]") names the emulator when its port is the one it
// listens on (or is left out and the scheme's default is), and its name is
//   - the listening address as given, an IPv6 address in brackets ("127.0.0.1", "[::1]");
//   - "localhost", when that address is a loopback or a wildcard address;
//   - any IP address, when it is a wildcard address ("0.0.0.0", "::"): a name other than
//     "localhost" would be one that someone else's DNS server answers for.
// Letter case does not matter.
#pragma once

#include <string>
#include <string_view>

namespace vaultry::emulator {

struct ListenAddress {
  std::string host;  // as configured: "127.0.0.1", "::1", "0.0.0.0", "localhost", ...
  int port = 0;
  bool tls = false;
};

// Whether `address` (an IP address as text, an IPv4-mapped IPv6 one included, or the
// name "localhost") is on the loopback network.
bool IsLoopbackAddress(std::string_view address);

// Whether the authority of a Host header names the emulator listening at `address`.
bool NamesOwnSite(const ListenAddress& address, std::string_view authority);

// Whether an Origin header ("http://127.0.0.1:41235") is the emulator's own site: its
// scheme and its authority as above. The opaque origin "null" is not.
bool IsOwnOrigin(const ListenAddress& address, std::string_view origin);

// The authorities a client should use, for messages: "127.0.0.1:41235 or localhost:41235".
std::string OwnAuthorities(const ListenAddress& address);

}  // namespace vaultry::emulator
