#include "emulator/server.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "base/ascii.h"
#include "emulator/connections.h"
#include "emulator/fields.h"
#include "emulator/own_site.h"
#include "emulator/random.h"
#include "emulator/url.h"
#include "emulator/workers.h"

namespace vaultry::emulator {
namespace {

constexpr size_t kMaxRequestBody = 1024 * 1024;
constexpr char kBodyTooLarge[] = "The request body is larger than 1 MiB.";
constexpr size_t kSigningKeyBytes = 32;
constexpr char kApiPrefix[] = "/api/v1/";
constexpr char kControlPrefix[] = "/_emulator/";
constexpr char kOtherSite[] = "Requests from the pages of another site are refused.";

// A connection that sends nothing for this long, between requests or within one, is
// closed, so that idle and trickling clients give their worker back soon.
constexpr time_t kIdleSeconds = 1;
// At the worker cap, connections that have waited less than this (milliseconds) are not
// closed to make room for others: they may be the very newcomers room is made for.
constexpr uint32_t kLeastWaitBeforeClosing = 100;
// Descriptors kept free of connections, for the data file, the log and a connection
// accepted while the oldest one is being closed.
constexpr size_t kSpareDescriptors = 64;
// Requests per keep-alive connection before the server closes it.
constexpr size_t kRequestsPerConnection = 100000;

// Whether Dispatch has logged the request this thread is answering. Dispatch logs before
// the answer leaves, so a client that has its answer finds it in the log; the library's
// logger, called after every answer, logs only the requests it refused by itself.
thread_local bool request_logged = false;

bool IsJSONMediaType(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  return AsciiLower(type) == "application/json";
}

HttpAnswer MethodNotAllowed(const std::string& allowed) {
  HttpAnswer answer = ErrorAnswer(405, "The method is not allowed here.");
  answer.headers.emplace_back("Allow", allowed);
  return answer;
}

// Informational answers, 204 and 304 have no body, whatever the handler made.
bool MayHaveBody(int status) { return status >= 200 && status != 204 && status != 304; }

void WriteAnswer(const HttpAnswer& answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!answer.content_type.empty() && MayHaveBody(answer.status)) {
    response.set_content(answer.body, answer.content_type);
  }
}

// Sends the first `sent` bytes of the body under a Content-Length for all of it, then
// fails the write, which makes the server close the connection. With `sent` equal to the
// body's size the client gets the whole answer and then the end of the connection.
void SendAndClose(httplib::Response& response, size_t sent) {
  std::string body = std::move(response.body);
  std::string type = response.get_header_value("Content-Type");
  response.body.clear();
  response.headers.erase("Content-Type");
  response.set_header("Connection", "close");
  response.set_content_provider(body.size(), type,
                                [body, sent](size_t, size_t, httplib::DataSink& sink) {
                                  sink.write(body.data(), sent);
                                  return false;
                                });
}

// Whether the Content-Length alone already passes the limit.
bool DeclaredTooLarge(const httplib::Request& request) {
  const std::string length = request.get_header_value("Content-Length");
  return length.size() > 9 || std::stoull("0" + length) > kMaxRequestBody;
}

enum class BodyRead { kComplete, kTooLarge, kBroken };

// Reads the request body into `body`, decoded, stopping as soon as it would pass the
// limit. A request with neither Content-Length nor chunked transfer has no body.
BodyRead ReadBody(const httplib::Request& request, const httplib::ContentReader& reader,
                  std::string& body) {
  const bool chunked = AsciiLower(request.get_header_value("Transfer-Encoding")).find("chunked") !=
                       std::string::npos;
  if (!chunked) {
    if (!request.has_header("Content-Length")) return BodyRead::kComplete;
    if (DeclaredTooLarge(request)) return BodyRead::kTooLarge;
    if (std::stoull("0" + request.get_header_value("Content-Length")) == 0)
      return BodyRead::kComplete;
  }
  bool too_large = false;
  bool read = reader([&](const char* data, size_t size) {
    if (body.size() + size > kMaxRequestBody) {
      too_large = true;
      return false;
    }
    body.append(data, size);
    return true;
  });
  if (too_large) return BodyRead::kTooLarge;
  return read ? BodyRead::kComplete : BodyRead::kBroken;
}

// The error document for a status the library chose (or 400), and the connection is
// closed after it: the rest of the request is unread or unreadable.
void RefuseAndClose(int status, httplib::Response& response) {
  if (status < 400) status = 400;
  WriteAnswer(ErrorAnswer(status, status == 413 ? kBodyTooLarge : ReasonPhrase(status)), response);
  SendAndClose(response, response.body.size());
}

}  // namespace

Result<std::unique_ptr<Emulator>> Emulator::Create(EmulatorOptions options, Clock clock,
                                                   std::ostream* access_log, WorkerLimits limits) {
  // Every connection holds a descriptor: past the process's limit none could be
  // accepted, and so none closed to make room.
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY) {
    const size_t usable = descriptors.rlim_cur > 2 * kSpareDescriptors
                              ? static_cast<size_t>(descriptors.rlim_cur) - kSpareDescriptors
                              : kSpareDescriptors;
    limits.max_workers = std::min(limits.max_workers, usable);
  }
  std::unique_ptr<Emulator> emulator(
      new Emulator(std::move(options), std::move(clock), access_log, limits));
  if (Error e = emulator->service_.Load(); !e.ok())
    return Error("cannot load the data file: " + e.message());
  if (!emulator->server_->is_valid()) {
    return Error("cannot set up TLS with the certificate " + emulator->options_.tls_cert +
                 " and the key " + emulator->options_.tls_key);
  }
  return emulator;
}

Emulator::Emulator(EmulatorOptions options, Clock clock, std::ostream* access_log,
                   WorkerLimits limits)
    : options_(std::move(options)),
      clock_(std::move(clock)),
      access_log_(access_log),
      worker_limits_(limits),
      server_(options_.tls_cert.empty() ? std::make_unique<httplib::Server>()
                                        : std::make_unique<httplib::SSLServer>(
                                              options_.tls_cert.c_str(), options_.tls_key.c_str())),
      service_(clock_, options_.data_file),
      tokens_(options_, clock_, RandomBytes(kSigningKeyBytes)) {
  auto without_body = [this](const httplib::Request& request, httplib::Response& response) {
    Dispatch(request, response, nullptr);
  };
  auto with_body = [this](const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
    Dispatch(request, response, &reader);
  };
  server_->Get(".*", without_body);
  server_->Options(".*", without_body);
  server_->Post(".*", with_body);
  server_->Put(".*", with_body);
  server_->Delete(".*", with_body);
  server_->Patch(".*", with_body);
  server_->new_task_queue = [this] {
    return new ConnectionWorkers(worker_limits_, [this](size_t count) {
      return CloseLongestWaitingConnections(port_, count, kLeastWaitBeforeClosing);
    });
  };
  // How often the accept loop, when no connection arrives, lets the workers make room
  // for connections still queued at the cap.
  server_->set_idle_interval(0, 50000);
  server_->set_keep_alive_timeout(kIdleSeconds);
  server_->set_read_timeout(kIdleSeconds, 0);
  server_->set_keep_alive_max_count(kRequestsPerConnection);
  // Headers and body leave in separate writes; without this the body waits for the
  // client's delayed acknowledgement of the headers.
  server_->set_tcp_nodelay(true);
  // Only SO_REUSEADDR (a restart may bind while old connections linger): the library's
  // default adds SO_REUSEPORT, with which a second emulator on the same port starts and
  // takes half of the connections.
  server_->set_socket_options([this](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listen_socket_ = socket;
  });
  // A body announced as too large is refused before the client sends it.
  server_->set_expect_100_continue_handler(
      [](const httplib::Request& request, httplib::Response& response) {
        if (!DeclaredTooLarge(request)) return 100;
        response.status = 413;
        return 413;
      });
  // Answers the library makes itself (a malformed request, a target too long) get the
  // same error document as ours.
  server_->set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty() || response.is_chunked_content_provider_ ||
            response.content_length_ > 0) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        RefuseAndClose(response.status, response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        WriteAnswer(ErrorAnswer(500, "Internal Server Error"), response);
      });
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    if (!request_logged) Log(request, response.status, 0);
    request_logged = false;
  });
}

Emulator::~Emulator() = default;

Result<int> Emulator::Bind() {
  const std::string& host = options_.host;
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(host);
  } else {
    port_ = server_->bind_to_port(host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    return Error("cannot listen on " + host + ":" + std::to_string(options_.port));
  }
  listen_address_ = ListenAddress{host, port_, !options_.tls_cert.empty()};
  // The library listens with a backlog of five; connections arriving in a burst would
  // wait a second for a retransmission. Calling listen again raises it.
  if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
  return port_;
}

std::string Emulator::URL() const {
  std::string host = options_.host;
  if (host == "0.0.0.0") host = "127.0.0.1";
  if (host == "::" || host == "[::]") host = "::1";
  std::string shown = host.find(':') == std::string::npos ? host : "[" + host + "]";
  return (options_.tls_cert.empty() ? "http://" : "https://") + shown + ":" + std::to_string(port_);
}

bool Emulator::Run() {
  {
    std::lock_guard<std::mutex> lock(run_mutex_);
    if (stopping_) return true;
    run_started_ = true;
  }
  bool served = server_->listen_after_bind();
  std::lock_guard<std::mutex> lock(run_mutex_);
  run_finished_ = true;
  return served || stopping_;
}

void Emulator::Stop() {
  bool started;
  {
    std::lock_guard<std::mutex> lock(run_mutex_);
    stopping_ = true;
    started = run_started_;
  }
  stopped_.notify_all();
  if (!started) return;
  // Run may be between its start and the server's loop; the server ignores a stop
  // before its loop runs, so wait for the loop (or for Run to have ended).
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(run_mutex_);
      if (run_finished_) return;
    }
    if (server_->is_running()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  server_->stop();
}

void Emulator::Pause(int64_t millis) {
  std::unique_lock<std::mutex> lock(run_mutex_);
  stopped_.wait_for(lock, std::chrono::milliseconds(millis), [this] { return stopping_; });
}

void Emulator::Log(const httplib::Request& request, int status, double millis) {
  if (!access_log_) return;
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1fms", millis);
  const std::string path = TargetPath(request.target);
  std::lock_guard<std::mutex> lock(log_mutex_);
  *access_log_ << FormatTimestamp(SystemMillis()) << ' '
               << (request.method.empty() ? "-" : request.method) << ' '
               << (path.empty() ? "-" : path) << ' ' << status << ' ' << duration << std::endl;
}

void Emulator::Dispatch(const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader* reader) {
  const auto start = std::chrono::steady_clock::now();
  Respond(request, response, reader);
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  Log(request, response.status, took.count());
  request_logged = true;
}

std::optional<HttpAnswer> Emulator::RefuseOtherSite(const httplib::Request& request) const {
  const size_t hosts = request.get_header_value_count("Host");
  if (hosts > 1) return ErrorAnswer(400, "The request has more than one Host header.");
  // HTTP/1.0 has no Host header; browsers always send one.
  if (hosts == 0) {
    if (request.version == "HTTP/1.0") return std::nullopt;
    return ErrorAnswer(400, "The request has no Host header.");
  }
  if (!NamesOwnSite(listen_address_, request.get_header_value("Host"))) {
    return ErrorAnswer(
        421, "The Host header must name this emulator: " + OwnAuthorities(listen_address_) + ".");
  }
  if (request.has_header("Origin") &&
      !IsOwnOrigin(listen_address_, request.get_header_value("Origin"))) {
    return ErrorAnswer(403, kOtherSite);
  }
  return std::nullopt;
}

void Emulator::Respond(const httplib::Request& request, httplib::Response& response,
                       const httplib::ContentReader* reader) {
  // Before the body is read: the connection closes after the refusal.
  if (std::optional<HttpAnswer> refusal = RefuseOtherSite(request)) {
    WriteAnswer(*refusal, response);
    SendAndClose(response, response.body.size());
    return;
  }
  std::string body;
  if (reader) {
    switch (ReadBody(request, *reader, body)) {
      case BodyRead::kComplete:
        break;
      case BodyRead::kTooLarge:
        RefuseAndClose(413, response);
        return;
      case BodyRead::kBroken:
        RefuseAndClose(response.status, response);
        return;
    }
  }
  const std::string path = TargetPath(request.target);
  HttpAnswer answer;
  bool truncate = false;
  if (path.rfind(kControlPrefix, 0) == 0) {
    answer = Control(request, path, body);
  } else {
    std::optional<Fault> fault = faults_.Take(request.method, path);
    if (fault && fault->delay_ms > 0) Pause(fault->delay_ms);
    if (fault && fault->kind == FaultKind::kStatus) {
      answer = ErrorAnswer(fault->status, "Injected fault: " + ReasonPhrase(fault->status));
      if (!fault->retry_after.empty())
        answer.headers.emplace_back("Retry-After", fault->retry_after);
    } else if (fault && fault->kind == FaultKind::kNotJSON) {
      answer.status = fault->status;
      answer.content_type = fault->content_type;
      answer.body = fault->body;
    } else {
      answer = Serve(request, path, body);
      truncate = fault && fault->kind == FaultKind::kTruncate;
    }
  }
  WriteAnswer(answer, response);
  if (truncate && !response.body.empty()) SendAndClose(response, response.body.size() / 2);
}

HttpAnswer Emulator::Serve(const httplib::Request& request, const std::string& path,
                           const std::string& body) {
  if (path == "/identity/token") {
    if (request.method != "POST") return MethodNotAllowed("POST");
    return tokens_.IdentityToken(request.get_header_value("Content-Type"),
                                 request.get_header_value("Authorization"), body);
  }
  if (path == "/v1/authorize") {
    if (request.method != "POST") return MethodNotAllowed("POST");
    return tokens_.Authorize(request.get_header_value("Content-Type"), body);
  }
  if (path.rfind(kApiPrefix, 0) == 0) return ServeApi(request, path, body);
  return ErrorAnswer(404, "No such resource.");
}

HttpAnswer Emulator::ServeApi(const httplib::Request& request, const std::string& path,
                              const std::string& body) {
  Result<Caller> caller = tokens_.Authenticate(request.get_header_value("Authorization"));
  if (!caller.ok()) {
    HttpAnswer answer = ErrorAnswer(FailureStatus(caller.error()), caller.error().message());
    answer.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"vaultry-emulator\"");
    return answer;
  }
  ApiRequest api;
  api.method = request.method;
  api.caller = *caller;
  std::vector<std::string> segments = PathSegments(path);
  api.segments.assign(segments.begin() + 2, segments.end());  // after "api", "v1"
  api.query = ParseForm(TargetQuery(request.target));
  if ((request.method == "POST" || request.method == "PUT") && !body.empty()) {
    if (!IsJSONMediaType(request.get_header_value("Content-Type"))) {
      return ErrorAnswer(415, "The request body must be sent as application/json.");
    }
    Result<Json> parsed = ParseJSON(body, 64);
    if (!parsed.ok()) {
      return ErrorAnswer(400, "The request body is not valid JSON: " + parsed.error().message());
    }
    api.body = std::move(parsed).value();
  }
  return service_.Handle(api);
}

HttpAnswer Emulator::Control(const httplib::Request& request, const std::string& path,
                             const std::string& body) {
  if (!IsLoopbackAddress(request.remote_addr)) {
    return ErrorAnswer(403, "The control endpoints answer on the loopback network only.");
  }
  if (path == "/_emulator/reset") {
    if (request.method != "POST") return MethodNotAllowed("POST");
    faults_.Clear();
    return service_.Reset();
  }
  if (path != "/_emulator/faults") return ErrorAnswer(404, "No such resource.");
  if (request.method == "GET") {
    OrderedJson list;
    list["faults"] = faults_.List();
    return JSONAnswer(200, list);
  }
  if (request.method == "DELETE") {
    faults_.Clear();
    return NoContentAnswer();
  }
  if (request.method != "POST") return MethodNotAllowed("GET, POST, DELETE");
  // Any content type will do, so that a plain `curl -d` works.
  Result<Json> parsed = ParseJSON(body, 16);
  if (!parsed.ok()) {
    return ErrorAnswer(400, "The fault is not valid JSON: " + parsed.error().message());
  }
  Json items = parsed->is_array() ? *parsed : Json::array({*parsed});
  std::vector<Fault> faults;
  for (const auto& item : items) {
    Result<Fault> fault = FaultFromJSON(item);
    if (!fault.ok()) return ErrorAnswer(400, fault.error().message());
    faults.push_back(*fault);
  }
  OrderedJson added = OrderedJson::array();
  for (auto& f : faults) {
    added.push_back(FaultToJSON(f));
    faults_.Add(std::move(f));
  }
  OrderedJson answer;
  answer["faults"] = std::move(added);
  return JSONAnswer(201, answer);
}

}  // namespace vaultry::emulator
