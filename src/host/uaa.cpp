/*
 * Talks to the UAA token service: it obtains tokens, exchanges an identity token for one, and ends
 * a session. Both token calls go through GetToken, which builds the form, posts it and decodes the
 * answer. Failed calls pass through MapError, which turns the service's JSON error bodies into
 * typed errors.
 */
#include "host/uaa.h"

#include "base/base64.h"
#include "host/auth_errors.h"
#include "host/json_fields.h"

namespace vaultry::host::uaa {
namespace {

Error DecodeToken(const Json& json, Token* out) {
  if (!json.is_object())
    return Error("json: cannot unmarshal " + std::string(json.type_name()) + " into Token");
  return FieldReader(json, "Token")
      .Text("access_token", &out->AccessToken)
      .Text("refresh_token", &out->RefreshToken)
      .Text("token_type", &out->TokenType)
      .Text("scope", &out->Scope)
      .Int("expires_in", &out->ExpiresIn)
      .error();
}

}  // namespace

// Returns the error unchanged unless it carries a response whose body is a JSON object with a
// textual, non-empty "error". Transport failures and plain-text answers therefore keep their
// original form.
Error MapError(const Error& err) {
  const auto* response = err.payload_as<rest::ErrorResponse>();
  if (response == nullptr) return err;
  auto json = ParseJSON(response->Message);
  if (!json.ok() || !json->is_object()) return err;
  std::string code, description;
  if (!FieldReader(*json, "APIError")
           .Text("error", &code)
           .Text("error_description", &description)
           .error()
           .ok() ||
      code.empty()) {
    return err;
  }
  if (code == "invalid-token") return NewInvalidTokenError(description);
  if (code == "invalid_grant") return NewInvalidGrantTypeError(description);
  return NewServerError(response->StatusCode, code, description);
}

Result<Token> Client::GetToken(const TokenRequest& request) {
  auto form = TokenRequestForm(&request);
  if (!form.ok()) return form.error();
  // TokenRequestForm has already written an empty "response_type"; it is replaced here so that a
  // request without types asks for "uaa".
  if (request.ResponseTypes().empty()) (*form)["response_type"] = {kResponseTypeUAA};

  rest::Request req = rest::PostRequest(config_.UAAEndpoint + "/oauth/token");
  req.Set("Authorization", "Basic " + EncodeBase64(config_.ClientID + ":" + config_.ClientSecret));
  req.Field("scope", "");
  for (const auto& [name, values] : *form) {
    for (const auto& value : values) req.Field(name, value);
  }
  Token token;
  // The callback fills `token` by reference while Do runs, so `token` has to be declared first and
  // is returned only if the call succeeded.
  rest::Holder result = rest::Holder::JSON([&](const Json& j) { return DecodeToken(j, &token); });
  auto sent = client_.Do(req, &result, nullptr);
  if (!sent.ok()) return MapError(sent.error());
  return token;
}

// Sets no response type, so GetToken's default applies.
Result<Token> Client::ConnectToIAM(const std::string& identityToken) {
  TokenRequest request(kGrantTypeIAMToken);
  request.SetTokenParam("iam_token", identityToken);
  return GetToken(request);
}

// Sends the caller's authorization value as it stands, not the client id and secret that GetToken
// uses. The answer's body is not read.
Error Client::DisconnectIAM(const std::string& authorization) {
  rest::Request req = rest::PostRequest(config_.UAAEndpoint + "/oauth/token/disconnect");
  req.Set("Authorization", authorization);
  auto sent = client_.Do(req, nullptr, nullptr);
  if (!sent.ok()) return MapError(sent.error());
  return Error();
}

std::unique_ptr<Interface> NewClient(Config config, rest::Client client) {
  return std::make_unique<Client>(std::move(config), std::move(client));
}

}  // namespace vaultry::host::uaa
