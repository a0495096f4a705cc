// The connections this process has accepted, as the kernel sees them: the HTTP library
// keeps their descriptors to itself, so they are found among the process's open
// descriptors (/proc/self/fd) by their local port.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vaultry::emulator {

// Shuts down the `count` established connections accepted on local port `port` that
// have gone longest without this process sending anything on them: idle keep-alive
// connections, clients trickling their request, ones that never sent a request at all.
// Connections their client has closed come first, as they cost nothing to end;
// connections already shut down are passed over. Their workers see the end and close
// them. A connection that has waited less than `least_wait_ms` is left alone: it may be
// the newcomer that room is made for. Returns how many were shut down.
//
// Call it from the thread that accepts connections, between two accepts, so that a
// descriptor it found cannot meanwhile become another connection.
size_t CloseLongestWaitingConnections(int port, size_t count, uint32_t least_wait_ms);

}  // namespace vaultry::emulator
