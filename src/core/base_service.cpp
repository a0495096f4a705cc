#include "core/base_service.h"

#include "base/base64.h"
#include "base/build_info.h"
#include "base/format.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "core/retryable_client.h"
#include "core/utils.h"
#include "http/trace.h"

namespace vaultry::core {
namespace {

constexpr const char* kCoreName = "vaultry-core";
constexpr const char* kCoreVersion = "5.1.0";
constexpr const char* kNotConfigured = "Authentication information was not properly configured.";

// The standard library is identified at compile time by the macros that its own headers define.
std::string RuntimePair() {
#if defined(_GLIBCXX_RELEASE)
  return Format("cxx.runtime=libstdc++-%d", _GLIBCXX_RELEASE);
#elif defined(_LIBCPP_VERSION)
  return Format("cxx.runtime=libc++-%d", _LIBCPP_VERSION);
#else
  return "cxx.runtime=unknown";
#endif
}

// The integer property, 0 when missing, empty or unreadable as a 32-bit decimal.
int IntegerProperty(const ServiceProperties& properties, const char* name) {
  std::string text = GetProperty(properties, name);
  if (text.empty()) return 0;
  // Skips one optional sign; the digits start at index 1 then, and a sign with nothing after it is
  // rejected by the next line.
  size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is. The
    // limit is one above the largest int to let "-2147483648" through; the same digits without the
    // minus are rejected below.
    if (value > 2147483648LL) return 0;
  }
  if (text[0] == '-') value = -value;
  if (value > 2147483647LL || value < -2147483648LL) return 0;
  return static_cast<int>(value);
}

Error ReadBodyError(const Error& cause) {
  return Error(Format("An error occurred while reading the response body: %s", cause.message()));
}

// Decodes a JSON success answer into the holder kind. The parsed document shares the
// body; a failure keeps the body as it came.
Error DecodeJSONResult(const SharedText& body, ResultKind kind, DetailedResponse& response) {
  Result<JsonTree> parsed = ParseJsonTree(body);
  // Each branch that succeeds returns at once. The others set this and fall through to the end,
  // where the raw body is kept and the message is wrapped.
  Error failure;
  if (!parsed.ok()) {
    failure = parsed.error();
  } else if (kind == ResultKind::kJSONObject) {
    const JsonNode& root = parsed->root();
    // A JSON null is accepted as well, so the body "null" gives a tree with a null root and no
    // error.
    if (root.is_object() || root.is_null()) {
      response.Result = std::make_shared<const JsonTree>(std::move(*parsed));
      return Error();
    }
    failure = Error(Format("cannot decode a JSON %s into an object", TypeName(root)));
  } else if (kind == ResultKind::kJSON) {
    response.Result = ToJson(parsed->root());
    return Error();
  } else if (!parsed->root().is_string()) {
    failure = Error(Format("cannot decode a JSON %s into a text", TypeName(parsed->root())));
  } else if (kind == ResultKind::kText) {
    response.Result = std::string(parsed->root().string());
    return Error();
  } else {
    // Bytes travel in JSON as a Base64 string: the body "dTpw" in quotes decodes to the three
    // bytes of u:p.
    Result<std::string> bytes = DecodeBase64(parsed->root().string());
    if (bytes.ok()) {
      response.Result = std::vector<uint8_t>(bytes->begin(), bytes->end());
      return Error();
    }
    failure = bytes.error();
  }
  response.RawResult = std::string(body.view());
  return Error(
      Format("An error occurred while unmarshalling the response body: %s", failure.message()));
}

ServiceCallResult DecodeSuccess(http::Response& answer, const std::string& content_type,
                                ResultKind kind, std::shared_ptr<DetailedResponse> response) {
  // Nothing was asked for, so Result stays unset and the body is not read.
  if (kind == ResultKind::kNone) return {response, Error()};
  if (kind == ResultKind::kStream) {
    // The body is handed over unread; whoever takes the result reads the data from it.
    response->Result = answer.body;
    return {response, Error()};
  }
  Result<SharedText> body = http::ReadAllText(*answer.body);
  // Closing comes before the error check, so the body is closed after a failed read too.
  answer.body->Close();
  if (!body.ok()) return {response, ReadBodyError(body.error())};
  // For JSON content the requested kind decides how the document is decoded. The steps below
  // handle other content types, where text and bytes are taken as they came.
  if (IsJSONMimeType(content_type)) return {response, DecodeJSONResult(*body, kind, *response)};
  const std::string_view bytes = body->view();
  if (kind == ResultKind::kText) {
    response->Result = std::string(bytes);
    return {response, Error()};
  }
  // Set before the kind is looked at: when a JSON kind was requested, the caller gets the error
  // together with the bytes that arrived.
  response->Result = std::vector<uint8_t>(bytes.begin(), bytes.end());
  if (kind == ResultKind::kBytes) return {response, Error()};
  return {response, Error("The response contained unexpected content")};
}

ServiceCallResult DecodeError(http::Response& answer, const std::string& content_type,
                              std::shared_ptr<DetailedResponse> response) {
  std::string body;
  // An answer without a body is treated like one with an empty body.
  if (answer.body) {
    Result<std::string> read = http::ReadAll(*answer.body);
    answer.body->Close();
    if (!read.ok()) return {response, ReadBodyError(read.error())};
    body = std::move(*read);
  }
  if (!body.empty() && IsJSONMimeType(content_type)) {
    Result<Json> document = ParseJSON(body);
    // A body that does not parse, or parses to something other than an object, is no failure of
    // its own; it falls through and is kept as raw text.
    if (document.ok() && document->is_object()) {
      // The message has to be taken before the next line moves the document away.
      std::string message = getErrorMessage(*document, answer.status_code);
      response->Result = std::move(*document);
      return {response, Error(message)};
    }
  }
  if (!body.empty()) response->RawResult = std::move(body);
  // Without a usable JSON object the status text is the message, for instance "Not Found" for 404.
  return {response, Error(http::StatusText(answer.status_code))};
}

}  // namespace

const char* const kSSLCertificateAdvice =
    "The connection failed because the SSL certificate is not valid. To use a self-signed "
    "certificate, disable verification of the server's SSL certificate by invoking the "
    "DisableSSLVerification() function on your service instance and/or use the "
    "DisableSSLVerification option of the authenticator.\n";

std::string buildUserAgent() {
  // For architecture A and system O the finished value has the form "vaultry-core-5.1.0 (arch=A;
  // os=O; cxx.runtime=...)".
  std::string comment = Format("(arch=%s; os=%s; ", BuildArchitecture(), BuildOperatingSystem()) +
                        RuntimePair() + ")";
  return Format("%s-%s %s", kCoreName, kCoreVersion, comment);
}

std::string getErrorMessage(const Json& document, int statusCode) {
  auto errors = document.find("errors");
  // The list counts only when it is non-empty and holds nothing but objects. It then decides
  // alone: a first entry without a text "message" gives an empty string, and the keys below are
  // not tried.
  if (errors != document.end() && errors->is_array() && !errors->empty() &&
      std::all_of(errors->begin(), errors->end(), [](const Json& e) { return e.is_object(); })) {
    const Json& first = errors->front();
    auto message = first.find("message");
    return message != first.end() && message->is_string() ? message->get<std::string>() : "";
  }
  // The order matters: a document with both "message" and "error" yields the value of "error".
  // Values that are not strings are passed over.
  for (const char* key : {"error", "message", "errorMessage"}) {
    auto value = document.find(key);
    if (value != document.end() && value->is_string()) return value->get<std::string>();
  }
  return http::StatusText(statusCode);
}

Result<std::shared_ptr<BaseService>> NewBaseService(ServiceOptions options) {
  // The checks run before anything is created, so a failure returns no half-built service. The
  // authenticator must be present before its own validation can be called.
  if (HasBadFirstOrLastChar(options.URL)) return InvalidPropertyError("URL");
  if (!options.Authenticator) return Error(kNotConfigured);
  if (Error err = options.Authenticator->Validate(); !err.ok()) return err;
  auto service = std::make_shared<BaseService>();
  service->Options = std::make_shared<ServiceOptions>(std::move(options));
  service->Client = http::NewClient();
  service->UserAgent = buildUserAgent();
  return service;
}

std::shared_ptr<BaseService> BaseService::Clone() const {
  auto clone = std::make_shared<BaseService>(*this);
  // Gives the clone its own options, so that SetServiceURL on one service does not change the URL
  // of the other.
  clone->Options = std::make_shared<ServiceOptions>(*Options);
  return clone;
}

Error BaseService::ConfigureService(const std::string& serviceName) {
  return ConfigureService(serviceName, ConfigSources::FromProcess());
}

Error BaseService::ConfigureService(const std::string& serviceName, const ConfigSources& sources) {
  Result<std::optional<ServiceProperties>> loaded = getServiceProperties(serviceName, sources);
  if (!loaded.ok()) return loaded.error();
  // A service without external configuration is left as it was, and that is a success.
  if (!loaded->has_value()) return Error();
  const ServiceProperties& properties = **loaded;
  if (std::string url = GetProperty(properties, "URL"); !url.empty()) {
    // The URL comes first, so a bad one stops the call before any other setting is applied.
    if (Error err = SetServiceURL(url); !err.ok()) return err;
  }
  // Missing, unreadable and false values all do nothing here: the property can turn verification
  // off but not back on.
  if (ParseBool(GetProperty(properties, "DISABLE_SSL")).value_or(false)) DisableSSLVerification();
  // Unlike the flag above, an explicit false is applied too; only a missing or unreadable value
  // keeps the current setting.
  if (std::optional<bool> gzip = ParseBool(GetProperty(properties, "ENABLE_GZIP"))) {
    SetEnableGzipCompression(*gzip);
  }
  if (ParseBool(GetProperty(properties, "ENABLE_RETRIES")).value_or(false)) {
    // A missing or unreadable number arrives as 0, which EnableRetries takes as a request to keep
    // its default.
    int max_retries = IntegerProperty(properties, "MAX_RETRIES");
    int interval = IntegerProperty(properties, "RETRY_INTERVAL");
    EnableRetries(max_retries, std::chrono::seconds(interval));
  }
  return Error();
}

Error BaseService::SetServiceURL(const std::string& url) {
  // Checked before it is stored, so a failed call keeps the previous URL.
  if (HasBadFirstOrLastChar(url)) return InvalidPropertyError("URL");
  Options->URL = url;
  return Error();
}

void BaseService::SetDefaultHeaders(http::Header headers) {
  // Installs a new constant object and does not edit the old one, so anything still holding the
  // earlier headers sees no change.
  DefaultHeaders = std::make_shared<const http::Header>(std::move(headers));
}

void BaseService::DisableSSLVerification() {
  http::TransportSettings settings;
  settings.insecure_skip_verify = true;
  Client = http::NewClient(settings);
}

bool BaseService::IsSSLDisabled() const {
  if (!Client) return false;
  // The answer is read from the settings of the transport in use, not from a separate flag that
  // could drift from it.
  const auto* transport = dynamic_cast<const http::CurlTransport*>(Client->transport().get());
  return transport != nullptr && transport->settings().insecure_skip_verify;
}

void BaseService::SetUserAgent(std::string userAgent) {
  // An empty text restores the built-in value.
  UserAgent = userAgent.empty() ? buildUserAgent() : std::move(userAgent);
}

void BaseService::EnableRetries(int maxRetries, std::chrono::nanoseconds maxRetryInterval) {
  std::shared_ptr<RetryableClient> retrying = NewRetryableHTTPClient();
  // Only positive values replace the defaults of the new client; zero and negative ones are
  // ignored.
  if (maxRetries > 0) retrying->RetryMax = maxRetries;
  if (maxRetryInterval.count() > 0) retrying->RetryWaitMax = maxRetryInterval;
  Client = std::make_shared<http::Client>(std::make_shared<RetryingTransport>(retrying));
}

void BaseService::DisableRetries() { Client = http::NewClient(); }

ServiceCallResult BaseService::Request(http::Request& request, ResultKind result) {
  if (DefaultHeaders) {
    for (const auto& [name, values] : *DefaultHeaders) {
      std::string joined;
      for (const std::string& value : values) joined += value;
      http::HeaderAdd(request.header, name, std::move(joined));
    }
  }
  if (http::HeaderValues(request.header, "User-Agent").empty()) {
    http::HeaderAdd(request.header, "User-Agent", UserAgent);
  }
  if (!Options->Authenticator) return {nullptr, Error(kNotConfigured)};
  if (Error err = Options->Authenticator->Authenticate(request); !err.ok()) {
    return {AuthenticationErrorResponse(err),
            Error(Format("An error occurred while performing the 'authenticate' step: %s",
                         err.message()))};
  }

  http::TraceRequest(request);

  auto* retrying = dynamic_cast<RetryingTransport*>(Client->transport().get());
  // A retryable request holds its body in memory so that it can be sent again.
  std::optional<std::string> retryable_body;
  if (retrying != nullptr && request.body) {
    Result<std::string> read = http::ReadAll(*request.body);
    if (!read.ok()) {
      return {nullptr, Error(Format("An error occurred while creating a retryable http Request: %s",
                                    read.error().message()))};
    }
    retryable_body = std::move(*read);
  }
  Result<std::shared_ptr<http::Response>> sent =
      retrying != nullptr ? retrying->client()->Do(request, retryable_body) : Client->Do(request);
  std::shared_ptr<http::Response> received;
  if (sent.ok()) {
    received = *sent;
  } else {
    Error failure = sent.error();
    if (failure.kind() == ErrorKind::kCertificate) {
      return {nullptr, Error(kSSLCertificateAdvice + failure.message(), failure.kind())};
    }
    // An answer whose body broke off is still an answer: reading its body fails.
    const auto* cut_off = failure.payload_as<std::shared_ptr<http::Response>>();
    if (failure.kind() != ErrorKind::kBody || cut_off == nullptr) return {nullptr, failure};
    received = *cut_off;
  }
  http::Response& answer = *received;
  http::TraceResponse(answer);

  auto response = std::make_shared<DetailedResponse>();
  response->StatusCode = answer.status_code;
  response->Headers = answer.header;
  std::string content_type = http::HeaderGet(answer.header, "Content-Type");
  if (answer.status_code >= 200 && answer.status_code <= 299) {
    return DecodeSuccess(answer, content_type, result, std::move(response));
  }
  return DecodeError(answer, content_type, std::move(response));
}

}  // namespace vaultry::core
