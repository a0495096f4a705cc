/*
 * Turns the payload of a token into a flat record of claims. Both constructors decode the payload,
 * read the text claims through a FieldReader, then read the two times, and the first error ends
 * the reading. They work on a local record and return it only when every step succeeded, so
 * callers get either a complete reading or a default record.
 */
#include "host/token_info.h"

#include "base/jwt.h"
#include "host/json_fields.h"
#include "host/persistor.h"

namespace vaultry::host {
namespace {

// An absent or null claim counts as success and leaves `*out` as it was, which for a new record is
// the zero time. A default-constructed Error means no error.
Error ReadUnixTime(const Json& object, const char* key, UnixTime* out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Error();
  auto t = UnixTimeFromJSON(*it);
  if (!t.ok()) return t.error();
  *out = *t;
  return Error();
}

}  // namespace

// One bad claim discards the whole record: with "email" set to 3, a valid "iam_id" in the same
// token is dropped too.
IAMTokenInfo NewIAMTokenInfo(std::string_view token) {
  auto payload = DecodeJWTPayload(token, kStoredTokenReading);
  if (!payload.ok()) return {};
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
  // Each time is read only while `err` is still clear, so a later success cannot hide an earlier
  // failure.
  if (err.ok()) err = ReadUnixTime(p, "exp", &info.Expiry);
  if (err.ok()) err = ReadUnixTime(p, "iat", &info.IssueAt);
  if (!err.ok()) return {};
  return info;
}

// Follows the same all-or-nothing rule as NewIAMTokenInfo, with fewer claims.
UAATokenInfo NewUAATokenInfo(std::string_view token) {
  auto payload = DecodeJWTPayload(token, kStoredTokenReading);
  if (!payload.ok()) return {};
  UAATokenInfo info;
  const Json& p = *payload;
  Error err = FieldReader(p, "UAATokenInfo")
                  .Text("user_name", &info.Username)
                  .Text("email", &info.Email)
                  .Text("user_id", &info.UserGUID)
                  .error();
  if (err.ok()) err = ReadUnixTime(p, "exp", &info.Expiry);
  if (err.ok()) err = ReadUnixTime(p, "iat", &info.IssueAt);
  if (!err.ok()) return {};
  return info;
}

}  // namespace vaultry::host
