// The claims of the session's access tokens. No signature is checked: the claims only
// describe the session to the user and tell when to renew it.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "host/time.h"

namespace vaultry::host {

struct AccountsInfo {
  std::string AccountID;  // "bss"
  bool Valid = false;     // "valid"
};

struct IAMTokenInfo {
  std::string IAMID;        // "iam_id"
  std::string ID;           // "id"
  std::string RealmID;      // "realmid"
  std::string Identifier;   // "identifier"
  std::string Firstname;    // "given_name"
  std::string Lastname;     // "family_name"
  std::string Fullname;     // "name"
  std::string UserEmail;    // "email"
  AccountsInfo Accounts;    // "account"
  std::string Subject;      // "sub"
  std::string SubjectType;  // "sub_type"
  std::string Issuer;       // "iss"
  std::string GrantType;    // "grant_type"
  std::string Scope;        // "scope"
  UnixTime Expiry;          // "exp"
  UnixTime IssueAt;         // "iat"
};

struct UAATokenInfo {
  std::string Username;  // "user_name"
  std::string Email;     // "email"
  std::string UserGUID;  // "user_id"
  UnixTime Expiry;       // "exp"
  UnixTime IssueAt;      // "iat"
};

// Never fail: an undecodable token (or one with a claim of the wrong kind) gives a record
// with every member empty and zero times.
IAMTokenInfo NewIAMTokenInfo(std::string_view token);
UAATokenInfo NewUAATokenInfo(std::string_view token);

}  // namespace vaultry::host
