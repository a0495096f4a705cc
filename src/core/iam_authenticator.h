// Access tokens from the identity token service, in exchange for an API key.
//
// Set the fields before the first Authenticate: afterwards a background renewal may
// read them. Create it with NewIamAuthenticator (or hold it in a std::shared_ptr);
// only then can a renewal run in the background, otherwise it runs in the calling
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/authenticator.h"
#include "core/token_manager.h"
#include "http/client.h"

namespace vaultry::core {

// The token service's JSON answer. Unknown members are ignored.
struct IamTokenServerResponse {
  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token"
  std::string TokenType;     // "token_type"
  int64_t ExpiresIn = 0;     // "expires_in", lifetime in seconds
  int64_t Expiration = 0;    // "expiration", Unix seconds
};

class IamAuthenticator : public Authenticator,
                         public std::enable_shared_from_this<IamAuthenticator> {
 public:
  std::string ApiKey;
  // Base URL of the token service; "" means the packaged default.
  std::string URL;
  std::string ClientId;
  std::string ClientSecret;
  bool DisableSSLVerification = false;
  std::string Scope;
  // Sent with every token request, replacing same-named headers.
  std::optional<HeaderMap> Headers;
  // Absent until the first token request, unless the caller supplies one.
  std::shared_ptr<http::Client> Client;

  IamAuthenticator();

  std::string AuthenticationType() const override { return AUTHTYPE_IAM; }
  // Sets "Authorization: Bearer <access token>".
  Error Authenticate(http::Request& request) override;
  Error Validate() const override;

  // The access token, from the cache or the token service.
  Result<std::string> GetToken();
  // One request to the token service. A non-success answer gives an authentication
  // error (authenticator.h) carrying the service's answer.
  Result<IamTokenServerResponse> RequestToken(std::shared_ptr<http::Context> context = nullptr);

  // Replaces the clock of the token cache (tests).
  void SetClock(TokenClock clock) { tokens_.SetClock(std::move(clock)); }
  // The current token record, or nullptr before the first fetch.
  std::shared_ptr<const TokenRecord> tokenData() const { return tokens_.record(); }

 private:
  std::shared_ptr<http::Client> TokenClient();

  TokenManager tokens_;
  std::mutex client_mutex_;  // guards the creation of Client
};

// Validates and returns the authenticator (Scope is set afterwards when wanted).
Result<std::shared_ptr<IamAuthenticator>> NewIamAuthenticator(std::string api_key, std::string url,
                                                              std::string client_id,
                                                              std::string client_secret,
                                                              bool disable_ssl_verification,
                                                              std::optional<HeaderMap> headers);
// Reads AUTH_DISABLE_SSL, APIKEY, AUTH_URL, CLIENT_ID, CLIENT_SECRET and then SCOPE.
// nullptr fails with "The 'properties' map cannot be nil.".
Result<std::shared_ptr<IamAuthenticator>> newIamAuthenticatorFromMap(
    const ServiceProperties* properties);

}  // namespace vaultry::core
