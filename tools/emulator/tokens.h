// The token services the plug-in talks to besides the API, and the check of the
// credentials an API request carries:
//  - POST /identity/token, a form: the API-key grant (grant_type
//    "urn:zelvor:params:oauth:grant-type:apikey", apikey) and the refresh_token grant
//    (refresh_token), answering access_token, refresh_token, token_type, expires_in and
//    expiration. Its errors use the token service's own document:
//    {"errorCode":"CVNIM0407E","errorMessage":"..."}.
//  - POST /v1/authorize, JSON {"username", "password" | "api_key"}, answering
//    {"token": JWT}; errors {"_messageCode_":"...","message":"..."}.
// Access tokens are JWTs (HS256, a key made at start) carrying "sub", "iat", "exp" and a
// "role"; refresh tokens are random texts kept in memory (only their digests), valid
// once: a refresh answers with a new one.
//
// Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "base/error.h"
#include "emulator/answers.h"
#include "emulator/options.h"
#include "emulator/service.h"
#include "emulator/times.h"

namespace vaultry::emulator {

inline constexpr char kApiKeyGrant[] = "urn:zelvor:params:oauth:grant-type:apikey";

class TokenService {
 public:
  TokenService(EmulatorOptions options, Clock clock, std::string signing_key);
  TokenService(const TokenService&) = delete;
  TokenService& operator=(const TokenService&) = delete;

  HttpAnswer IdentityToken(const std::string& content_type, const std::string& authorization,
                           const std::string& body);
  HttpAnswer Authorize(const std::string& content_type, const std::string& body);

  // The caller behind an API request's Authorization header, by the enabled modes. Fails
  // with an ApiFailure of status 401.
  Result<Caller> Authenticate(const std::string& authorization) const;

 private:
  struct RefreshGrant {
    std::string subject;
    std::string subject_type;
    bool can_write = true;
    int64_t expires = 0;  // milliseconds since the epoch
  };

  // A new access and refresh token pair for `grant`, as the token service's answer.
  HttpAnswer IssueTokens(const RefreshGrant& grant, const std::string& grant_type);
  std::string AccessToken(const std::string& subject, const std::string& subject_type,
                          bool can_write, const std::string& grant_type, int64_t now_seconds) const;
  bool ClientAccepted(const std::string& authorization) const;

  const EmulatorOptions options_;
  Clock clock_;
  const std::string signing_key_;
  std::mutex mutex_;  // guards refresh_grants_
  // Keyed by the SHA-256 of the refresh token, so the tokens themselves are never kept.
  std::map<std::string, RefreshGrant> refresh_grants_;
};

// The subject recorded for a caller that authenticated with an API key: "apikey-" and
// the start of the key's SHA-256, never the key itself.
std::string ApiKeySubject(const std::string& key);

}  // namespace vaultry::emulator
