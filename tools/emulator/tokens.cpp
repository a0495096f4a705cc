/*
 * Issues the emulator's access and refresh tokens and decides which caller stands behind an
 * Authorization header. Both endpoints check the media type, then the body's form, then the
 * credentials, and build their JWT in one helper, signed with the key that the header check later
 * verifies against. The form endpoint also stores a refresh grant, which the next refresh removes
 * and replaces. That map of grants is the state shared between requests, and it is read and
 * changed under the mutex only.
 */
#include "emulator/tokens.h"

#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "base/base64.h"
#include "emulator/fields.h"
#include "emulator/jwt.h"
#include "emulator/random.h"
#include "emulator/url.h"

namespace vaultry::emulator {
namespace {

constexpr char kIssuer[] = "vaultry-emulator";
constexpr size_t kRefreshTokenBytes = 32;
// Old refresh grants are dropped beyond this many, earliest expiry first, so a script
// that logs in in a loop cannot grow the emulator without bound.
constexpr size_t kMaxRefreshGrants = 10000;

// Codes of the token service's error document.
constexpr char kInvalidToken[] = "CVNIM0407E";
constexpr char kRefreshTokenExpired[] = "CVNIM0408E";
constexpr char kBadClient[] = "CVNIM0411E";
constexpr char kUnsupportedGrant[] = "CVNIM0412E";
constexpr char kMissingParameter[] = "CVNIM0413E";
constexpr char kUnknownApiKey[] = "CVNIM0414E";
constexpr char kUnsupportedMediaType[] = "CVNIM0415E";

HttpAnswer TokenError(int status, const char* code, const std::string& message) {
  OrderedJson body;
  body["errorCode"] = code;
  body["errorMessage"] = message;
  return JSONAnswer(status, body);
}

HttpAnswer DunmereError(int status, const char* code, const std::string& message) {
  OrderedJson body;
  body["_messageCode_"] = code;
  body["message"] = message;
  return JSONAnswer(status, body);
}

// The media type of a Content-Type value, lower case, without parameters and blanks.
std::string MediaType(const std::string& content_type) {
  // Without a ";" find gives npos and substr keeps the whole value. "Application/JSON;
  // charset=utf-8" ends up as "application/json".
  std::string type = content_type.substr(0, content_type.find(';'));
  // The cast is needed because std::isspace is undefined for a negative char, which a header byte
  // above 0x7F can be.
  type.erase(std::remove_if(type.begin(), type.end(),
                            [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
             type.end());
  return AsciiLower(type);
}

// The credentials of "Basic base64(name:password)", when the header has that form.
std::optional<std::pair<std::string, std::string>> BasicCredentials(const std::string& header) {
  // MediaType only lowers the case of the scheme here, so "BASIC" matches too. The size test
  // guarantees that header[5] exists and that substr(6) cannot throw.
  if (header.size() < 6 || MediaType(header.substr(0, 5)) != "basic" || header[5] != ' ') {
    return std::nullopt;
  }
  std::string encoded = header.substr(6);
  // Extra blanks after the scheme are dropped. If nothing else follows, find_first_not_of gives
  // npos and erase empties the text.
  encoded.erase(0, encoded.find_first_not_of(' '));
  Result<std::string> decoded = DecodeBase64(encoded);
  if (!decoded.ok()) return std::nullopt;
  // The first colon divides, so a password may hold colons itself: "ann:a:b" gives "ann" and
  // "a:b".
  size_t colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return std::make_pair(decoded->substr(0, colon), decoded->substr(colon + 1));
}

std::optional<std::string> BearerToken(const std::string& header) {
  if (header.size() < 7 || MediaType(header.substr(0, 6)) != "bearer" || header[6] != ' ') {
    return std::nullopt;
  }
  std::string token = header.substr(7);
  token.erase(0, token.find_first_not_of(' '));
  return token;
}

// An empty value counts as absent, so "apikey=" is answered like a form without an apikey.
std::optional<std::string> FormValue(const std::multimap<std::string, std::string>& form,
                                     const std::string& name) {
  auto it = form.find(name);
  if (it == form.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

// Runs through all keys without stopping at a match, so the number of comparisons does not tell
// where the match lies. The result is null or points into `options`, and must not outlive it.
const ApiKey* FindApiKey(const EmulatorOptions& options, const std::string& key) {
  const ApiKey* found = nullptr;
  for (const auto& k : options.api_keys) {
    if (ConstantTimeEquals(k.key, key)) found = &k;
  }
  return found;
}

const User* FindUser(const EmulatorOptions& options, const std::string& name,
                     const std::string& password) {
  const User* found = nullptr;
  for (const auto& u : options.users) {
    // Both comparisons are made before "&&" joins their results; written inline, a wrong name
    // would skip the password comparison.
    bool same_name = ConstantTimeEquals(u.name, name);
    bool same_password = ConstantTimeEquals(u.password, password);
    if (same_name && same_password) found = &u;
  }
  return found;
}

}  // namespace

std::string ApiKeySubject(const std::string& key) {
  // Twelve hexadecimal digits are 48 bits of the digest. The same key gives the same subject each
  // time.
  return "apikey-" + HexSHA256(key).substr(0, 12);
}

TokenService::TokenService(EmulatorOptions options, Clock clock, std::string signing_key)
    : options_(std::move(options)),
      clock_(std::move(clock)),
      signing_key_(std::move(signing_key)) {}

bool TokenService::ClientAccepted(const std::string& authorization) const {
  // With no clients configured the header is not even parsed, so any value passes.
  if (options_.clients.empty()) return true;
  auto credentials = BasicCredentials(authorization);
  if (!credentials) return false;
  bool accepted = false;
  for (const auto& c : options_.clients) {
    bool same_id = ConstantTimeEquals(c.id, credentials->first);
    bool same_secret = ConstantTimeEquals(c.secret, credentials->second);
    // The comparisons above are already done, so the short circuit here saves no work that could
    // be timed.
    accepted = accepted || (same_id && same_secret);
  }
  return accepted;
}

// Times are in seconds: at 1000 with a lifetime of 3600, "iat" is 1000 and "exp" 4600. The fresh
// "jti" keeps two tokens made for one subject in the same second apart. Authenticate reads "exp",
// "sub" and "role" back, so those names and the role texts must stay in step with it.
std::string TokenService::AccessToken(const std::string& subject, const std::string& subject_type,
                                      bool can_write, const std::string& grant_type,
                                      int64_t now_seconds) const {
  Json claims = {{"iss", kIssuer},
                 {"sub", subject},
                 {"sub_type", subject_type},
                 {"iam_id", subject},
                 {"role", can_write ? "manager" : "reader"},
                 {"iat", now_seconds},
                 {"exp", now_seconds + options_.token_lifetime},
                 {"jti", NewUUID()}};
  // Authorize passes an empty grant type, and its tokens then lack the claim.
  if (!grant_type.empty()) claims["grant_type"] = grant_type;
  return SignJWT(claims, signing_key_);
}

HttpAnswer TokenService::IssueTokens(const RefreshGrant& grant, const std::string& grant_type) {
  const int64_t now = clock_();
  const int64_t now_seconds = now / 1000;
  std::string refresh_token = RandomToken(kRefreshTokenBytes);
  // The caller's `expires` is ignored and replaced. The lifetime is in seconds and the clock in
  // milliseconds: at 5000 with a lifetime of 60, the grant expires at 65000.
  RefreshGrant stored = grant;
  stored.expires = now + options_.refresh_token_lifetime * 1000;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Expired grants go first, so a live one is evicted only if the map is still full afterwards.
    // The "<=" agrees with the expiry test in IdentityToken.
    std::erase_if(refresh_grants_, [&](const auto& entry) { return entry.second.expires <= now; });
    // Makes room for one entry: at 10000 grants one is erased, and the insertion below brings the
    // count back to 10000. The map cannot be empty here, so min_element finds an entry to erase.
    while (refresh_grants_.size() >= kMaxRefreshGrants) {
      auto earliest = std::min_element(
          refresh_grants_.begin(), refresh_grants_.end(),
          [](const auto& a, const auto& b) { return a.second.expires < b.second.expires; });
      refresh_grants_.erase(earliest);
    }
    refresh_grants_[HexSHA256(refresh_token)] = stored;
  }
  OrderedJson body;
  // The signing is done after the lock is released, as it needs nothing the mutex guards.
  body["access_token"] =
      AccessToken(grant.subject, grant.subject_type, grant.can_write, grant_type, now_seconds);
  body["refresh_token"] = refresh_token;
  body["token_type"] = "Bearer";
  body["expires_in"] = options_.token_lifetime;
  body["expiration"] = now_seconds + options_.token_lifetime;
  return JSONAnswer(200, body);
}

HttpAnswer TokenService::IdentityToken(const std::string& content_type,
                                       const std::string& authorization, const std::string& body) {
  if (MediaType(content_type) != "application/x-www-form-urlencoded") {
    return TokenError(415, kUnsupportedMediaType,
                      "The token request must be sent as application/x-www-form-urlencoded.");
  }
  auto form = ParseForm(body);
  std::optional<std::string> grant_type = FormValue(form, "grant_type");
  if (!grant_type) return TokenError(400, kMissingParameter, "The grant_type is missing.");
  // This comes before the grant type is told apart, so with clients configured an unsupported type
  // without valid credentials gets 401, not the 400 at the end.
  if (!ClientAccepted(authorization)) {
    // Client credentials are optional with an API key, but when sent they must be right.
    if (*grant_type != kApiKeyGrant || !authorization.empty()) {
      return TokenError(401, kBadClient, "The client credentials are not valid.");
    }
  }

  if (*grant_type == kApiKeyGrant) {
    std::optional<std::string> key = FormValue(form, "apikey");
    if (!key) return TokenError(400, kMissingParameter, "The apikey is missing.");
    const ApiKey* known = FindApiKey(options_, *key);
    if (!known) return TokenError(400, kUnknownApiKey, "The API key could not be found.");
    // The last 0 only fills the expiry field; IssueTokens sets the real one.
    return IssueTokens({ApiKeySubject(known->key), "apikey", known->can_write, 0}, *grant_type);
  }
  if (*grant_type == "refresh_token") {
    std::optional<std::string> token = FormValue(form, "refresh_token");
    if (!token) return TokenError(400, kMissingParameter, "The refresh_token is missing.");
    RefreshGrant grant;
    {
      // Finding, copying and erasing share one lock, so of two requests with the same token only
      // one gets the grant and the other is told it is not valid. The copy must come before the
      // erase, which destroys the entry. The block must end before IssueTokens, which locks this
      // non-recursive mutex again.
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = refresh_grants_.find(HexSHA256(*token));
      if (it == refresh_grants_.end()) {
        return TokenError(400, kInvalidToken, "The refresh token is not valid.");
      }
      grant = it->second;
      refresh_grants_.erase(it);
    }
    // The expired grant is already erased, so a second try with the token reports it as not valid.
    // The same happens at the first try if another login has purged it meanwhile.
    if (grant.expires <= clock_()) {
      return TokenError(400, kRefreshTokenExpired, "The refresh token has expired; log in again.");
    }
    // The new pair keeps the subject and write permission, while the refresh lifetime starts
    // afresh.
    return IssueTokens(grant, *grant_type);
  }
  return TokenError(400, kUnsupportedGrant,
                    "The grant type '" + *grant_type + "' is not supported.");
}

HttpAnswer TokenService::Authorize(const std::string& content_type, const std::string& body) {
  if (MediaType(content_type) != "application/json") {
    return DunmereError(415, "unsupported_media_type",
                        "The request must be sent as application/json.");
  }
  Result<Json> request = ParseJSON(body);
  if (!request.ok() || !request->is_object()) {
    return DunmereError(400, "bad_request", "The request body must be a JSON object.");
  }
  // A member that is absent or not a string reads as empty, so {"password": 5} counts as no
  // password.
  auto text = [&](const char* key) {
    const Json& value = request->value(key, Json());
    return value.is_string() ? value.get<std::string>() : std::string();
  };
  std::string username = text("username");
  std::string password = text("password");
  std::string api_key = text("api_key");
  // The two empty() results are equal when both credentials are given or neither is, and each case
  // is refused.
  if (username.empty() || password.empty() == api_key.empty()) {
    return DunmereError(400, "bad_request",
                        "Give a username and exactly one of password or api_key.");
  }
  bool can_write = false;
  if (!password.empty()) {
    const User* user = FindUser(options_, username, password);
    if (!user) return DunmereError(401, "unauthorized", "Invalid username or password.");
    can_write = user->can_write;
  } else {
    const ApiKey* key = FindApiKey(options_, api_key);
    if (!key) return DunmereError(401, "unauthorized", "Invalid username or API key.");
    can_write = key->can_write;
  }
  OrderedJson answer;
  answer["_messageCode_"] = "success";
  answer["message"] = "Success";
  answer["token"] = AccessToken(username, "user", can_write, "", clock_() / 1000);
  return JSONAnswer(200, answer);
}

// Tries the schemes in turn and returns at the first that identifies a caller. When the `none`
// mode is on, credentials that fail do not end the check but fall through to the anonymous caller;
// otherwise they end in a 401 with their own message.
Result<Caller> TokenService::Authenticate(const std::string& authorization) const {
  const AuthModes& modes = options_.auth;
  if (authorization.empty()) {
    if (modes.none) return Caller{"anonymous", true};
    return ApiFailure(401, "The request carries no Authorization header.");
  }
  // A well-formed header whose mode is off is passed over, and without `none` it reaches the last
  // line's "scheme is not accepted".
  if (auto credentials = BasicCredentials(authorization); credentials && modes.basic) {
    if (const User* user = FindUser(options_, credentials->first, credentials->second)) {
      return Caller{user->name, user->can_write};
    }
    if (!modes.none) return ApiFailure(401, "The user name or password is not valid.");
  }
  if (auto token = BearerToken(authorization); token && (modes.bearer || modes.token)) {
    // The configured token is compared before any JWT parsing, since it need not be a JWT.
    if (modes.bearer && ConstantTimeEquals(*token, options_.bearer_token)) {
      return Caller{"bearer-token", true};
    }
    if (modes.token) {
      Result<Json> claims = VerifyJWT(*token, signing_key_);
      if (claims.ok()) {
        const Json& exp = claims->value("exp", Json());
        // The expiry must be an integer later than the current second: a token with "exp" 100 is
        // still accepted at 99 and refused at 100.
        if (exp.is_number_integer() && exp.get<int64_t>() > clock_() / 1000) {
          // AccessToken writes either "manager" or "reader", so this comparison recovers its
          // `can_write`.
          return Caller{claims->value("sub", std::string()), claims->value("role", "") != "reader"};
        }
        if (!modes.none) return ApiFailure(401, "The access token has expired.");
      }
    }
    if (!modes.none) return ApiFailure(401, "The access token is not valid.");
  }
  if (modes.none) return Caller{"anonymous", true};
  return ApiFailure(401, "The authorization scheme is not accepted here.");
}

}  // namespace vaultry::emulator
