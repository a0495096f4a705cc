// Failure as a value. An `Error` is either empty (no failure) or carries a text and,
// where a caller needs to tell failures apart, a kind and a payload. `Result<T>` holds
// either a value or an error. Both are read the same way, through `ok()` (true when
// nothing failed); neither converts to bool, so a test can never mean the opposite of
// what it says. Both are [[nodiscard]]: a result that truly does not matter is dropped
// with an explicit `(void)` cast and a comment saying why. Neither type is thread-safe for
// concurrent mutation; const access from several threads is fine.
#pragma once

#include <any>
#include <string>
#include <utility>
#include <variant>

namespace vaultry {

class [[nodiscard]] Error {
 public:
  // The empty error: "no failure".
  Error() = default;
  explicit Error(std::string message) : failed_(true), message_(std::move(message)) {}
  Error(std::string message, std::string kind, std::any payload = {})
      : failed_(true),
        message_(std::move(message)),
        kind_(std::move(kind)),
        payload_(std::move(payload)) {}

  // True when this is the empty error (no failure).
  bool ok() const { return !failed_; }

  const std::string& message() const { return message_; }
  // A short word naming the family of the failure ("", "auth", "decode", ...).
  const std::string& kind() const { return kind_; }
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
  std::string kind_;
  std::any payload_;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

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
  std::variant<T, Error> state_;
};

}  // namespace vaultry
