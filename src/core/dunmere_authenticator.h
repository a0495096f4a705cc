// Access tokens (JWTs) from the Dunmere token service, in exchange for a username and
// either a password or an API key.
//
// Set the fields before the first Authenticate: afterwards a background renewal may
// read them. Create it with NewDunmereAuthenticator (or hold it in a std::shared_ptr);
// only then can a renewal run in the background, otherwise it runs in the calling
// thread.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/authenticator.h"
#include "core/token_manager.h"
#include "http/client.h"

namespace vaultry::core {

// The Dunmere service's answer; every member may be absent.
struct DunmereTokenServerResponse {
  std::string Token;        // "token", the access token
  std::string MessageCode;  // "_messageCode_"
  std::string Message;      // "message"
};

class DunmereAuthenticator : public Authenticator,
                             public std::enable_shared_from_this<DunmereAuthenticator> {
 public:
  std::string URL;
  std::string Username;
  std::string Password;
  std::string APIKey;
  bool DisableSSLVerification = false;
  std::optional<HeaderMap> Headers;
  // Absent until the first token request, unless the caller supplies one.
  std::shared_ptr<http::Client> Client;

  DunmereAuthenticator();

  std::string AuthenticationType() const override { return AUTHTYPE_DUNMERE; }
  // Sets "Authorization: Bearer <access token>".
  Error Authenticate(http::Request& request) override;
  Error Validate() const override;

  Result<std::string> GetToken();
  // One request to "/v1/authorize" of the Dunmere service.
  Result<DunmereTokenServerResponse> requestToken(std::shared_ptr<http::Context> context = nullptr);

  void SetClock(TokenClock clock) { tokens_.SetClock(std::move(clock)); }
  std::shared_ptr<const TokenRecord> tokenData() const { return tokens_.record(); }

 private:
  std::shared_ptr<http::Client> TokenClient();

  TokenManager tokens_;
  std::mutex client_mutex_;
};

// Validates and returns the authenticator.
Result<std::shared_ptr<DunmereAuthenticator>> NewDunmereAuthenticator(
    std::string url, std::string username, std::string password, std::string api_key,
    bool disable_ssl_verification, std::optional<HeaderMap> headers);
// Reads AUTH_DISABLE_SSL, AUTH_URL, USERNAME, PASSWORD and APIKEY. nullptr fails with
// "The 'properties' map cannot be nil.".
Result<std::shared_ptr<DunmereAuthenticator>> newDunmereAuthenticatorFromMap(
    const ServiceProperties* properties);

}  // namespace vaultry::core
