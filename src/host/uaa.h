// The client of a Cloud Foundry UAA server: session renewal, exchange of an identity
// token, and disconnection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/error.h"
#include "host/rest.h"
#include "host/token_request.h"

namespace vaultry::host::uaa {

struct Config {
  std::string UAAEndpoint;
  std::string ClientID;  // sent as HTTP Basic authorization
  std::string ClientSecret;
};

struct Token {
  std::string AccessToken;   // "access_token"
  std::string RefreshToken;  // "refresh_token"
  std::string TokenType;     // "token_type"
  std::string Scope;         // "scope"
  int64_t ExpiresIn = 0;     // "expires_in", kept and not used
};

class Interface {
 public:
  virtual ~Interface() = default;
  // POSTs the request as a form (with an empty "scope" field) to UAAEndpoint +
  // "/oauth/token".
  virtual Result<Token> GetToken(const TokenRequest& request) = 0;
  // GetToken with grant type "iam_token" and the parameter "iam_token".
  virtual Result<Token> ConnectToIAM(const std::string& identityToken) = 0;
  // POST UAAEndpoint + "/oauth/token/disconnect" with `authorization` as the
  // "Authorization" header.
  virtual Error DisconnectIAM(const std::string& authorization) = 0;
};

class Client : public Interface {
 public:
  Client(Config config, rest::Client client)
      : config_(std::move(config)), client_(std::move(client)) {}

  Result<Token> GetToken(const TokenRequest& request) override;
  Result<Token> ConnectToIAM(const std::string& identityToken) override;
  Error DisconnectIAM(const std::string& authorization) override;

 private:
  Config config_;
  rest::Client client_;
};

std::unique_ptr<Interface> NewClient(Config config, rest::Client client);

inline TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                        const std::vector<TokenOption>& options = {}) {
  return host::RefreshTokenRequest(refreshToken, options);
}

// The typed error for an ErrorResponse holding the server's error answer; every other
// error comes back unchanged.
Error MapError(const Error& err);

}  // namespace vaultry::host::uaa
