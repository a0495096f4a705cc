// Load on vaultry-emulator: 32 keep-alive clients doing 40% creates, 30% reads, 10%
// rotations and 20% listings of arbitrary secrets for a fixed time against a store that
// grows past 10,000 secrets, plus a 33rd client while 200 idle sockets are open, and
// again with 1100, more than the emulator has workers. Prints the figures; bench/emulator_load.sh
// starts the emulator and runs this.
//
// Usage: emulator_load HOST PORT [SECONDS] [PRELOAD]
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kClients = 32;
// Fewer idle sockets than the emulator has workers, then more.
constexpr int kIdleSockets[] = {200, 1100};
constexpr char kSecretType[] = "application/vnd.zelvor.vaultry.secret+json";

// The name goes into the JSON unescaped, so it must hold no quotes or backslashes; the callers
// pass only fixed prefixes, digits and hyphens.
std::string SecretBody(const std::string& name) {
  return std::string(R"({"metadata":{"collection_type":")") + kSecretType +
         R"(","collection_total":1},"resources":[{"name":")" + name +
         R"(","payload":"some payload","labels":["bench"]}]})";
}

// The ID in a create answer, empty when there is none.
std::string CreatedID(const std::string& body) {
  // Takes the first match and expects no blank after the colon. The pattern is 6 characters long,
  // so from "id":"ab-1" the copy starts at a and ends before the next quote.
  size_t at = body.find("\"id\":\"");
  if (at == std::string::npos) return "";
  at += 6;
  return body.substr(at, body.find('"', at) - at);
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's order alone. With 500 values and p 0.5 the index is
// 250; p 1.0 would give 500, one past the end, and is cut to 499, the maximum.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
}

// Used by all client threads at once. The mutex guards ids, because an append may move the strings
// while another thread picks one; the counters are atomic and need no lock.
struct Shared {
  std::mutex mutex;
  std::vector<std::string> ids;
  std::atomic<long> created{0};
  std::atomic<long> errors{0};
};

// False means no answer or a status other than 201. Only confirmed creates are counted, which lets
// main compare the count with the emulator's own total; counting the error is left to the caller.
bool Create(httplib::Client& client, Shared& shared, const std::string& name) {
  auto r = client.Post("/api/v1/secrets/arbitrary", SecretBody(name), "application/json");
  if (!r || r->status != 201) return false;
  ++shared.created;
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.ids.push_back(CreatedID(r->body));
  return true;
}

// The median time of `count` creates in a row on one connection, after a second of calm
// and as many reads to warm up, so that the stores of both sizes are measured alike.
double MedianCreate(const std::string& host, int port, Shared& shared, const std::string& prefix,
                    int count) {
  std::this_thread::sleep_for(std::chrono::seconds(1));
  httplib::Client client(host, port);
  for (int i = 0; i < count; ++i) client.Get("/api/v1/secret_groups");
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    if (!Create(client, shared, prefix + std::to_string(i))) ++shared.errors;
    times.push_back(Millis(Clock::now() - start));
  }
  return Percentile(times, 0.5);
}

// Connects over IPv4 loopback and sends nothing. The caller owns the descriptor and closes it.
int OpenIdleSocket(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: emulator_load HOST PORT [SECONDS] [PRELOAD]\n");
    return 2;
  }
  // One descriptor for each idle socket, more than the usual limit of 1024.
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    setrlimit(RLIMIT_NOFILE, &descriptors);
  }
  const std::string host = argv[1];
  const int port = std::stoi(argv[2]);
  const int seconds = argc > 3 ? std::stoi(argv[3]) : 20;
  const int preload = argc > 4 ? std::stoi(argv[4]) : 4000;
  Shared shared;

  // Comes before the preload, while the store is small. Its creates also give the clients below
  // their first IDs to pick from.
  const double create_empty = MedianCreate(host, port, shared, "empty-", 500);
  {
    std::vector<std::thread> loaders;
    for (int t = 0; t < 8; ++t) {
      loaders.emplace_back([&, t] {
        httplib::Client client(host, port);
        // Each loader takes every eighth number, so no name is made twice: loader 3 creates 3, 11,
        // 19 and so on.
        for (int i = t; i < preload; i += 8) {
          if (!Create(client, shared, "pre-" + std::to_string(i))) ++shared.errors;
        }
      });
    }
    for (auto& t : loaders) t.join();
  }

  // Sized before the threads start, one list per client, so each thread appends to its own without
  // a lock. The lists are read only after the join.
  std::vector<std::vector<double>> latencies(kClients);
  std::atomic<long> requests{0};
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client(host, port);
      client.set_keep_alive(true);
      // A fixed seed per client gives each its own sequence of random numbers, the same in every
      // run.
      std::mt19937 random(static_cast<unsigned>(c + 1));
      long n = 0;
      while (Clock::now() < deadline) {
        // 0-39 creates, 40-69 reads, 70-79 rotates and 80-99 lists.
        const int dice = static_cast<int>(random() % 100);
        std::string id;
        // The ID is copied under the lock before the clock starts, so waiting for the mutex here
        // does not count as latency, and the lock is free again during the request.
        if (dice >= 40 && dice < 80) {
          std::lock_guard<std::mutex> lock(shared.mutex);
          id = shared.ids[random() % shared.ids.size()];
        }
        const auto start = Clock::now();
        bool ok;
        if (dice < 40) {
          ok = Create(client, shared, "c" + std::to_string(c) + "-" + std::to_string(n++));
        } else if (dice < 70) {
          auto r = client.Get("/api/v1/secrets/arbitrary/" + id);
          ok = r && r->status == 200;
        } else if (dice < 80) {
          auto r = client.Post("/api/v1/secrets/arbitrary/" + id + "?action=rotate",
                               R"({"payload":"rotated"})", "application/json");
          ok = r && r->status == 200;
        } else {
          auto r = client.Get("/api/v1/secrets?limit=20&offset=" + std::to_string(random() % 1000));
          ok = r && r->status == 200;
        }
        latencies[c].push_back(Millis(Clock::now() - start));
        ++requests;
        if (!ok) ++shared.errors;
      }
    });
  }

  // Halfway through, a 33rd client arrives while idle sockets are open.
  std::this_thread::sleep_for(std::chrono::seconds(seconds) / 2);
  // Holds the slowest of the five requests for each number of idle sockets.
  double newcomer[std::size(kIdleSockets)] = {};
  for (size_t n = 0; n < std::size(kIdleSockets); ++n) {
    std::vector<int> idle;
    for (int i = 0; i < kIdleSockets[n]; ++i) idle.push_back(OpenIdleSocket(port));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 5; ++i) {
      // A new client for each try, so the time includes setting up the connection.
      httplib::Client client(host, port);
      const auto start = Clock::now();
      auto r = client.Get("/api/v1/secret_groups");
      newcomer[n] = std::max(newcomer[n], Millis(Clock::now() - start));
      if (!r || r->status != 200) ++shared.errors;
    }
    // Closed before the next round, so that one runs with 1100 idle sockets and not 1300.
    for (int fd : idle) close(fd);
  }
  for (auto& t : clients) t.join();

  // Runs after the join, so the clients' load does not slow the creates being timed.
  const double create_full = MedianCreate(host, port, shared, "full-", 500);
  httplib::Client client(host, port);
  auto listed = client.Get("/api/v1/secrets?limit=1");
  // Stays -1 when the listing fails or lacks the field, which the created count can never equal,
  // so the run then ends with status 1.
  long listed_total = -1;
  if (listed && listed->status == 200) {
    size_t at = listed->body.find("\"collection_total\":");
    // 19 is the length of the searched text; stol stops at the first character after the digits.
    if (at != std::string::npos) listed_total = std::stol(listed->body.substr(at + 19));
  }

  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::printf("clients %d, %d s: %ld requests, %.0f requests/s, %ld errors\n", kClients, seconds,
              requests.load(), static_cast<double>(requests.load()) / seconds,
              shared.errors.load());
  std::printf("latency ms: p50 %.2f, p99 %.2f, max %.2f\n", Percentile(all, 0.5),
              Percentile(all, 0.99), Percentile(all, 1.0));
  std::printf("created %ld, listed %ld\n", shared.created.load(), listed_total);
  // The listing was made after the last 500 creates, so subtracting them gives the store's size
  // when that series began.
  std::printf("create ms (median of 500): empty store %.3f, at %ld secrets %.3f, ratio %.2f\n",
              create_empty, listed_total - 500, create_full, create_full / create_empty);
  for (size_t n = 0; n < std::size(kIdleSockets); ++n) {
    std::printf("33rd client with %d idle sockets open: %.2f ms (slowest of 5)\n", kIdleSockets[n],
                newcomer[n]);
  }
  // The counts agree only if the store was empty at the start and nobody else wrote to it.
  const bool ok = shared.errors == 0 && shared.created == listed_total;
  return ok ? 0 : 1;
}
