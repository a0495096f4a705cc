#include "core/dunmere_authenticator.h"

#include "base/format.h"
#include "core/jwt_utils.h"
#include "core/request_builder.h"
#include "core/token_request_client.h"
#include "core/utils.h"
#include "http/trace.h"

namespace vaultry::core {
namespace {

// One set of locks serves all authenticators of this kind. It is created on first use and never
// deleted, so a renewal still running at program exit does not find it destroyed.
TokenLocks& DunmereLocks() {
  static TokenLocks* locks = new TokenLocks();
  return *locks;
}

// The answer object; a member of the wrong kind is a decoding failure.
Result<DunmereTokenServerResponse> DecodeAnswer(const std::string& body) {
  Result<Json> parsed = ParseJSON(body, 64);
  if (!parsed.ok()) return parsed.error();
  if (!parsed->is_object()) {
    return Error(Format("cannot decode a JSON %s as the answer object", parsed->type_name()));
  }
  DunmereTokenServerResponse answer;
  const std::pair<const char*, std::string*> members[] = {{"token", &answer.Token},
                                                          {"_messageCode_", &answer.MessageCode},
                                                          {"message", &answer.Message}};
  // A missing or null member leaves its string empty, so an answer without a token passes here and
  // the empty token goes on to parseJWT. A token of 42 is refused.
  for (const auto& [name, target] : members) {
    auto it = parsed->find(name);
    if (it == parsed->end() || it->is_null()) continue;
    if (!it->is_string()) {
      return Error(Format("member %q is a JSON %s, not a string", name, it->type_name()));
    }
    *target = it->get<std::string>();
  }
  return answer;
}

}  // namespace

// After a failed fetch the stored token is given up, so tokenData() is then nullptr.
DunmereAuthenticator::DunmereAuthenticator() : tokens_(DunmereLocks(), /*drop_on_failure=*/true) {}

Error DunmereAuthenticator::Validate() const {
  const Settings settings = state_.Get();
  if (settings.username.empty()) return RequiredPropertyError("Username");
  // The two sides are equal when both are empty or both are set, and either case is refused. With
  // password "pw" and no key it compares true with false and passes.
  if (settings.api_key.empty() == settings.password.empty()) {
    return Error(Format("Exactly one of %s or %s must be specified.", "APIKey", "Password"));
  }
  if (settings.url.empty()) return RequiredPropertyError("URL");
  return Error();
}

Error DunmereAuthenticator::Authenticate(http::Request& request) {
  // The token comes first, so on failure the request keeps its headers as they were.
  Result<std::string> token = GetToken();
  if (!token.ok()) return token.error();
  http::HeaderSet(request.header, "Authorization", "Bearer " + *token);
  return Error();
}

Result<std::string> DunmereAuthenticator::GetToken() {
  // The lock gives nullptr when no shared_ptr owns this object. Otherwise the callback holds self
  // and so keeps the object alive for a renewal that outlasts the caller; without it the fetch
  // must stay in the calling thread, where the raw pointer is enough.
  std::shared_ptr<DunmereAuthenticator> self = weak_from_this().lock();
  DunmereAuthenticator* target = this;
  auto fetch = [self, target](std::shared_ptr<http::Context> context) -> Result<TokenRecord> {
    Result<DunmereTokenServerResponse> answer = target->requestToken(std::move(context));
    if (!answer.ok()) return answer.error();
    Result<JWTClaims> claims = parseJWT(answer->Token);
    if (!claims.ok()) return claims.error();
    TokenRecord record;
    record.AccessToken = answer->Token;
    record.Expiration = claims->ExpiresAt;
    // Renewal is due after 80 % of the lifetime: issued at 1000 and expiring at 2000, the token
    // has a fifth of 1000 taken off its end, which gives 1800.
    record.RefreshTime =
        claims->ExpiresAt -
        static_cast<int64_t>(0.2 * static_cast<double>(claims->ExpiresAt - claims->IssuedAt));
    return record;
  };
  return tokens_.GetToken(fetch, /*in_background=*/self != nullptr);
}

Result<DunmereTokenServerResponse> DunmereAuthenticator::requestToken(
    std::shared_ptr<http::Context> context) {
  const Settings settings = state_.Get();
  RequestBuilder builder = NewRequestBuilder("POST");
  builder.WithContext(std::move(context));
  if (Error err = builder.ResolveRequestURL(settings.url, "/v1/authorize", nullptr); !err.ok())
    return err;
  if (settings.headers) {
    for (const auto& [name, value] : *settings.headers) builder.AddHeader(name, value);
  }
  builder.AddHeader("Content-Type", "application/json");
  OrderedJson body = OrderedJson::object();
  body["username"] = settings.username;
  if (!settings.password.empty()) body["password"] = settings.password;
  if (!settings.api_key.empty()) body["api_key"] = settings.api_key;
  if (Error err = builder.SetBodyContentJSON(body); !err.ok()) return err;
  Result<http::Request> request = builder.Build();
  if (!request.ok()) return request.error();

  http::TraceRequest(*request);
  Result<std::shared_ptr<http::Response>> sent =
      state_.ClientForRequest(settings.disable_ssl_verification)->Do(*request);
  if (!sent.ok()) return sent.error();
  http::Response& response = **sent;
  http::TraceResponse(response);
  Result<std::string> read = http::ReadAll(*response.body);
  response.body->Close();
  if (!read.ok()) return read.error();
  if (response.status_code >= 200 && response.status_code <= 299) {
    Result<DunmereTokenServerResponse> answer = DecodeAnswer(*read);
    if (!answer.ok()) {
      return Error(
          Format("error unmarshalling authentication response: %s", answer.error().message()));
    }
    return answer;
  }
  auto detailed = std::make_shared<DetailedResponse>();
  detailed->StatusCode = response.status_code;
  detailed->Headers = response.header;
  detailed->RawResult = *read;
  return NewAuthenticationError(std::move(detailed), *read);
}

Result<std::shared_ptr<DunmereAuthenticator>> NewDunmereAuthenticator(
    std::string url, std::string username, std::string password, std::string api_key,
    bool disable_ssl_verification, std::optional<HeaderMap> headers) {
  auto authenticator = std::make_shared<DunmereAuthenticator>();
  authenticator->SetURL(std::move(url));
  authenticator->SetUsername(std::move(username));
  authenticator->SetPassword(std::move(password));
  authenticator->SetAPIKey(std::move(api_key));
  authenticator->SetDisableSSLVerification(disable_ssl_verification);
  authenticator->SetHeaders(std::move(headers));
  // Checked only after every setter has run, because the rules concern several settings together;
  // on failure the caller gets the error and no authenticator.
  if (Error err = authenticator->Validate(); !err.ok()) return err;
  return authenticator;
}

Result<std::shared_ptr<DunmereAuthenticator>> newDunmereAuthenticatorFromMap(
    const ServiceProperties* properties) {
  if (properties == nullptr) return NilPropertiesError();
  // A value that cannot be read as a boolean counts as false, which leaves certificate
  // verification on.
  bool disable_ssl = ParseBool(GetProperty(*properties, kPropNameAuthDisableSsl)).value_or(false);
  return NewDunmereAuthenticator(
      GetProperty(*properties, kPropNameAuthUrl), GetProperty(*properties, kPropNameUsername),
      GetProperty(*properties, kPropNamePassword), GetProperty(*properties, kPropNameApiKey),
      disable_ssl, std::nullopt);
}

}  // namespace vaultry::core
