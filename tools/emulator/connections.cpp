#include "emulator/connections.h"

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace vaultry::emulator {
namespace {

// For a TCP connection accepted on `port` and still open both ways, or closed by its
// client only: the milliseconds since this process last sent data on it (since it was
// set up, when never). Nothing for any other descriptor.
std::optional<uint32_t> WaitingMillis(int fd, int port) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return std::nullopt;
  int local_port;
  if (local.ss_family == AF_INET) {
    local_port = ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port);
  } else if (local.ss_family == AF_INET6) {
    local_port = ntohs(reinterpret_cast<const sockaddr_in6*>(&local)->sin6_port);
  } else {
    return std::nullopt;
  }
  if (local_port != port) return std::nullopt;
  tcp_info info{};
  socklen_t info_length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_length) != 0) return std::nullopt;
  if (info.tcpi_state == TCP_CLOSE_WAIT) return std::numeric_limits<uint32_t>::max();
  if (info.tcpi_state != TCP_ESTABLISHED) return std::nullopt;  // listening, or ending
  return info.tcpi_last_data_sent;
}

}  // namespace

size_t CloseLongestWaitingConnections(int port, size_t count, uint32_t least_wait_ms) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return 0;
  std::vector<std::pair<uint32_t, int>> waiting;  // milliseconds, descriptor
  while (const dirent* entry = readdir(descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(descriptors)) continue;
    std::optional<uint32_t> waited = WaitingMillis(static_cast<int>(fd), port);
    if (waited && *waited >= least_wait_ms) {
      waiting.emplace_back(*waited, static_cast<int>(fd));
    }
  }
  closedir(descriptors);
  count = std::min(count, waiting.size());
  // Longest wait first; among equal waits (the kernel counts in ticks) the lower
  // descriptor, which is more often the older connection.
  std::partial_sort(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(count),
                    waiting.end(), [](const auto& a, const auto& b) {
                      return a.first != b.first ? a.first > b.first : a.second < b.second;
                    });
  size_t closed = 0;
  for (size_t i = 0; i < count; ++i) {
    if (shutdown(waiting[i].second, SHUT_RDWR) == 0) ++closed;
  }
  return closed;
}

}  // namespace vaultry::emulator
