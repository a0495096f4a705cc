/*
 * Turns one certificate flag into transport settings and builds an HTTP client from them with a
 * fixed time-out.
 */
#include "core/token_request_client.h"

#include <chrono>

namespace vaultry::core {

std::shared_ptr<http::Client> NewTokenRequestClient(bool disable_ssl_verification) {
  constexpr std::chrono::seconds kTokenRequestTimeout{30};
  http::TransportSettings settings;
  settings.insecure_skip_verify = disable_ssl_verification;
  return http::NewClient(settings, kTokenRequestTimeout);
}

}  // namespace vaultry::core
