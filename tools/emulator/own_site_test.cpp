/*
 * Checks the own-site rules against tables of header values for emulators listening on loopback,
 * wildcard and LAN addresses. Each row pairs a listening address with a Host or Origin and the
 * expected verdict, and a failure prints the offending header. The last test pins the wording of
 * the addresses suggested to clients.
 */
#include "emulator/own_site.h"

#include <gtest/gtest.h>

namespace vaultry::emulator {
namespace {

TEST(OwnSite, HostsThatNameTheEmulator) {
  const ListenAddress loopback{"127.0.0.1", 41235, false};
  const ListenAddress ipv6{"::1", 41235, false};
  const ListenAddress wildcard{"0.0.0.0", 41235, false};
  const ListenAddress lan{"192.168.1.5", 41235, false};
  // On these two ports the Host may leave the port out: 80 is the default without TLS, 443 with
  // it.
  const ListenAddress http_default{"127.0.0.1", 80, false};
  const ListenAddress https_default{"127.0.0.1", 443, true};
  const struct {
    // A reference, so the addresses declared above must outlive the table.
    const ListenAddress& address;
    const char* host;
    bool own;
  } cases[] = {
      {loopback, "127.0.0.1:41235", true},
      {loopback, "localhost:41235", true},
      {loopback, "LocalHost:41235", true},
      {loopback, "127.0.0.1:41236", false},
      {loopback, "127.0.0.1", false},
      {loopback, "127.0.0.1:", false},
      {loopback, "127.0.0.1:041235", false},
      {loopback, "127.0.0.1:41235:1", false},
      {loopback, "127.0.0.2:41235", false},
      {loopback, "evil.example:41235", false},
      {loopback, "localhost.:41235", false},
      {loopback, "[::1]:41235", false},
      {loopback, "", false},
      {ipv6, "[::1]:41235", true},
      {ipv6, "localhost:41235", true},
      {ipv6, "::1:41235", false},
      {ipv6, "[::1", false},
      {wildcard, "192.168.1.5:41235", true},
      {wildcard, "[fe80::1]:41235", true},
      {wildcard, "localhost:41235", true},
      {wildcard, "evil.example:41235", false},
      {wildcard, "192.168.1.5:80", false},
      {lan, "192.168.1.5:41235", true},
      {lan, "localhost:41235", false},
      {lan, "127.0.0.1:41235", false},
      {http_default, "127.0.0.1", true},
      {http_default, "127.0.0.1:80", true},
      {https_default, "localhost", true},
      {https_default, "localhost:80", false},
  };
  // Two malformed IPv6 rows fail at the port: "::1:41235" splits at its very first colon and
  // leaves ":1:41235", and "[::1" has no closing bracket, so it leaves ":1".
  for (const auto& c : cases) {
    EXPECT_EQ(c.own, NamesOwnSite(c.address, c.host)) << c.address.host << " <- " << c.host;
  }
}

TEST(OwnSite, OriginsOfTheEmulatorsOwnSite) {
  const ListenAddress http{"127.0.0.1", 41235, false};
  // Differs from the address above only in TLS, so the scheme alone decides the rows that swap
  // http and https.
  const ListenAddress https{"127.0.0.1", 41235, true};
  const struct {
    const ListenAddress& address;
    const char* origin;
    bool own;
  } cases[] = {
      {http, "http://127.0.0.1:41235", true},
      {http, "HTTP://LOCALHOST:41235", true},
      {http, "https://127.0.0.1:41235", false},
      {http, "http://127.0.0.1:41235/", false},
      {http, "http://evil.example", false},
      {http, "http://evil.example:41235", false},
      {http, "http://127.0.0.1:8080", false},
      {http, "null", false},
      {http, "http://", false},
      {https, "https://127.0.0.1:41235", true},
      {https, "http://127.0.0.1:41235", false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.own, IsOwnOrigin(c.address, c.origin)) << c.origin;
}

TEST(OwnSite, AuthoritiesNamedInMessages) {
  EXPECT_EQ("127.0.0.1:41235 or localhost:41235", OwnAuthorities({"127.0.0.1", 41235, false}));
  EXPECT_EQ("[::1]:41235 or localhost:41235", OwnAuthorities({"::1", 41235, false}));
  EXPECT_EQ("localhost:41235", OwnAuthorities({"localhost", 41235, false}));
  EXPECT_EQ("192.168.1.5:41235", OwnAuthorities({"192.168.1.5", 41235, false}));
  EXPECT_EQ("an IP address of this machine with port 41235, or localhost:41235",
            OwnAuthorities({"0.0.0.0", 41235, false}));
}

}  // namespace
}  // namespace vaultry::emulator
