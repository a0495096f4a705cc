// The client of the identity and access management token service: session renewal with
// a refresh token, and the service's discovery document.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "host/rest.h"
#include "host/time.h"
#include "host/token_request.h"

namespace vaultry::host::iam {

struct Config {
  std::string IAMEndpoint;    // base URL
  std::string TokenEndpoint;  // full token URL; empty means IAMEndpoint + "/identity/token"
  std::string ClientID;       // sent as HTTP Basic authorization, always
  std::string ClientSecret;
  std::string UAAClientID;  // sent only when a UAA token is asked for as well
  std::string UAAClientSecret;
};

struct Token {
  std::string AccessToken;      // "access_token"
  std::string RefreshToken;     // "refresh_token"
  std::string TokenType;        // "token_type"
  std::string Scope;            // "scope"
  UnixTime Expiry;              // "expiration"
  std::string UAAToken;         // "uaa_token"
  std::string UAARefreshToken;  // "uaa_refresh_token"
};

struct Endpoint {
  std::string AuthURL;      // "authorization_endpoint"
  std::string TokenURL;     // "token_endpoint"
  std::string PasscodeURL;  // "passcode_endpoint"
};

class Interface {
 public:
  virtual ~Interface() = default;
  // POSTs the request as a form to the token endpoint. The service's error answers become
  // the typed errors of auth_errors.h; anything else is the REST client's error.
  virtual Result<Token> GetToken(const TokenRequest& request) = 0;
  // GET IAMEndpoint + "/identity/.well-known/openid-configuration".
  virtual Result<Endpoint> GetEndpoint() = 0;
};

class Client : public Interface {
 public:
  Client(Config config, rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  Result<Token> GetToken(const TokenRequest& request) override;
  Result<Endpoint> GetEndpoint() override;

 private:
  Config config_;
  rest::Client client_;
};

std::unique_ptr<Interface> NewClient(Config config, rest::Client client);

// A renewal request (grant type "refresh_token").
inline TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                        const std::vector<TokenOption>& options = {}) {
  return host::RefreshTokenRequest(refreshToken, options);
}

// The typed error for an ErrorResponse holding the service's error answer; every other
// error comes back unchanged.
Error MapError(const Error& err);

}  // namespace vaultry::host::iam
