// Access tokens (JWTs) from the Dunmere token service, in exchange for a username and
// either a password or an API key.
//
// Create it with NewDunmereAuthenticator (or hold it in a std::shared_ptr); only then can
// a renewal run in the background, otherwise it runs in the calling thread. Its settings
// may be read and changed from any thread, also while a renewal runs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/authenticator.h"
#include "core/token_manager.h"
#include "core/token_request_client.h"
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
  DunmereAuthenticator();

  std::string URL() const { return state_.Get(&Settings::url); }
  void SetURL(std::string url) { state_.Set(&Settings::url, std::move(url)); }
  std::string Username() const { return state_.Get(&Settings::username); }
  void SetUsername(std::string name) { state_.Set(&Settings::username, std::move(name)); }
  std::string Password() const { return state_.Get(&Settings::password); }
  void SetPassword(std::string password) { state_.Set(&Settings::password, std::move(password)); }
  std::string APIKey() const { return state_.Get(&Settings::api_key); }
  void SetAPIKey(std::string key) { state_.Set(&Settings::api_key, std::move(key)); }
  // Applies to the client made on the first token request, not to one made or given before.
  bool DisableSSLVerification() const { return state_.Get(&Settings::disable_ssl_verification); }
  void SetDisableSSLVerification(bool disable) {
    state_.Set(&Settings::disable_ssl_verification, disable);
  }
  std::optional<HeaderMap> Headers() const { return state_.Get(&Settings::headers); }
  void SetHeaders(std::optional<HeaderMap> headers) {
    state_.Set(&Settings::headers, std::move(headers));
  }
  // Absent until the first token request, unless the caller supplies one.
  std::shared_ptr<http::Client> Client() const { return state_.client(); }
  void SetClient(std::shared_ptr<http::Client> client) { state_.set_client(std::move(client)); }

  std::string AuthenticationType() const override { return kAuthTypeDunmere; }
  // Sets "Authorization: Bearer <access token>".
  Error Authenticate(http::Request& request) override;
  Error Validate() const override;

  Result<std::string> GetToken();
  // One request to "/v1/authorize" of the Dunmere service.
  Result<DunmereTokenServerResponse> requestToken(std::shared_ptr<http::Context> context = nullptr);

  void SetClock(TokenClock clock) { tokens_.SetClock(std::move(clock)); }
  std::shared_ptr<const TokenRecord> tokenData() const { return tokens_.record(); }

 private:
  // What one token request reads; it reads them all at once.
  struct Settings {
    std::string url;
    std::string username;
    std::string password;
    std::string api_key;
    bool disable_ssl_verification = false;
    std::optional<HeaderMap> headers;
  };

  TokenManager tokens_;
  TokenRequestState<Settings> state_;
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
