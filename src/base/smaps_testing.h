// What the system says of the memory a test's data lies in, for tests of code that asks
// the system for particular memory.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace vaultry {

// The value of the field `field` (such as "THPeligible") of /proc/self/smaps in the entry
// of the mapping that holds `address`; empty when there is none.
inline std::string SmapsField(const void* address, const std::string& field) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    const size_t dash = line.find('-');
    if (dash != std::string::npos && line.find(' ') > dash) {
      std::istringstream range(line);
      uintptr_t start = 0, end = 0;
      char separator = 0;
      range >> std::hex >> start >> separator >> end;
      inside = start <= at && at < end;
    } else if (inside && line.rfind(field + ":", 0) == 0) {
      const size_t value = line.find_first_not_of(' ', field.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

// Whether this system may back memory that asks for it with transparent huge pages.
inline bool OffersHugePages() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string modes;
  std::getline(setting, modes);
  return !modes.empty() && modes.find("[never]") == std::string::npos;
}

}  // namespace vaultry
