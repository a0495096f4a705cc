/*
 * Builds token requests and flattens them into the form values that a client sends.
 */
#include "host/token_request.h"

namespace vaultry::host {

void TokenRequest::SetValue(http::Values& form) const {
  form["grant_type"] = {grantType_};
  std::string types;
  for (size_t i = 0; i < responseTypes_.size(); ++i) {
    if (i > 0) types += ",";
    types += responseTypes_[i];
  }
  form["response_type"] = {types};
  // Parameters are written last, so one named "grant_type" or "response_type" would replace the
  // value set above.
  for (const auto& [name, values] : params_) {
    // A parameter with several values keeps the last.
    form[name] = {values.empty() ? std::string() : values.back()};
  }
}

Result<http::Values> TokenRequestForm(const TokenRequest* request) {
  if (request == nullptr) return Error("authentication: token request is nil");
  http::Values form;
  request->SetValue(form);
  return form;
}

TokenRequest RefreshTokenRequest(const std::string& refreshToken,
                                 const std::vector<TokenOption>& options) {
  TokenRequest request(kGrantTypeRefreshToken);
  request.SetTokenParam("refresh_token", refreshToken);
  // Options run after the refresh token is set, so a later option can override it or an earlier
  // option.
  for (const auto& option : options) request.WithOption(option);
  return request;
}

}  // namespace vaultry::host
