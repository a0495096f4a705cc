#include "host/token_info.h"

#include <vector>

#include "base/base64.h"
#include "host/json_fields.h"
#include "host/persistor.h"

namespace vaultry::host {
namespace {

Error readUnixTime(const Json& object, const char* key, UnixTime* out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Error();
  auto t = UnixTimeFromJSON(*it);
  if (!t) return t.error();
  *out = *t;
  return Error();
}

}  // namespace

Result<Json> DecodeJWTPayload(std::string_view token) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t dot = token.find('.', start);
    pieces.push_back(token.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (pieces.size() < 3) return Error("token is not a JWT");
  std::string_view encoded = pieces[1];
  if (encoded.find('=') != std::string_view::npos) return Error("illegal base64 data");
  auto payload = DecodeBase64(encoded, Base64Alphabet::kURLSafe);
  if (!payload) return payload.error();
  return ParseJSONObject(*payload);
}

IAMTokenInfo NewIAMTokenInfo(std::string_view token) {
  auto payload = DecodeJWTPayload(token);
  if (!payload) return {};
  IAMTokenInfo info;
  const Json& p = *payload;
  Error err = FieldReader(p, "IAMTokenInfo")
                  .Text("iam_id", &info.IAMID)
                  .Text("id", &info.ID)
                  .Text("realmid", &info.RealmID)
                  .Text("identifier", &info.Identifier)
                  .Text("given_name", &info.Firstname)
                  .Text("family_name", &info.Lastname)
                  .Text("name", &info.Fullname)
                  .Text("email", &info.UserEmail)
                  .Nested("account",
                          [&](const Json& a) -> Error {
                            if (!a.is_object()) return Error("account is not an object");
                            return FieldReader(a, "AccountsInfo")
                                .Text("bss", &info.Accounts.AccountID)
                                .Bool("valid", &info.Accounts.Valid)
                                .error();
                          })
                  .Text("sub", &info.Subject)
                  .Text("sub_type", &info.SubjectType)
                  .Text("iss", &info.Issuer)
                  .Text("grant_type", &info.GrantType)
                  .Text("scope", &info.Scope)
                  .error();
  if (!err) err = readUnixTime(p, "exp", &info.Expiry);
  if (!err) err = readUnixTime(p, "iat", &info.IssueAt);
  if (err) return {};
  return info;
}

UAATokenInfo NewUAATokenInfo(std::string_view token) {
  auto payload = DecodeJWTPayload(token);
  if (!payload) return {};
  UAATokenInfo info;
  const Json& p = *payload;
  Error err = FieldReader(p, "UAATokenInfo")
                  .Text("user_name", &info.Username)
                  .Text("email", &info.Email)
                  .Text("user_id", &info.UserGUID)
                  .error();
  if (!err) err = readUnixTime(p, "exp", &info.Expiry);
  if (!err) err = readUnixTime(p, "iat", &info.IssueAt);
  if (err) return {};
  return info;
}

}  // namespace vaultry::host
