// Unpredictable values from the operating system's generator (through OpenSSL): IDs,
// generated passwords and API keys, refresh tokens and the token signing key. Safe to
// call from several threads.
#pragma once

#include <string>

namespace vaultry::emulator {

// `count` random bytes.
std::string RandomBytes(size_t count);

// A version 4 UUID in its canonical lower-case form ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx").
std::string NewUUID();

// `count` random bytes as URL-safe base64 without padding: fit for tokens and keys.
std::string RandomToken(size_t count);

// A password of `length` letters and digits.
std::string RandomPassword(size_t length);

}  // namespace vaultry::emulator
