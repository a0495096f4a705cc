/*
 * Turns bytes into base64 text and back, three bytes against four characters of six bits each.
 * Both directions build on the same 64-character table, so text decodes properly only with the
 * alphabet it was encoded with.
 */
#include "base/base64.h"

#include <array>

namespace vaultry {
namespace {

const char* Alphabet(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::kStandard
             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
}

}  // namespace

std::string EncodeBase64(std::string_view data, Base64Alphabet alphabet) {
  const char* table = Alphabet(alphabet);
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t n = (static_cast<unsigned char>(data[i]) << 16) |
                 (static_cast<unsigned char>(data[i + 1]) << 8) |
                 static_cast<unsigned char>(data[i + 2]);
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += table[(n >> 6) & 63];
    out += table[n & 63];
  }
  size_t rest = data.size() - i;
  if (rest > 0) {
    // One byte left over fills two characters and two fill three, with zeros for the missing low
    // bits; "=" completes the group of four.
    uint32_t n = static_cast<unsigned char>(data[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += table[(n >> 18) & 63];
    out += table[(n >> 12) & 63];
    out += rest == 2 ? table[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string> DecodeBase64(std::string_view text, Base64Alphabet alphabet) {
  std::array<int, 256> value;
  value.fill(-1);
  const char* table = Alphabet(alphabet);
  for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(table[i])] = i;

  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // A single character in the last group holds six bits, too few for a byte.
  if (text.size() % 4 == 1) return Error("illegal base64 data: wrong length");
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = value[static_cast<unsigned char>(c)];
    if (v < 0) return Error("illegal base64 data: unexpected character");
    // Bits already written out drop off the top of the unsigned value. "Zm" is 25 and 38, so acc
    // is 1638 with 12 bits, and 1638 >> 4 gives 102, "f".
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  return out;
}

}  // namespace vaultry
