// The OAuth 2.0 token request both token services take.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/error.h"
#include "http/url.h"

namespace vaultry::host {

using GrantType = std::string;
using ResponseType = std::string;

inline constexpr const char* kGrantTypeRefreshToken = "refresh_token";
inline constexpr const char* kGrantTypeIAMToken = "iam_token";
inline constexpr const char* kResponseTypeIAM = "cloud_iam";
inline constexpr const char* kResponseTypeUAA = "uaa";

class TokenRequest;
using TokenOption = std::function<void(TokenRequest&)>;

class TokenRequest {
 public:
  explicit TokenRequest(GrantType grantType) : grantType_(std::move(grantType)) {}

  const GrantType& grantType() const { return grantType_; }
  const std::vector<ResponseType>& ResponseTypes() const { return responseTypes_; }
  void SetResponseType(std::vector<ResponseType> types) { responseTypes_ = std::move(types); }
  void SetTokenParam(const std::string& name, const std::string& value) { params_[name] = {value}; }
  TokenRequest& WithOption(const TokenOption& option) {
    option(*this);
    return *this;
  }
  // Writes "grant_type", "response_type" (the types joined with ",") and every parameter
  // into `form`, replacing what it held under those names.
  void SetValue(http::Values& form) const;

 private:
  GrantType grantType_;
  std::map<std::string, std::vector<std::string>> params_;
  std::vector<ResponseType> responseTypes_;
};

// The form of `request`; an absent request is "authentication: token request is nil".
Result<http::Values> TokenRequestForm(const TokenRequest* request);

// Grant type "refresh_token" with the parameter "refresh_token", then the options in order.
TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                 const std::vector<TokenOption>& options = {});

}  // namespace vaultry::host
