/*
 * Exchanges an API key for a bearer token over HTTP and puts that token on outgoing requests.
 * Authenticate asks GetToken, which leaves caching and the timing of renewals to the token manager
 * and hands it a fetch callback; the callback runs RequestToken and turns the answer into a token
 * record. RequestToken works from a single copy of the settings, so setters called meanwhile
 * affect the next request and not the one being built. The factory functions at the end fill in
 * the settings and validate them before handing out an authenticator.
 */
#include "core/iam_authenticator.h"

#include <vaultry/settings.h>

#include "base/format.h"
#include "core/request_builder.h"
#include "core/token_request_client.h"
#include "core/utils.h"
#include "http/trace.h"

namespace vaultry::core {
namespace {

constexpr std::string_view kTokenPath = "/identity/token";

// One set of locks shared by all IamAuthenticator objects. It is allocated once and not deleted,
// so a renewal thread still running at process exit does not meet destroyed locks.
TokenLocks& IamLocks() {
  static TokenLocks* locks = new TokenLocks();
  return *locks;
}

// A member of the answer, or its zero value when missing or of another kind.
std::string TextMember(const Json& answer, const char* name) {
  auto it = answer.find(name);
  return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}
// A number written with a fraction, such as 3600.0, is not an integer here and gives 0.
int64_t IntegerMember(const Json& answer, const char* name) {
  auto it = answer.find(name);
  return it != answer.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

}  // namespace

IamAuthenticator::IamAuthenticator() : tokens_(IamLocks(), /*drop_on_failure=*/false) {}

// Client id and secret must be both set or both empty. The URL and the headers are not examined,
// so a bad one shows up as an error of RequestToken.
Error IamAuthenticator::Validate() const {
  const Settings settings = state_.Get();
  if (settings.api_key.empty()) return RequiredPropertyError("ApiKey");
  if (HasBadFirstOrLastChar(settings.api_key)) return InvalidPropertyError("ApiKey");
  if (settings.client_id.empty() && !settings.client_secret.empty()) {
    return RequiredPropertyError("ClientId");
  }
  if (!settings.client_id.empty() && settings.client_secret.empty()) {
    return RequiredPropertyError("ClientSecret");
  }
  return Error();
}

// On failure the request's headers are left untouched.
Error IamAuthenticator::Authenticate(http::Request& request) {
  Result<std::string> token = GetToken();
  if (!token.ok()) return token.error();
  http::HeaderSet(request.header, "Authorization", "Bearer " + *token);
  return Error();
}

Result<std::string> IamAuthenticator::GetToken() {
  // Empty when no shared_ptr owns this object. The callback then runs inside this call, where the
  // raw pointer is enough; otherwise the captured self keeps the object alive for a renewal that
  // outlasts the call.
  std::shared_ptr<IamAuthenticator> self = weak_from_this().lock();
  IamAuthenticator* target = this;
  auto fetch = [self, target](std::shared_ptr<http::Context> context) -> Result<TokenRecord> {
    Result<IamTokenServerResponse> answer = target->RequestToken(std::move(context));
    if (!answer.ok()) return answer.error();
    TokenRecord record;
    record.AccessToken = answer->AccessToken;
    record.Expiration = answer->Expiration;
    // Renew once 80 % of the lifetime has passed.
    record.RefreshTime =
        answer->Expiration - static_cast<int64_t>(0.2 * static_cast<double>(answer->ExpiresIn));
    return record;
  };
  return tokens_.GetToken(fetch, /*in_background=*/self != nullptr);
}

Result<IamTokenServerResponse> IamAuthenticator::RequestToken(
    std::shared_ptr<http::Context> context) {
  const Settings settings = state_.Get();
  std::string_view base = settings.url;
  if (base.size() >= kTokenPath.size() &&
      base.substr(base.size() - kTokenPath.size()) == kTokenPath) {
    base.remove_suffix(kTokenPath.size());
  }
  std::string base_url =
      settings.url.empty() ? std::string(settings::kDefaultIAMURL) : std::string(base);

  RequestBuilder builder = NewRequestBuilder("POST");
  builder.WithContext(std::move(context));
  if (Error err = builder.ResolveRequestURL(base_url, kTokenPath, nullptr); !err.ok()) return err;
  builder.AddHeader("Content-Type", "application/x-www-form-urlencoded")
      .AddHeader("Accept", "application/json");
  // Added after the two fixed headers so that a configured Accept or Content-Type wins.
  if (settings.headers) {
    for (const auto& [name, value] : *settings.headers) builder.AddHeader(name, value);
  }
  builder
      .AddFormData("grant_type", "", "", std::string("urn:zelvor:params:oauth:grant-type:apikey"))
      .AddFormData("apikey", "", "", settings.api_key)
      .AddFormData("response_type", "", "", std::string("cloud_iam"));
  if (!settings.scope.empty()) builder.AddFormData("scope", "", "", settings.scope);
  Result<http::Request> request = builder.Build();
  if (!request.ok()) return request.error();
  // Validate is not run here, and setters may have left just one of the two, in which case the
  // request goes out without basic authentication.
  if (!settings.client_id.empty() && !settings.client_secret.empty()) {
    request->SetBasicAuth(settings.client_id, settings.client_secret);
  }

  http::TraceRequest(*request);
  Result<std::shared_ptr<http::Response>> sent =
      state_.ClientForRequest(settings.disable_ssl_verification)->Do(*request);
  if (!sent.ok()) return sent.error();
  http::Response& response = **sent;
  http::TraceResponse(response);
  // The body is read before the status is looked at, since both outcomes need it, and is closed
  // even when reading fails.
  Result<std::string> body = http::ReadAll(*response.body);
  response.body->Close();
  if (response.status_code >= 200 && response.status_code <= 299) {
    // A body that is not the expected JSON leaves the members empty; the empty token
    // is reported by the caller.
    IamTokenServerResponse answer;
    // A failed read of a success answer is treated like unparsable JSON: the answer comes back
    // empty, not as a read error.
    Result<Json> parsed = body.ok() ? ParseJSON(*body, 64) : Result<Json>(body.error());
    if (parsed.ok() && parsed->is_object()) {
      answer.AccessToken = TextMember(*parsed, "access_token");
      answer.RefreshToken = TextMember(*parsed, "refresh_token");
      answer.TokenType = TextMember(*parsed, "token_type");
      answer.ExpiresIn = IntegerMember(*parsed, "expires_in");
      answer.Expiration = IntegerMember(*parsed, "expiration");
    }
    return answer;
  }
  if (!body.ok()) return body.error();
  auto detailed = std::make_shared<DetailedResponse>();
  detailed->StatusCode = response.status_code;
  detailed->Headers = response.header;
  detailed->RawResult = *body;
  // The service's text becomes the message as it stands, without passing through Format, so
  // percent signs in it survive.
  std::string message = body->empty()
                            ? Format("unexpected status code %d received from IAM token server %s",
                                     response.status_code, request->url.Redacted())
                            : *body;
  return NewAuthenticationError(std::move(detailed), std::move(message));
}

Result<std::shared_ptr<IamAuthenticator>> NewIamAuthenticator(std::string api_key, std::string url,
                                                              std::string client_id,
                                                              std::string client_secret,
                                                              bool disable_ssl_verification,
                                                              std::optional<HeaderMap> headers) {
  // Shared ownership from the start is what makes weak_from_this work in GetToken and so allows
  // background renewal.
  auto authenticator = std::make_shared<IamAuthenticator>();
  authenticator->SetApiKey(std::move(api_key));
  authenticator->SetURL(std::move(url));
  authenticator->SetClientId(std::move(client_id));
  authenticator->SetClientSecret(std::move(client_secret));
  authenticator->SetDisableSSLVerification(disable_ssl_verification);
  authenticator->SetHeaders(std::move(headers));
  if (Error err = authenticator->Validate(); !err.ok()) return err;
  return authenticator;
}

Result<std::shared_ptr<IamAuthenticator>> newIamAuthenticatorFromMap(
    const ServiceProperties* properties) {
  if (properties == nullptr) return NilPropertiesError();
  // A value that ParseBool can't read counts as false, which keeps certificate checks on.
  bool disable_ssl = ParseBool(GetProperty(*properties, kPropNameAuthDisableSsl)).value_or(false);
  Result<std::shared_ptr<IamAuthenticator>> authenticator = NewIamAuthenticator(
      GetProperty(*properties, kPropNameApiKey), GetProperty(*properties, kPropNameAuthUrl),
      GetProperty(*properties, kPropNameClientId), GetProperty(*properties, kPropNameClientSecret),
      disable_ssl, std::nullopt);
  // Set after validation, which is enough because Validate does not look at the scope.
  if (authenticator.ok()) (*authenticator)->SetScope(GetProperty(*properties, kPropNameScope));
  return authenticator;
}

}  // namespace vaultry::core
