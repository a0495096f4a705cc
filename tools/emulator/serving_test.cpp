// Serving under load and abuse: the port is not shared, idle, slow and delayed clients
// starve no one, the body limit holds however the body is sent, and targets are routed
// by their path alone.
#include <zlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

constexpr size_t kMiB = 1024 * 1024;

// Compresses in one step: windowBits of 15 + 16 asks zlib for a gzip wrapper instead of its own,
// which is what `Content-Encoding: gzip` stands for.
std::string Gzip(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  // deflateBound needs the parameters set just before. A buffer of that size lets the one Z_FINISH
  // call below write the whole stream, and the string is then cut to the bytes really produced.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Sends the data as one chunk: its size in hex, the bytes, then the zero-size chunk that ends the
// body. 2 MiB starts with "200000\r\n". Data must not be empty, as a first chunk of size 0 would
// already end the body.
std::string Chunked(const std::string& data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + data + "\r\n0\r\n\r\n";
}

// A connected socket that has sent nothing, or only the start of a request.
int OpenSocket(int port, const std::string& first_bytes) {
  // The caller owns the descriptor and has to close it.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  // MSG_NOSIGNAL turns a write to a connection the server has closed into an error return; SIGPIPE
  // would end the whole test program.
  if (!first_bytes.empty()) send(fd, first_bytes.data(), first_bytes.size(), MSG_NOSIGNAL);
  return fd;
}

TEST(Serving, ASecondEmulatorCannotTakeTheSamePort) {
  TestEmulator first(TestEmulator::Open());
  EmulatorOptions options = TestEmulator::Open();
  options.port = first.port();
  auto second = Emulator::Create(options, SystemMillis, nullptr);
  // Create succeeds although the port is taken; the clash shows up in Bind.
  ASSERT_TRUE(second.ok());
  Result<int> bound = (*second)->Bind();
  ASSERT_FALSE(bound.ok());
  EXPECT_EQ("cannot listen on 127.0.0.1:" + std::to_string(first.port()), bound.error().message());
}

TEST(Serving, WildcardHostsShowWhereTheyAnswer) {
  struct Case {
    const char* host;
    const char* url_start;
  } cases[] = {{"0.0.0.0", "http://127.0.0.1:"}, {"::", "http://[::1]:"}};
  // A wildcard address is for listening, not for connecting, so the URL is expected to name the
  // loopback address of the same family, with brackets around the IPv6 one.
  for (const auto& c : cases) {
    EmulatorOptions options = TestEmulator::Open();
    options.host = c.host;
    auto emulator = Emulator::Create(options, SystemMillis, nullptr);
    ASSERT_TRUE(emulator.ok());
    Result<int> port = (*emulator)->Bind();
    if (!port.ok()) continue;  // no IPv6 on this machine
    EXPECT_EQ(c.url_start + std::to_string(*port), (*emulator)->URL());
  }
}

TEST(Serving, IdleSlowAndDelayedClientsStarveNoOne) {
  TestEmulator e(TestEmulator::Open());
  // The count equals the number of posting threads below, so each takes one use and the rule runs
  // out. With fewer threads the wait for an empty fault list would not end. The delay of 60 s is
  // far longer than the checks should take.
  ASSERT_EQ(201, e.Call("POST", "/_emulator/faults",
                        R"({"kind":"delay","delay_ms":60000,"count":20,"method":"POST",
                            "path":"/api/v1/secret_groups"})")
                     .status);
  std::atomic<int> delayed_done{0};
  std::vector<std::thread> delayed;
  for (int i = 0; i < 20; ++i) {
    delayed.emplace_back([&e, &delayed_done, i] {
      e.Post("/api/v1/secret_groups",
             Single(kGroupCollection, {{"name", "delayed-" + std::to_string(i)}}));
      ++delayed_done;
    });
  }
  std::vector<int> sockets;
  // These connections stay open without sending a byte.
  for (int i = 0; i < 100; ++i) sockets.push_back(OpenSocket(e.port(), ""));
  std::vector<int> trickling;
  for (int i = 0; i < 20; ++i) {
    // The header block is left unfinished: the value of X-Slow grows by one byte every 200 ms, and
    // the blank line that would complete the request is never sent.
    trickling.push_back(OpenSocket(e.port(), "GET /api/v1/secret_groups HTTP/1.1\r\nX-Slow: "));
  }
  std::atomic<bool> trickle{true};
  std::thread trickler([&] {
    while (trickle) {
      for (int fd : trickling) send(fd, "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  // All delayed requests have arrived once their rule is used up.
  while (!e.Get("/_emulator/faults").json["faults"].empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  EXPECT_EQ(200, e.Get("/api/v1/secret_groups").status);
  EXPECT_EQ(204, e.Delete("/_emulator/faults").status);
  // Same method and path as the delayed requests, but with the rule used up and deleted this one
  // goes straight through.
  EXPECT_EQ(201, e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}})).status);
  EXPECT_EQ(0, delayed_done);  // all of that was answered while every delay still ran

  // The trickler must have ended before its sockets are closed, or it could write to a descriptor
  // number already closed or given to something else.
  trickle = false;
  trickler.join();
  for (int fd : sockets) close(fd);
  for (int fd : trickling) close(fd);
  e.Stop();  // ends the delays
  for (auto& t : delayed) t.join();
}

// Past the worker cap, sockets that never finish a request (trickling ones never time
// out) give way to new clients, and the workers they held end once idle.
TEST(Serving, NewClientsAreServedPastTheWorkerCap) {
  const size_t threads_before = ThreadCount();
  TestEmulator e(TestEmulator::Open(),
                 {.max_workers = 8, .idle_time = std::chrono::milliseconds(100)});
  std::vector<int> sockets;
  for (int i = 0; i < 12; ++i) {
    sockets.push_back(OpenSocket(e.port(), "GET /api/v1/secret_groups HTTP/1.1\r\nX-Slow: "));
  }
  for (int i = 0; i < 20; ++i) sockets.push_back(OpenSocket(e.port(), ""));
  std::atomic<bool> trickle{true};
  std::thread trickler([&] {
    while (trickle) {
      for (size_t i = 0; i < 12; ++i) send(sockets[i], "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(200, e.Get("/api/v1/secret_groups").status) << i;
    EXPECT_EQ(201, e.Post("/api/v1/secret_groups",
                          Single(kGroupCollection, {{"name", "g" + std::to_string(i)}}))
                       .status)
        << i;
  }
  trickle = false;
  trickler.join();
  for (int fd : sockets) close(fd);
  // The server's own thread stays, and the test's client threads are gone.
  EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threads_before + 1; })) << ThreadCount();
}

TEST(Serving, TheBodyLimitHoldsHoweverTheBodyIsSent) {
  TestEmulator e(TestEmulator::Open());
  const std::string head =
      "POST /api/v1/secret_groups HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(e.port()) +
      "\r\n"
      "Content-Type: application/json\r\nConnection: close\r\n";
  const std::string over(2 * kMiB, 'a');
  const std::string bomb(4 * kMiB, ' ');
  const std::string at_limit = std::string(kMiB - 2, ' ') + "{}";  // a whole, valid body
  auto length = [](const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"announced", head + length(over), 413},
      {"announced, waiting for 100-continue",
       head + "Expect: 100-continue\r\nContent-Length: " + std::to_string(over.size()) + "\r\n\r\n",
       413},
      {"chunked", head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(over), 413},
      {"gzip", head + "Content-Encoding: gzip\r\n" + length(Gzip(bomb)), 413},
      {"gzip and chunked",
       head + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunked(Gzip(bomb)),
       413},
      {"chunked at the limit", head + "Transfer-Encoding: chunked\r\n\r\n" + Chunked(at_limit),
       400},
      {"gzip at the limit", head + "Content-Encoding: gzip\r\n" + length(Gzip(at_limit)), 400},
  };
  for (const auto& c : cases) {
    const std::string answer = RawExchange(e.port(), c.request);
    EXPECT_EQ(c.status, RawStatus(answer)) << c.name << "\n" << answer.substr(0, 300);
    Json document = Json::parse(RawBody(answer), nullptr, false);
    if (c.status == 413) {
      EXPECT_EQ("The request body is larger than 1 MiB.", document["errors"][0]["message"])
          << c.name;
    } else {
      EXPECT_EQ("bad_request", document["errors"][0]["code"]) << c.name;  // read whole
    }
  }
  EXPECT_EQ(0, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
}

TEST(Serving, TargetsAreRoutedByTheirPathAlone) {
  TestEmulator e(TestEmulator::Open());
  struct Case {
    std::string request;
    int status;
  } cases[] = {
      // curl -X POST sends neither a body nor a Content-Length.
      {"POST /_emulator/reset HTTP/1.1\r\nHost: x\r\n\r\n", 204},
      {"POST //_emulator/reset HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 204},
      {"GET //api/v1//secret_groups HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET http://user:pw@127.0.0.1/api/v1/secret_groups?limit=1 HTTP/1.1\r\nHost: x\r\n\r\n",
       200},
      {"GET /api/v1/secret_groups/ HTTP/1.1\r\nHost: x\r\n\r\n", 404},
  };
  for (const auto& c : cases) {
    // Connection: close makes the server end the exchange after one answer.
    std::string request = c.request;
    request.replace(request.find("Host: x"), 7, "Host: 127.0.0.1:" + std::to_string(e.port()));
    request.insert(request.size() - 2, "Connection: close\r\n");
    EXPECT_EQ(c.status, RawStatus(RawExchange(e.port(), request))) << c.request;
  }
}

// Pages of other sites, and names that someone else's DNS server points at the loopback
// address, reach no route; the emulator's own address, curl's and the plug-in's, does.
TEST(Serving, RequestsForOtherSitesAreRefused) {
  TestEmulator e(TestEmulator::Open());
  const std::string own = "127.0.0.1:" + std::to_string(e.port());
  const std::string misdirected = "The Host header must name this emulator: " + own +
                                  " or localhost:" + std::to_string(e.port()) + ".";
  const std::string other_site = "Requests from the pages of another site are refused.";
  const std::string reset = "POST /_emulator/reset HTTP/1.1\r\n";
  const std::string fault_body = R"({"kind":"status","count":1000000})";
  const std::string fault = "POST /_emulator/faults HTTP/1.1\r\nContent-Type: text/plain\r\n" +
                            ("Content-Length: " + std::to_string(fault_body.size())) + "\r\n";
  const std::string groups = "GET /api/v1/secret_groups HTTP/1.1\r\n";
  const std::string token = "POST /identity/token HTTP/1.1\r\n";
  const std::string preflight = "OPTIONS /_emulator/reset HTTP/1.1\r\n";
  struct Case {
    std::string request;  // up to the blank line
    std::string body;
    int status;
    std::string message;  // of a refusal
  } cases[] = {
      {reset + "Host: " + own + "\r\n", "", 204, ""},
      {reset + "Host: localhost:" + std::to_string(e.port()) + "\r\n", "", 204, ""},
      {reset + "Host: " + own + "\r\nOrigin: http://" + own + "\r\n", "", 204, ""},
      {groups + "Host: " + own + "\r\n", "", 200, ""},
      {"GET /api/v1/secret_groups HTTP/1.0\r\n", "", 200, ""},
      {reset + "Host: evil.example\r\nOrigin: http://evil.example\r\n", "", 421, misdirected},
      {reset + "Host: evil.example:" + std::to_string(e.port()) + "\r\n", "", 421, misdirected},
      {fault + "Host: evil.example\r\nOrigin: http://evil.example\r\n", fault_body, 421,
       misdirected},
      {groups + "Host: 127.0.0.1:1\r\n", "", 421, misdirected},
      {token + "Host: evil.example\r\n", "", 421, misdirected},
      {"GET /nowhere HTTP/1.1\r\nHost: evil.example\r\n", "", 421, misdirected},
      {reset + "Host: " + own + "\r\nOrigin: http://evil.example\r\n", "", 403, other_site},
      {fault + "Host: " + own + "\r\nOrigin: http://evil.example\r\n", fault_body, 403, other_site},
      {reset + "Host: " + own + "\r\nOrigin: null\r\n", "", 403, other_site},
      {groups + "Host: " + own + "\r\nOrigin: https://" + own + "\r\n", "", 403, other_site},
      {preflight + "Host: " + own + "\r\nOrigin: http://evil.example\r\n", "", 403, other_site},
      {reset, "", 400, "The request has no Host header."},
      {reset + "Host: " + own + "\r\nHost: evil.example\r\n", "", 400,
       "The request has more than one Host header."},
  };
  for (const auto& c : cases) {
    // A fault rule left behind would answer the next case.
    e.Delete("/_emulator/faults");
    const std::string answer =
        RawExchange(e.port(), c.request + "Connection: close\r\n\r\n" + c.body);
    EXPECT_EQ(c.status, RawStatus(answer)) << c.request;
    if (!c.message.empty()) {
      Json document = Json::parse(RawBody(answer), nullptr, false);
      EXPECT_EQ(c.message, document["errors"][0]["message"]) << c.request;
    }
  }
  EXPECT_EQ(0, e.Get("/_emulator/faults").json["faults"].size());
}

}  // namespace
}  // namespace vaultry::emulator::testing
