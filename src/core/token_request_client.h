// The settings and the HTTP client that a token-manager authenticator sends its token
// requests with, behind one lock: a background renewal reads them while the owner may
// still change them.
#pragma once

#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "http/client.h"

namespace vaultry::core {

// A new client for token requests, with the given certificate setting and the token
// requests' time-out of 30 s.
std::shared_ptr<http::Client> NewTokenRequestClient(bool disable_ssl_verification);

// `Settings` is a plain record of what one token request reads. Every member function
// may be called from any thread.
template <typename Settings>
class TokenRequestState {
 public:
  // All settings at once, so a request never sees half of a change.
  Settings Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }
  template <typename T>
  T Get(T Settings::*member) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.*member;
  }
  template <typename T>
  void Set(T Settings::*member, std::type_identity_t<T> value) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.*member = std::move(value);
  }

  // Absent until the first token request, unless the owner supplies one.
  std::shared_ptr<http::Client> client() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return client_;
  }
  void set_client(std::shared_ptr<http::Client> client) {
    std::lock_guard<std::mutex> lock(mutex_);
    client_ = std::move(client);
  }
  // The client, made on the first token request with `disable_ssl_verification`, so a
  // certificate setting changed before then still counts.
  std::shared_ptr<http::Client> ClientForRequest(bool disable_ssl_verification) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!client_) client_ = NewTokenRequestClient(disable_ssl_verification);
    return client_;
  }

 private:
  mutable std::mutex mutex_;  // guards both members
  Settings settings_;
  std::shared_ptr<http::Client> client_;
};

}  // namespace vaultry::core
