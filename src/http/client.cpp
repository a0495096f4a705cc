#include "http/client.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "base/ascii.h"
#include "base/format.h"
#include "base/page_buffer.h"
#include "http/libcurl.h"

namespace vaultry::http {
namespace {

using Clock = std::chrono::steady_clock;

// One request in flight: what the curl callbacks read and fill.
struct Transfer {
  Reader* body = nullptr;
  Error body_error;
  Context* context = nullptr;
  // The stall watch: when a byte last moved either way, and the counts seen then.
  std::chrono::milliseconds stall_limit{0};
  Clock::time_point last_activity = Clock::now();
  curl_off_t received = 0;
  curl_off_t sent = 0;
  bool stalled = false;
  // The header block of the final answer (not an interim 1xx, not a redirect that is
  // followed) has arrived, so what fails from here on is the body.
  bool final_header = false;
  // The body as it arrives: in large_body when announced as large (see OnBodyData), in
  // response_body otherwise and from the moment it outgrows what was announced.
  std::string response_body;
  std::unique_ptr<PageBuffer> large_body;
  bool too_large = false;
  std::shared_ptr<Response> response = std::make_shared<Response>();
};

std::string TrimSpace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// The status code at the start of a status line's text ("307 Temporary Redirect").
int StatusCodeOf(std::string_view status) {
  int code = 0;
  std::from_chars(status.data(), status.data() + status.size(), code);
  return code;
}

// Whether a header block ends the exchange's answers: curl goes on after an interim
// 1xx answer and after a redirect it follows (any 3xx with a Location but 304).
bool IsFinalHeader(const Response& response) {
  const int code = StatusCodeOf(response.status);
  if (code >= 100 && code <= 199) return false;
  return !(code >= 300 && code <= 399 && code != 304 &&
           !HeaderValues(response.header, "Location").empty());
}

size_t OnHeaderLine(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  Response& response = *transfer->response;
  transfer->last_activity = Clock::now();
  if (line.substr(0, 5) == "HTTP/") {
    // A new status line starts a new header block (interim 100 answers, redirects).
    response.header.clear();
    transfer->final_header = false;
    std::string status_line = TrimSpace(line);
    size_t space = status_line.find(' ');
    response.status = space == std::string::npos ? "" : TrimSpace(status_line.substr(space + 1));
    return size * count;
  }
  if (line == "\r\n" || line == "\n") {
    transfer->final_header = IsFinalHeader(response);
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    HeaderAdd(response.header, TrimSpace(line.substr(0, colon)), TrimSpace(line.substr(colon + 1)));
  }
  return size * count;
}

// How much room to make for the body before it arrives: the length the answer announces,
// so that the body is held in one buffer instead of one that grows by copying. The peer's
// claim is believed only up to a size worth holding at once; a larger body grows with
// what actually arrives, as does one without a plain number.
size_t AnnouncedLength(const Header& header) {
  // 32 MiB. An announced 100 MiB makes room for 32 MiB, and OnBodyData goes on in the heap when
  // that room runs out.
  constexpr size_t kMaxReserved = size_t{32} << 20;
  const std::string text = HeaderGet(header, "Content-Length");
  size_t length = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return std::min(length, kMaxReserved);
}

// Stores one piece of the body. The bytes live either in the page buffer or in the string, not in
// both, and a return value other than the piece's size makes curl stop with CURLE_WRITE_ERROR.
size_t OnBodyData(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view bytes(data, size * count);
  std::string& body = transfer->response_body;
  std::unique_ptr<PageBuffer>& large = transfer->large_body;
  // Checked before the piece is stored, so what is held stays within kMaxResponseBody; a body of
  // exactly 256 MiB still passes.
  if ((large ? large->view().size() : body.size()) + bytes.size() > kMaxResponseBody) {
    transfer->too_large = true;
    return 0;
  }
  // True while nothing is stored yet. By then the header block has been read, so its
  // Content-Length can be used.
  if (body.empty() && !large) {
    // A body of megabytes goes into whole pages of its own, which costs far fewer page
    // faults than heap memory; a smaller one is not worth a mapping.
    const size_t announced = AnnouncedLength(transfer->response->header);
    if (announced >= PageBuffer::kHugePage) large = PageBuffer::Make(announced);
    // Covers both an announced length below the page threshold and a Make that gives no buffer.
    if (!large) body.reserve(announced);
  }
  if (large) {
    if (large->Append(bytes)) return bytes.size();
    // More than was announced: on in the heap.
    body.reserve(large->view().size() + bytes.size());
    // Copied before the reset, since the view points into the pages being released. The piece
    // appended below then leaves the string non-empty, so later pieces skip the choice of buffer
    // and go straight to the heap.
    body.assign(large->view());
    large.reset();
  }
  body.append(bytes);
  return bytes.size();
}

// Feeds the upload from the request's Reader. A read of 0 bytes tells curl that the body has
// ended, so a failure needs the separate abort code, or a broken body would look complete.
size_t OnReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  Result<size_t> n = transfer->body->Read(buffer, size * count);
  if (!n.ok()) {
    transfer->body_error = n.error();
    return CURL_READFUNC_ABORT;
  }
  return *n;
}

// Rewinds the body for sending it again; curl asks only for the start.
int OnSeekBody(void* user, curl_off_t offset, int origin) {
  auto* transfer = static_cast<Transfer*>(user);
  if (offset == 0 && origin == SEEK_SET && transfer->body->Rewind()) return CURL_SEEKFUNC_OK;
  return CURL_SEEKFUNC_CANTSEEK;
}

// Called about once a second even when nothing moves: ends the transfer when the
// context ends or when no byte has moved for the stall limit.
int OnProgress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->context != nullptr && transfer->context->Done()) return 1;
  const Clock::time_point now = Clock::now();
  if (received != transfer->received || sent != transfer->sent) {
    transfer->received = received;
    transfer->sent = sent;
    transfer->last_activity = now;
    return 0;
  }
  if (now - transfer->last_activity >= transfer->stall_limit) {
    transfer->stalled = true;
    return 1;
  }
  return 0;
}

// "60 s", "250 ms".
std::string LimitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
  return std::to_string(limit.count()) + " ms";
}

// "POST" -> "Post", the way failures name the request.
std::string MethodTitle(std::string_view method) {
  // front() on an empty string is undefined.
  if (method.empty()) return {};
  return method.front() + AsciiLower(method.substr(1));
}

Error RequestError(const Request& request, const std::string& message, ErrorKind kind) {
  return Error(Format("%s %q: %s", MethodTitle(request.method), request.url.Redacted(), message),
               kind);
}

// The failure of a transfer that curl ended with `code`.
Error Failure(const Request& request, CURLcode code, const std::string& message,
              const Transfer& transfer) {
  if (transfer.stalled) {
    return RequestError(request, "nothing arrived for " + LimitText(transfer.stall_limit),
                        ErrorKind::kStalled);
  }
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
      return RequestError(request, message, ErrorKind::kCertificate);
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return RequestError(request, message, ErrorKind::kConnection);
    case CURLE_TOO_MANY_REDIRECTS:
      return RequestError(request, Format("stopped after %d redirects", kMaxRedirects),
                          ErrorKind::kRedirects);
    case CURLE_UNSUPPORTED_PROTOCOL:
      return RequestError(request, "unsupported protocol scheme: " + message, ErrorKind::kScheme);
    case CURLE_OPERATION_TIMEDOUT:
      return RequestError(request, message + " (Client.Timeout exceeded)", ErrorKind::kTimeout);
    default:
      return RequestError(request, message, ErrorKind::kTransport);
  }
}

// The answer whose body broke off with `failure`, as the payload of a body failure.
Error BrokenBody(const Error& failure, long status, Transfer& transfer) {
  Response& response = *transfer.response;
  response.status_code = static_cast<int>(status);
  std::string received = transfer.large_body ? std::string(transfer.large_body->view())
                                             : std::move(transfer.response_body);
  response.body = std::make_shared<CutOffReader>(std::move(received), failure);
  return Error(failure.message(), ErrorKind::kBody, transfer.response);
}

// One idle handle per core and one more: 8 cores keep 9. hardware_concurrency may answer 0 for
// "unknown", which counts as one core and keeps 2.
size_t MaxIdleHandles() {
  unsigned cores = std::thread::hardware_concurrency();
  return (cores == 0 ? 1 : cores) + 1;
}

}  // namespace

CurlTransport::CurlTransport(TransportSettings settings) : settings_(std::move(settings)) {}

CurlTransport::~CurlTransport() {
  // At exit the TLS library may already be gone; the handles then die with the process.
  const LibCurl* curl = LoadedLibCurl();
  if (idle_.empty() || IsProcessExiting() || curl == nullptr) return;
  for (void* handle : idle_) curl->easy_cleanup(static_cast<CURL*>(handle));
}

void* CurlTransport::TakeHandle(const LibCurl& curl) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      void* handle = idle_.back();
      idle_.pop_back();
      return handle;
    }
  }
  return curl.easy_init();
}

void CurlTransport::ReturnHandle(const LibCurl& curl, void* handle) {
  // Reset keeps the handle's live connections for the next request.
  curl.easy_reset(static_cast<CURL*>(handle));
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (idle_.size() < MaxIdleHandles()) {
      idle_.push_back(handle);
      return;
    }
  }
  curl.easy_cleanup(static_cast<CURL*>(handle));
}

Result<std::shared_ptr<Response>> CurlTransport::RoundTrip(Request& request,
                                                           std::chrono::milliseconds timeout) {
  if (request.url.scheme != "http" && request.url.scheme != "https") {
    return RequestError(request, Format("unsupported protocol scheme %q", request.url.scheme),
                        ErrorKind::kScheme);
  }
  if (request.url.host.empty()) {
    return RequestError(request, "http: no Host in request URL", ErrorKind::kTransport);
  }
  if (request.context) {
    if (Error err = request.context->Err(); !err.ok())
      return RequestError(request, err.message(), err.kind());
  }
  Result<const LibCurl*> loaded = LoadLibCurl();
  if (!loaded.ok()) return RequestError(request, loaded.error().message(), ErrorKind::kLibrary);
  const LibCurl* curl = *loaded;
  CURL* handle = static_cast<CURL*>(TakeHandle(*curl));
  if (handle == nullptr) return RequestError(request, "libcurl: no handle", ErrorKind::kLibrary);

  Transfer transfer;
  transfer.body = request.body.get();
  transfer.context = request.context.get();
  transfer.stall_limit = settings_.stall_limit;
  char error_buffer[CURL_ERROR_SIZE] = {0};
  std::string url = request.url.String();
  if (size_t hash = url.find('#'); hash != std::string::npos) url.resize(hash);

  auto set = [&](CURLoption option, auto value) { curl->easy_setopt(handle, option, value); };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PATH_AS_IS, 1L);
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_ERRORBUFFER, error_buffer);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count()));
  set(CURLOPT_TCP_KEEPALIVE, 1L);
  set(CURLOPT_TCP_KEEPIDLE, static_cast<long>(settings_.keep_alive.count()));
  set(CURLOPT_TCP_KEEPINTVL, static_cast<long>(settings_.keep_alive.count()));
  set(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_WHATEVER));
  set(CURLOPT_EXPECT_100_TIMEOUT_MS, static_cast<long>(settings_.expect_continue_timeout.count()));
  set(CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.idle_connection_timeout.count()));
  set(CURLOPT_MAXCONNECTS, settings_.max_idle_connections);
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  set(CURLOPT_SSL_VERIFYPEER, settings_.insecure_skip_verify ? 0L : 1L);
  set(CURLOPT_SSL_VERIFYHOST, settings_.insecure_skip_verify ? 0L : 2L);
  if (!settings_.insecure_skip_verify) {
    const TrustedAuthorities& trusted = settings_.trusted;
    if (!trusted.bundle_file.empty()) set(CURLOPT_CAINFO, trusted.bundle_file.c_str());
    if (!trusted.directory.empty()) set(CURLOPT_CAPATH, trusted.directory.c_str());
  }
  set(CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
  set(CURLOPT_WRITEFUNCTION, &OnBodyData);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&transfer));
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&transfer));

  if (request.body) {
    set(CURLOPT_POST, 1L);
    set(CURLOPT_READFUNCTION, &OnReadBody);
    set(CURLOPT_READDATA, static_cast<void*>(&transfer));
    set(CURLOPT_SEEKFUNCTION, &OnSeekBody);
    set(CURLOPT_SEEKDATA, static_cast<void*>(&transfer));
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.ContentLength()));
    if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    set(CURLOPT_POSTFIELDS, "");
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
  } else {
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // curl adds headers of its own ("Accept: */*", a form Content-Type on POST, and
  // "Expect: 100-continue" on chunked and large uploads, which costs the expect
  // time-out with every server that does not answer it); an empty "Name:" line removes
  // one, so only what the request carries is sent.
  curl_slist* headers = nullptr;
  bool has_accept = false;
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, values] : request.header) {
    std::string canonical = CanonicalHeaderKey(name);
    if (canonical == "Host") continue;
    if (canonical == "Accept") has_accept = true;
    if (canonical == "Content-Type") has_content_type = true;
    if (canonical == "Expect") has_expect = true;
    for (const std::string& value : values) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      headers = curl->slist_append(headers, line.c_str());
    }
  }
  if (!has_accept) headers = curl->slist_append(headers, "Accept:");
  if (!has_content_type) headers = curl->slist_append(headers, "Content-Type:");
  if (!has_expect) headers = curl->slist_append(headers, "Expect:");
  set(CURLOPT_HTTPHEADER, headers);

  CURLcode code = curl->easy_perform(handle);
  long status = 0;
  curl->easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  curl->slist_free_all(headers);
  ReturnHandle(*curl, handle);

  if (code != CURLE_OK) {
    std::string message = error_buffer[0] != 0 ? error_buffer : curl->easy_strerror(code);
    if (!transfer.body_error.ok()) {
      return RequestError(request, transfer.body_error.message(), ErrorKind::kTransport);
    }
    if (request.context) {
      if (Error err = request.context->Err(); !err.ok()) {
        return RequestError(request, err.message(), err.kind());
      }
    }
    if (transfer.too_large) {
      return RequestError(
          request,
          Format("answer body larger than %d bytes", static_cast<uint64_t>(kMaxResponseBody)),
          ErrorKind::kTransport);
    }
    Error failure = Failure(request, code, message, transfer);
    if (!transfer.final_header) return failure;
    return BrokenBody(std::move(failure), status, transfer);
  }
  Response& response = *transfer.response;
  response.status_code = static_cast<int>(status);
  if (response.status.empty()) {
    response.status = std::to_string(status) + " " + StatusText(static_cast<int>(status));
  }
  if (transfer.large_body) {
    std::shared_ptr<const PageBuffer> body = std::move(transfer.large_body);
    response.body = std::make_shared<TextReader>(SharedText(body, body->view()));
  } else {
    response.body = NewStringReader(std::move(transfer.response_body));
  }
  return transfer.response;
}

Result<std::shared_ptr<Response>> Client::Do(Request& request) {
  if (Error err = CheckHeader(request.header); !err.ok()) {
    return RequestError(request, err.message(), ErrorKind::kHeader);
  }
  return transport_->RoundTrip(request, timeout_);
}

// Each call makes a transport with an idle list of its own, so connections are reused only by
// requests that go through the same client or share its transport.
std::shared_ptr<Client> NewClient(TransportSettings settings, std::chrono::milliseconds timeout) {
  return std::make_shared<Client>(std::make_shared<CurlTransport>(std::move(settings)), timeout);
}

TrustedAuthorities TrustedAuthoritiesFromEnvironment(
    const std::function<const char*(const char*)>& getenv) {
  auto value = [&](const char* name) {
    const char* text = getenv(name);
    return std::string(text == nullptr ? "" : text);
  };
  if (std::string bundle = value("CURL_CA_BUNDLE"); !bundle.empty()) return {bundle, ""};
  return {value("SSL_CERT_FILE"), value("SSL_CERT_DIR")};
}

bool IsLibCurlLoaded() { return LoadedLibCurl() != nullptr; }

}  // namespace vaultry::http
