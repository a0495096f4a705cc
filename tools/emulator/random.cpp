#include "emulator/random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "emulator/jwt.h"

namespace vaultry::emulator {

std::string RandomBytes(size_t count) {
  std::string out(count, '\0');
  if (count > 0 &&
      RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
    // Without a working generator every ID and key would be guessable; there is no
    // sensible way to go on.
    std::fputs("vaultry-emulator: the random number generator failed\n", stderr);
    std::abort();
  }
  return out;
}

std::string NewUUID() {
  std::string b = RandomBytes(16);
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[(static_cast<unsigned char>(b[i]) >> 4) & 15];
    out += kHex[static_cast<unsigned char>(b[i]) & 15];
  }
  return out;
}

std::string RandomToken(size_t count) { return Base64URL(RandomBytes(count)); }

std::string RandomPassword(size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr unsigned kSize = sizeof(kAlphabet) - 1;  // 62
  std::string out;
  while (out.size() < length) {
    for (unsigned char c : RandomBytes(length)) {
      // Rejection keeps every character equally likely (248 = 4 * 62).
      if (c < 248 && out.size() < length) out += kAlphabet[c % kSize];
    }
  }
  return out;
}

}  // namespace vaultry::emulator
