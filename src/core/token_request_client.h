// The HTTP client a token-manager authenticator sends its token requests with.
#pragma once

#include <memory>
#include <mutex>

#include "http/client.h"

namespace vaultry::core {

// `client`, or when it is null a new client made with the given certificate setting
// and the token requests' time-out of 30 s, stored back into `client`. The client is
// made on the first token request, so a certificate setting changed before then still
// counts. `mutex` guards `client`: a background renewal may ask at the same time.
std::shared_ptr<http::Client> TokenRequestClient(std::mutex& mutex,
                                                 std::shared_ptr<http::Client>& client,
                                                 bool disable_ssl_verification);

}  // namespace vaultry::core
