/*
 * Posts token requests to the identity service and fetches its discovery document, decoding each
 * JSON answer into a local result through a callback held by a rest::Holder. A failed send passes
 * through MapError, which tries to read the answer's text as the service's error document and
 * picks a typed error by its code. If the text is no such document, the error comes back as it
 * was, so connection failures keep their own form. The decoders rest on FieldReader, which needs a
 * JSON object, so the kind of the value is checked before a reader is built.
 */
#include "host/iam.h"

#include "base/base64.h"
#include "host/auth_errors.h"
#include "host/json_fields.h"

namespace vaultry::host::iam {
namespace {

// Error codes of the service's error answers.
constexpr const char* kExternalAuthenticationCode = "CVNIM0400E";
constexpr const char* kInvalidTokenCode = "CVNIM0407E";
constexpr const char* kRefreshTokenExpiredCode = "CVNIM0408E";

struct APIError {
  std::string ErrorCode;           // "errorCode"
  std::string ErrorMessage;        // "errorMessage"
  std::string ErrorDetails;        // "errorDetails"
  std::string RequirementCode;     // "requirements"."code"
  std::string RequirementMessage;  // "requirements"."error"
};

// Missing or null "requirements" are accepted and leave both requirement fields empty. If the
// value is of another kind, the inner error becomes the outer reader's error and the whole
// document counts as undecodable.
Error DecodeAPIError(const Json& json, APIError* out) {
  if (!json.is_object()) return Error("not an error document");
  return FieldReader(json, "APIError")
      .Text("errorCode", &out->ErrorCode)
      .Text("errorMessage", &out->ErrorMessage)
      .Text("errorDetails", &out->ErrorDetails)
      .Nested("requirements",
              [&](const Json& r) -> Error {
                if (!r.is_object()) return Error("requirements is not an object");
                return FieldReader(r, "Requirements")
                    .Text("code", &out->RequirementCode)
                    .Text("error", &out->RequirementMessage)
                    .error();
              })
      .error();
}

// On an error `out` may be partly filled, since fields are stored as they are read.
Error DecodeToken(const Json& json, Token* out) {
  if (!json.is_object())
    return Error("json: cannot unmarshal " + std::string(json.type_name()) + " into Token");
  Error err = FieldReader(json, "Token")
                  .Text("access_token", &out->AccessToken)
                  .Text("refresh_token", &out->RefreshToken)
                  .Text("token_type", &out->TokenType)
                  .Text("scope", &out->Scope)
                  .Text("uaa_token", &out->UAAToken)
                  .Text("uaa_refresh_token", &out->UAARefreshToken)
                  .error();
  if (!err.ok()) return err;
  // FieldReader has no reader for this time form, so the key is looked up by hand under the same
  // rule: missing or null leaves Expiry as it is.
  auto it = json.find("expiration");
  if (it != json.end() && !it->is_null()) {
    auto expiry = UnixTimeFromJSON(*it);
    if (!expiry.ok()) return expiry.error();
    out->Expiry = *expiry;
  }
  return Error();
}

// The id must not contain a colon, because the receiver splits at the first one. Id "a" with
// secret "b" gives "Basic YTpi".
std::string BasicAuthorization(const std::string& id, const std::string& secret) {
  return "Basic " + EncodeBase64(id + ":" + secret);
}

}  // namespace

Error MapError(const Error& err) {
  const auto* response = err.payload_as<rest::ErrorResponse>();
  if (response == nullptr) return err;
  auto json = ParseJSON(response->Message);
  if (!json.ok()) return err;
  APIError apiError;
  // Without a code there is nothing to choose a typed error by, so an object such as {} also
  // yields the original error.
  if (!DecodeAPIError(*json, &apiError).ok() || apiError.ErrorCode.empty()) return err;
  std::string description =
      apiError.ErrorDetails.empty() ? apiError.ErrorMessage : apiError.ErrorDetails;
  // This error is built from the requirement fields; the description is not used for it.
  if (apiError.ErrorCode == kExternalAuthenticationCode) {
    return NewExternalAuthenticationError(apiError.RequirementCode, apiError.RequirementMessage);
  }
  if (apiError.ErrorCode == kInvalidTokenCode) return NewInvalidTokenError(description);
  if (apiError.ErrorCode == kRefreshTokenExpiredCode) {
    return NewRefreshTokenExpiryError(description);
  }
  return NewServerError(response->StatusCode, apiError.ErrorCode, description);
}

Result<Token> Client::GetToken(const TokenRequest& request) {
  auto form = TokenRequestForm(&request);
  if (!form.ok()) return form.error();
  // The UAA credentials go into the form just when a UAA token is among the response types, and
  // one match is enough.
  for (const auto& type : request.ResponseTypes()) {
    if (type == kResponseTypeUAA) {
      (*form)["uaa_client_id"] = {config_.UAAClientID};
      (*form)["uaa_client_secret"] = {config_.UAAClientSecret};
      break;
    }
  }
  // A request that names no response type asks for an IAM token.
  if (request.ResponseTypes().empty()) (*form)["response_type"] = {kResponseTypeIAM};

  std::string url = config_.TokenEndpoint.empty() ? config_.IAMEndpoint + "/identity/token"
                                                  : config_.TokenEndpoint;
  rest::Request req = rest::PostRequest(url);
  req.Set("Authorization", BasicAuthorization(config_.ClientID, config_.ClientSecret));
  for (const auto& [name, values] : *form) {
    for (const auto& value : values) req.Field(name, value);
  }
  // Declared before the holder because the callback writes into it by reference while Do runs.
  Token token;
  rest::Holder result = rest::Holder::JSON([&](const Json& j) { return DecodeToken(j, &token); });
  auto sent = client_.Do(req, &result, nullptr);
  if (!sent.ok()) return MapError(sent.error());
  return token;
}

Result<Endpoint> Client::GetEndpoint() {
  rest::Request req =
      rest::GetRequest(config_.IAMEndpoint + "/identity/.well-known/openid-configuration");
  // An endpoint missing from the document leaves its URL empty and is not an error.
  Endpoint endpoint;
  rest::Holder result = rest::Holder::JSON([&](const Json& j) -> Error {
    if (!j.is_object())
      return Error("json: cannot unmarshal " + std::string(j.type_name()) + " into Endpoint");
    return FieldReader(j, "Endpoint")
        .Text("authorization_endpoint", &endpoint.AuthURL)
        .Text("token_endpoint", &endpoint.TokenURL)
        .Text("passcode_endpoint", &endpoint.PasscodeURL)
        .error();
  });
  auto sent = client_.Do(req, &result, nullptr);
  if (!sent.ok()) return MapError(sent.error());
  return endpoint;
}

std::unique_ptr<Interface> NewClient(Config config, rest::Client client) {
  return std::make_unique<Client>(std::move(config), std::move(client));
}

}  // namespace vaultry::host::iam
