// Failure as a value. An `Error` is either empty (no failure) or carries a text and,
// where a caller needs to tell failures apart, a kind and a payload. `Result<T>` holds
// either a value or a failure, never an empty error. Both are read the same way, through `ok()`
// (true when nothing failed); neither converts to bool, so a test can never mean the opposite of
// what it says. Both are [[nodiscard]]: a result that truly does not matter is dropped
// with an explicit `(void)` cast and a comment saying why. Neither type is thread-safe for
// concurrent mutation; const access from several threads is fine.
#pragma once

#include <any>
#include <cassert>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vaultry {

// The families of failure that some caller tells apart. Code decides on the kind, never
// on the text: texts are for people, and a translated or reworded text must not change
// what the program does. A failure that no caller needs to recognise has kNone. To add a
// kind, add it here, in the group of the layer that makes it, with a line saying what it
// means and what its payload is (if it has one).
enum class ErrorKind {
  kNone,

  // Files and documents.
  kFileNotFound,  // no file at the path
  kJson,          // the text is not a JSON document this program reads
  kRead,          // an embedded resource that is missing or cannot be unpacked
  kDecode,        // a property of a model that does not decode
  kValidation,    // a record whose fields break its rules

  // JMESPath: compiling an expression, then searching with it.
  kSyntax,
  kUnknownFunction,
  kInvalidArity,  // a function called with the wrong number of arguments
  kInvalidType,
  kInvalidValue,

  // The HTTP transport, sending one request. kBody carries the answer whose body broke
  // off (std::shared_ptr<http::Response>); the others carry nothing.
  kScheme,       // the URL's scheme is not http or https
  kHeader,       // a header that may not be sent
  kCanceled,     // the request's context was canceled or its deadline passed
  kLibrary,      // libcurl could not be loaded or initialised
  kConnection,   // no connection: the name did not resolve or the server refused
  kCertificate,  // the server's certificate could not be verified
  kRedirects,    // more redirects than the transport follows
  kTimeout,      // the client's overall time limit per request
  kStalled,      // nothing moved either way for the stall limit
  kBody,         // the answer's body broke off after its header block arrived
  kTransport,    // any other failure to send or receive

  // The request core. The payload is the token service's std::shared_ptr<DetailedResponse>.
  kAuthentication,

  // The host session: the token service client's answers (payload: the record of the
  // same name in host/auth_errors.h, or host::rest::ErrorResponse) and the plug-in's
  // settings (payload: host::PluginConfigInvalidTypeError). The emulator's token checks
  // use kInvalidToken too, without a payload.
  kErrorResponse,
  kServerError,
  kInvalidToken,
  kRefreshTokenExpiry,
  kInvalidGrantType,
  kExternalAuthentication,
  kPluginConfigInvalidType,

  // Servers (the emulator): a failure to answer with the HTTP status that is its payload
  // (int).
  kHttpStatus,
};

// The enumerator's name without its "k" ("FileNotFound"), for diagnostics and test
// output. Nothing decides on it.
std::string_view ErrorKindName(ErrorKind kind);
std::ostream& operator<<(std::ostream& out, ErrorKind kind);

class [[nodiscard]] Error {
 public:
  // The empty error: "no failure".
  Error() = default;
  explicit Error(std::string message) : failed_(true), message_(std::move(message)) {}
  Error(std::string message, ErrorKind kind, std::any payload = {})
      : failed_(true), message_(std::move(message)), kind_(kind), payload_(std::move(payload)) {}

  // True when this is the empty error (no failure).
  bool ok() const { return !failed_; }

  const std::string& message() const { return message_; }
  // The family of the failure; kNone for the empty error and for plain failures.
  ErrorKind kind() const { return kind_; }
  // Extra data for callers that know the kind, e.g. the answer of a failed request.
  const std::any& payload() const { return payload_; }
  // The payload as T, or nullptr when there is none of that type.
  template <typename T>
  const T* payload_as() const {
    return std::any_cast<T>(&payload_);
  }

 private:
  bool failed_ = false;
  std::string message_;
  ErrorKind kind_ = ErrorKind::kNone;
  std::any payload_;
};

// The failure a Result built from the empty error holds in builds without assertions.
inline constexpr const char* kEmptyResultMessage = "result without a value or a failure";

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  // `error` must be a failure: a result holds a value or a failure, never neither. Debug
  // builds stop on the empty error; other builds keep the mistake visible as a failure
  // of its own, so ok() and error() never disagree.
  Result(Error error) : state_(Failure(std::move(error))) {}  // NOLINT(google-explicit-constructor)

  // True when this holds a value.
  bool ok() const { return std::holds_alternative<T>(state_); }

  // The caller must have checked ok().
  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  // The empty error when ok().
  Error error() const { return ok() ? Error() : std::get<Error>(state_); }

 private:
  static Error Failure(Error error) {
    assert(!error.ok() && "a Result is built from a failure, never from the empty error");
    if (error.ok()) return Error(kEmptyResultMessage);
    return error;
  }

  std::variant<T, Error> state_;
};

}  // namespace vaultry
