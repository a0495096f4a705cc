#include "emulator/server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "emulator/fields.h"
#include "emulator/random.h"
#include "emulator/url.h"

namespace vaultry::emulator {
namespace {

constexpr size_t kMaxRequestBody = 1024 * 1024;
constexpr size_t kSigningKeyBytes = 32;
constexpr char kApiPrefix[] = "/api/v1/";
constexpr char kControlPrefix[] = "/_emulator/";

bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

bool IsJSONMediaType(const std::string& content_type) {
  std::string type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

std::string PathOf(const httplib::Request& request) {
  std::string target = request.target.empty() ? request.path : request.target;
  return target.substr(0, target.find('?'));
}

std::string QueryOf(const httplib::Request& request) {
  size_t mark = request.target.find('?');
  return mark == std::string::npos ? "" : request.target.substr(mark + 1);
}

HttpAnswer MethodNotAllowed(const std::string& allowed) {
  HttpAnswer answer = ErrorAnswer(405, "The method is not allowed here.");
  answer.headers.emplace_back("Allow", allowed);
  return answer;
}

void WriteAnswer(const HttpAnswer& answer, httplib::Response& response) {
  response.status = answer.status;
  for (const auto& [name, value] : answer.headers) response.set_header(name, value);
  if (!answer.content_type.empty()) response.set_content(answer.body, answer.content_type);
}

// Sends the first half of the body under a Content-Length for all of it, then fails the
// write, which makes the server close the connection.
void Truncate(httplib::Response& response) {
  std::string body = std::move(response.body);
  std::string type = response.get_header_value("Content-Type");
  response.body.clear();
  response.headers.erase("Content-Type");
  size_t half = body.size() / 2;
  response.set_content_provider(body.size(), type,
                                [body, half](size_t offset, size_t, httplib::DataSink& sink) {
                                  if (offset < half)
                                    sink.write(body.data() + offset, half - offset);
                                  return offset < half;
                                });
}

}  // namespace

Result<std::unique_ptr<Emulator>> Emulator::Create(EmulatorOptions options, Clock clock,
                                                   std::ostream* access_log) {
  std::unique_ptr<Emulator> emulator(
      new Emulator(std::move(options), std::move(clock), access_log));
  if (Error e = emulator->service_.Load())
    return Error("cannot load the data file: " + e.message());
  if (!emulator->server_->is_valid()) {
    return Error("cannot set up TLS with the certificate " + emulator->options_.tls_cert +
                 " and the key " + emulator->options_.tls_key);
  }
  return emulator;
}

Emulator::Emulator(EmulatorOptions options, Clock clock, std::ostream* access_log)
    : options_(std::move(options)),
      clock_(std::move(clock)),
      access_log_(access_log),
      server_(options_.tls_cert.empty() ? std::make_unique<httplib::Server>()
                                        : std::make_unique<httplib::SSLServer>(
                                              options_.tls_cert.c_str(), options_.tls_key.c_str())),
      service_(clock_, options_.data_file),
      tokens_(options_, clock_, RandomBytes(kSigningKeyBytes)) {
  auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
    Dispatch(request, response);
  };
  server_->Get(".*", dispatch);
  server_->Post(".*", dispatch);
  server_->Put(".*", dispatch);
  server_->Delete(".*", dispatch);
  server_->Patch(".*", dispatch);
  server_->Options(".*", dispatch);
  server_->set_payload_max_length(kMaxRequestBody);
  // Answers the library makes itself (a malformed request, a body over the limit) get
  // the same error document as ours.
  server_->set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty() || response.is_chunked_content_provider_ ||
            response.content_length_ > 0) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        WriteAnswer(ErrorAnswer(response.status, ReasonPhrase(response.status)), response);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        WriteAnswer(ErrorAnswer(500, "Internal Server Error"), response);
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
  return port_;
}

std::string Emulator::URL() const {
  const std::string& host = options_.host;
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

void Emulator::Log(const std::string& method, const std::string& path, int status, double millis) {
  if (!access_log_) return;
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.1fms", millis);
  std::lock_guard<std::mutex> lock(log_mutex_);
  *access_log_ << FormatTimestamp(SystemMillis()) << ' ' << method << ' ' << path << ' ' << status
               << ' ' << duration << std::endl;
}

void Emulator::Dispatch(const httplib::Request& request, httplib::Response& response) {
  const auto start = std::chrono::steady_clock::now();
  const std::string path = PathOf(request);
  HttpAnswer answer;
  bool truncate = false;
  if (path.rfind(kControlPrefix, 0) == 0) {
    answer = Control(request, path);
  } else {
    std::optional<Fault> fault = faults_.Take(request.method, path);
    if (fault && fault->delay_ms > 0) Pause(fault->delay_ms);
    if (fault && fault->kind == "status") {
      answer = ErrorAnswer(fault->status, "Injected fault: " + ReasonPhrase(fault->status));
      if (!fault->retry_after.empty())
        answer.headers.emplace_back("Retry-After", fault->retry_after);
    } else if (fault && fault->kind == "not_json") {
      answer.status = fault->status;
      answer.content_type = fault->content_type;
      answer.body = fault->body;
    } else {
      answer = Serve(request, path);
      truncate = fault && fault->kind == "truncate";
    }
  }
  WriteAnswer(answer, response);
  if (truncate && !response.body.empty()) Truncate(response);
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  Log(request.method, path, answer.status, took.count());
}

HttpAnswer Emulator::Serve(const httplib::Request& request, const std::string& path) {
  if (path == "/identity/token") {
    if (request.method != "POST") return MethodNotAllowed("POST");
    return tokens_.IdentityToken(request.get_header_value("Content-Type"),
                                 request.get_header_value("Authorization"), request.body);
  }
  if (path == "/v1/authorize") {
    if (request.method != "POST") return MethodNotAllowed("POST");
    return tokens_.Authorize(request.get_header_value("Content-Type"), request.body);
  }
  if (path.rfind(kApiPrefix, 0) == 0) return ServeApi(request, path);
  return ErrorAnswer(404, "No such resource.");
}

HttpAnswer Emulator::ServeApi(const httplib::Request& request, const std::string& path) {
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
  api.query = ParseForm(QueryOf(request));
  if ((request.method == "POST" || request.method == "PUT") && !request.body.empty()) {
    if (!IsJSONMediaType(request.get_header_value("Content-Type"))) {
      return ErrorAnswer(415, "The request body must be sent as application/json.");
    }
    Result<Json> body = ParseJSON(request.body, 64);
    if (!body.ok()) {
      return ErrorAnswer(400, "The request body is not valid JSON: " + body.error().message());
    }
    api.body = std::move(body).value();
  }
  return service_.Handle(api);
}

HttpAnswer Emulator::Control(const httplib::Request& request, const std::string& path) {
  if (!IsLoopback(request.remote_addr)) {
    return ErrorAnswer(403, "The control endpoints answer on the loopback network only.");
  }
  if (path == "/_emulator/reset") {
    if (request.method != "POST") return MethodNotAllowed("POST");
    faults_.Clear();
    return service_.Reset();
  }
  if (path != "/_emulator/faults") return ErrorAnswer(404, "No such resource.");
  if (request.method == "GET") {
    OrderedJson body;
    body["faults"] = faults_.List();
    return JSONAnswer(200, body);
  }
  if (request.method == "DELETE") {
    faults_.Clear();
    return NoContentAnswer();
  }
  if (request.method != "POST") return MethodNotAllowed("GET, POST, DELETE");
  // Any content type will do, so that a plain `curl -d` works.
  Result<Json> body = ParseJSON(request.body, 16);
  if (!body.ok()) return ErrorAnswer(400, "The fault is not valid JSON: " + body.error().message());
  Json items = body->is_array() ? *body : Json::array({*body});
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
