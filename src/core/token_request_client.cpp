#include "core/token_request_client.h"

#include <chrono>

namespace vaultry::core {

std::shared_ptr<http::Client> TokenRequestClient(std::mutex& mutex,
                                                 std::shared_ptr<http::Client>& client,
                                                 bool disable_ssl_verification) {
  constexpr std::chrono::seconds kTokenRequestTimeout{30};
  std::lock_guard<std::mutex> lock(mutex);
  if (!client) {
    http::TransportSettings settings;
    settings.insecure_skip_verify = disable_ssl_verification;
    client = http::NewClient(settings, kTokenRequestTimeout);
  }
  return client;
}

}  // namespace vaultry::core
