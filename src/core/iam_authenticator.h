// Access tokens from the identity token service, in exchange for an API key.
//
// Create it with NewIamAuthenticator (or hold it in a std::shared_ptr); only then can a
// renewal run in the background, otherwise it runs in the calling thread. Its settings
// may be read and changed from any thread, also while a renewal runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/authenticator.h"
#include "core/token_manager.h"
#include "core/token_request_client.h"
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
  IamAuthenticator();

  std::string ApiKey() const { return state_.Get(&Settings::api_key); }
  void SetApiKey(std::string key) { state_.Set(&Settings::api_key, std::move(key)); }
  // Base URL of the token service; "" means the packaged default.
  std::string URL() const { return state_.Get(&Settings::url); }
  void SetURL(std::string url) { state_.Set(&Settings::url, std::move(url)); }
  std::string ClientId() const { return state_.Get(&Settings::client_id); }
  void SetClientId(std::string id) { state_.Set(&Settings::client_id, std::move(id)); }
  std::string ClientSecret() const { return state_.Get(&Settings::client_secret); }
  void SetClientSecret(std::string secret) {
    state_.Set(&Settings::client_secret, std::move(secret));
  }
  // Applies to the client made on the first token request, not to one made or given before.
  bool DisableSSLVerification() const { return state_.Get(&Settings::disable_ssl_verification); }
  void SetDisableSSLVerification(bool disable) {
    state_.Set(&Settings::disable_ssl_verification, disable);
  }
  std::string Scope() const { return state_.Get(&Settings::scope); }
  void SetScope(std::string scope) { state_.Set(&Settings::scope, std::move(scope)); }
  // Sent with every token request, replacing same-named headers.
  std::optional<HeaderMap> Headers() const { return state_.Get(&Settings::headers); }
  void SetHeaders(std::optional<HeaderMap> headers) {
    state_.Set(&Settings::headers, std::move(headers));
  }
  // Absent until the first token request, unless the caller supplies one.
  std::shared_ptr<http::Client> Client() const { return state_.client(); }
  void SetClient(std::shared_ptr<http::Client> client) { state_.set_client(std::move(client)); }

  std::string AuthenticationType() const override { return kAuthTypeIam; }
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
  // What one token request reads; it reads them all at once.
  struct Settings {
    std::string api_key;
    std::string url;
    std::string client_id;
    std::string client_secret;
    bool disable_ssl_verification = false;
    std::string scope;
    std::optional<HeaderMap> headers;
  };

  TokenManager tokens_;
  TokenRequestState<Settings> state_;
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
