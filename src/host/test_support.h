// Helpers shared by the tests of this folder: temporary directories and file access.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/base64.h"
#include "base/temp_dir.h"

namespace vaultry::host::testing {

using Vars = std::map<std::string, std::string>;

using vaultry::TempDir;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

inline unsigned Mode(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

// An unsigned token carrying the claims `payload` (a JSON text), shaped like the tokens
// the identity services hand out.
inline std::string UnsignedJwt(const std::string& payload) {
  std::string encoded = EncodeBase64(payload, Base64Alphabet::kURLSafe);
  while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
  return "eyJhbGciOiJub25lIn0." + encoded + ".c2ln";
}

}  // namespace vaultry::host::testing
