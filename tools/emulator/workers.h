// The server's connection workers. The HTTP library serves each connection on one thread
// from accept to close, idle keep-alive time included, so a fixed pool lets a handful of
// idle, slow or deliberately delayed clients hold every thread while others wait. This
// queue starts a new worker whenever a connection arrives and no worker is free, up to a
// hard cap, and a worker that has had nothing to do for a while ends, so that the
// threads (and the memory they hold) of a burst do not stay.
//
// At the cap a new connection would wait for a worker as long as the connections being
// served last, and a client that trickles its request never ends. So while connections
// are queued with every worker busy and no room on its way, the queue calls
// `close_connections(count)` on the thread that accepts connections (at each new one,
// and when the server's accept loop is idle): the emulator there closes the connections
// that have gone longest without an answer (connections.h) and says how many it closed;
// their workers then take the queued ones. It asks for room for every queued connection,
// and at least for a batch (a 32nd of the cap), as finding connections costs a look at
// each one and a burst past the cap would otherwise pay that for every newcomer; but never
// for more than are being served, lest queued newcomers be closed.
//
// Thread-safe.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace vaultry::emulator {

struct WorkerLimits {
  // At most this many connections are served at once.
  size_t max_workers = 1024;
  // A worker that has waited this long for a connection ends.
  std::chrono::milliseconds idle_time{10000};
};

class ConnectionWorkers : public httplib::TaskQueue {
 public:
  // Closes up to `count` connections being served; returns how many it closed.
  using CloseConnections = std::function<size_t(size_t count)>;

  // `close_connections` may be empty.
  ConnectionWorkers(WorkerLimits limits, CloseConnections close_connections);
  ~ConnectionWorkers() override;
  ConnectionWorkers(const ConnectionWorkers&) = delete;
  ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

  void enqueue(std::function<void()> job) override;
  // Called by the accept loop when no connection has arrived for a while.
  void on_idle() override;
  // Runs the jobs already queued, then ends and joins every worker.
  void shutdown() override;

  // The number of workers running now, busy or idle.
  size_t workers() const;

 private:
  void Work();
  // Closes connections for the queued jobs that no worker will take soon.
  void MakeRoom();

  const WorkerLimits limits_;
  const CloseConnections close_connections_;
  mutable std::mutex mutex_;  // guards everything below
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::list<std::thread> threads_;     // the running workers
  std::vector<std::thread> finished_;  // workers that ended when idle, still to be joined
  size_t idle_ = 0;                    // workers waiting for a job
  size_t closing_ = 0;                 // connections closed for room whose workers are not back yet
  std::chrono::steady_clock::time_point next_look_;    // no MakeRoom before this
  std::chrono::steady_clock::time_point last_closed_;  // when MakeRoom last closed any
  bool shutting_down_ = false;
};

}  // namespace vaultry::emulator
