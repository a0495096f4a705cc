// Secrets: creation, listing, reading, actions, deletion, metadata and rotation policies.
#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "emulator/documents.h"
#include "emulator/fields.h"
#include "emulator/random.h"
#include "emulator/service.h"
#include "emulator/times.h"

namespace vaultry::emulator {
namespace {

// Lengths and counts accepted from requests, sizes of generated values, and page sizes. The
// longest time-to-live, 90 * 86400, is 7776000 seconds.
constexpr size_t kMaxPayloadLength = 64 * 1024;
constexpr size_t kMaxLabels = 30;
constexpr size_t kGeneratedPasswordLength = 32;
constexpr size_t kApiKeyBytes = 32;
constexpr int64_t kDefaultLimit = 200;
constexpr int64_t kMaxLimit = 5000;
constexpr int64_t kMinTTLSeconds = 60;
constexpr int64_t kMaxTTLSeconds = 90 * 86400;

// The secret of that type and ID, or nullptr; const-ness follows the state's.
template <typename StateT>
auto FindSecret(StateT& state, SecretType type, const std::string& id)
    -> decltype(FindSecretByID(state, id)) {
  // The ID alone identifies a secret, but the path also names a type. On a mismatch the caller
  // sees nullptr and answers 404, just as for an unknown ID.
  auto secret = FindSecretByID(state, id);
  return secret && secret->type == type ? secret : nullptr;
}

Error SecretNotFound(SecretType type, const std::string& id) {
  return ApiFailure(
      404, "The secret '" + id + "' of type '" + SecretTypeName(type) + "' does not exist.");
}

// Looks the name up in the index secret_ids_by_name instead of scanning the secrets. The key is
// made from the secret as it is about to be stored, so callers must fill in its type, group and
// name first. An entry with the secret's own ID is no conflict; this lets a metadata update keep
// the name.
Error CheckSecretNameFree(const State& state, const Secret& secret) {
  auto holder = state.secret_ids_by_name.find(SecretNameKey(secret));
  if (holder == state.secret_ids_by_name.end() || holder->second == secret.id) return Error();
  return ApiFailure(409, "A secret of type '" + SecretTypeName(secret.type) + "' named '" +
                             secret.name + "' already exists in the secret group '" +
                             secret.secret_group_id + "'.");
}

// A given list replaces the current labels as a whole, it is not merged with them; an absent one
// returns `current`. Creation passes an empty list for that, a metadata update the labels the
// secret has.
Result<std::vector<std::string>> ReadLabels(const Json& resource,
                                            std::vector<std::string> current) {
  auto labels = OptionalTextList(resource, "labels");
  if (!labels.ok()) return labels.error();
  if (!*labels) return current;
  if ((*labels)->size() > kMaxLabels) {
    return ApiFailure(400, "A secret carries at most " + std::to_string(kMaxLabels) + " labels.");
  }
  return **labels;
}

// A time-to-live: a whole number of seconds, or a text of digits followed by one of
// s, m, h, d. Kept as written; only its range is checked.
Result<std::optional<Json>> ReadTTL(const Json& resource) {
  // An absent or null field is no error here but an empty optional; CreateSecret turns that into a
  // refusal, while UpdateSecretMetadata takes it as no change.
  if (!resource.contains("ttl") || resource.at("ttl").is_null()) return std::optional<Json>();
  const Json& value = resource.at("ttl");
  // Stays empty for whatever cannot be read as a duration, such as a fraction, a boolean or
  // "1h30m", so that one test at the end covers both bad form and bad range.
  std::optional<int64_t> seconds;
  if (value.is_number_integer()) {
    seconds = value.get<int64_t>();
  } else if (value.is_string()) {
    std::string text = value.get<std::string>();
    // Splits the text after its leading digits: "90m" gives 90 and "m", "1h30m" gives 1 and
    // "h30m", which matches no unit. A sign is not a digit, so "-5m" has no digits at all.
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    std::string unit = text.substr(digits);
    // The empty unit stands for plain seconds, so "3600" and "1h" mean the same.
    static const std::pair<const char*, int64_t> kUnits[] = {
        {"", 1}, {"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}};
    for (const auto& [name, factor] : kUnits) {
      // At least one digit is needed because std::stoll throws on an empty text. At most nine keep
      // both the conversion and the product in range: 999999999 days are about 8.6e13 seconds, far
      // below the limit of int64_t.
      if (digits > 0 && digits <= 9 && unit == name) {
        seconds = std::stoll(text.substr(0, digits)) * factor;
      }
    }
  }
  // Both ends are allowed: "1m" gives 60 and "90d" gives 7776000, while "59" and "91d" (7862400)
  // are refused.
  if (!seconds || *seconds < kMinTTLSeconds || *seconds > kMaxTTLSeconds) {
    return ApiFailure(400,
                      "The field 'ttl' must be a number of seconds or a duration such as \"1h\", "
                      "from 1 minute to 90 days.");
  }
  return std::optional<Json>(value);
}

// `now` comes from the caller, so the comparison uses the same instant that the caller records as
// the date of the change. An absent date passes for every type, iam_credentials included; only a
// given one is refused there.
Result<std::optional<int64_t>> ReadExpiration(const Json& resource, SecretType type, int64_t now) {
  auto expiration = OptionalTimestamp(resource, "expiration_date");
  if (!expiration.ok()) return expiration.error();
  if (!*expiration) return expiration;
  if (type == SecretType::kIamCredentials) {
    return ApiFailure(400, "iam_credentials secrets have no 'expiration_date'; use 'ttl'.");
  }
  if (**expiration <= now) {
    return ApiFailure(400, "The field 'expiration_date' must lie in the future.");
  }
  return expiration;
}

// Records who made the version and when; it holds no secret value. Callers append it when they
// create, rotate or reissue a value.
SecretVersion NewVersion(int64_t now, const std::string& subject) {
  return SecretVersion{NewUUID(), now, subject, false};
}

// Months go through AddMonths because their length varies; days are a fixed number of
// milliseconds. With an interval of 2 and the unit day, a rotation at noon on Monday gives noon on
// Wednesday. Any unit but "month" counts as days, so PutPolicy must let no other unit into a
// policy.
int64_t NextRotation(const RotationPolicy& policy, int64_t from) {
  if (policy.unit == "month") return AddMonths(from, static_cast<int>(policy.interval));
  return from + policy.interval * kMillisPerDay;
}

// A paging parameter: absent gives the default, otherwise decimal digits within range.
Result<int64_t> ReadPaging(const ApiRequest& request, const std::string& name, int64_t fallback,
                           int64_t min, int64_t max) {
  std::optional<std::string> text = QueryValue(request, name);
  if (!text) return fallback;
  // Signs, blanks and empty values are refused by this test. Nine digits are enough for the
  // largest offset, 999999999, and keep std::stoll from overflowing.
  bool digits = !text->empty() && text->size() <= 9 &&
                std::all_of(text->begin(), text->end(),
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  // -1 marks a value that is no number. It fails the range check below as long as `min` is not
  // negative, which holds for both limit and offset.
  int64_t value = digits ? std::stoll(*text) : -1;
  if (value < min || value > max) {
    return ApiFailure(400, "The query parameter '" + name + "' must be an integer from " +
                               std::to_string(min) + " to " + std::to_string(max) + ".");
  }
  return value;
}

// Cuts one page out of the matches, which must already be filtered and sorted. The envelope
// carries the number of all matches, not of the page: with 450 matches, offset 400 and the default
// limit, the page has 50 entries and the total is 450. The pointers lead into the state, so this
// must run while the reading lock is held.
HttpAnswer SecretListAnswer(const std::vector<const Secret*>& matching, const ApiRequest& request) {
  // The client sends whatever integer it was given; 0 asks for the default page.
  Result<int64_t> limit = ReadPaging(request, "limit", kDefaultLimit, 0, kMaxLimit);
  if (!limit.ok()) return ErrorAnswer(400, limit.error().message());
  // Done after the range check, which has to let 0 through.
  if (*limit == 0) limit = kDefaultLimit;
  Result<int64_t> offset = ReadPaging(request, "offset", 0, 0, 999999999);
  if (!offset.ok()) return ErrorAnswer(400, offset.error().message());
  std::vector<OrderedJson> page;
  // An offset at or past the end yields an empty page with the full total, not an error.
  for (size_t i = static_cast<size_t>(*offset);
       i < matching.size() && page.size() < static_cast<size_t>(*limit); ++i) {
    page.push_back(SecretDocument(*matching[i], false));
  }
  return JSONAnswer(
      200, Envelope(kSecretCollection, static_cast<int64_t>(matching.size()), std::move(page)));
}

// `lower_search` must already be in lower case, as ListAllSecrets passes it; only the name and the
// labels are lowered here. The text may occur anywhere within the name or within one label.
bool MatchesSearch(const Secret& secret, const std::string& lower_search) {
  if (AsciiLower(secret.name).find(lower_search) != std::string::npos) return true;
  return std::any_of(secret.labels.begin(), secret.labels.end(), [&](const std::string& label) {
    return AsciiLower(label).find(lower_search) != std::string::npos;
  });
}

// Orders for sort_by; secrets without an expiration date come last.
using SecretOrder = bool (*)(const Secret*, const Secret*);
// Returns nothing for an unknown name, which ListAllSecrets answers with 400. The lambdas capture
// nothing, so they convert to plain function pointers and the table can be static.
std::optional<SecretOrder> SortOrder(const std::string& name) {
  static const std::pair<const char*, SecretOrder> kOrders[] = {
      {"id", [](const Secret* a, const Secret* b) { return a->id < b->id; }},
      {"creation_date",
       [](const Secret* a, const Secret* b) { return a->creation_date < b->creation_date; }},
      {"expiration_date",
       [](const Secret* a, const Secret* b) {
         // A missing date counts as the largest possible one, which puts it behind every real
         // date.
         return a->expiration_date.value_or(INT64_MAX) < b->expiration_date.value_or(INT64_MAX);
       }},
      {"secret_type",
       [](const Secret* a, const Secret* b) {
         // Compares the names of the types, so the order is alphabetical and does not depend on
         // the order of the enum.
         return SecretTypeName(a->type) < SecretTypeName(b->type);
       }},
      {"name", [](const Secret* a, const Secret* b) { return a->name < b->name; }},
  };
  for (const auto& [key, order] : kOrders) {
    if (name == key) return order;
  }
  return std::nullopt;
}

// `with_secret_data` decides whether the document carries the secret values: reads and actions
// pass true, creation passes false.
HttpAnswer OneSecretAnswer(int status, const Secret& secret, bool with_secret_data) {
  return JSONAnswer(status,
                    Envelope(kSecretCollection, 1, {SecretDocument(secret, with_secret_data)}));
}

// An absent parameter is accepted, as rotation is the only policy type there is.
Error CheckPolicyParameter(const ApiRequest& request) {
  std::optional<std::string> policy = QueryValue(request, "policy");
  if (policy && *policy != "rotation") {
    return ApiFailure(400, "The policy type '" + *policy + "' is not supported; use rotation.");
  }
  return Error();
}

}  // namespace

// Builds the secret as a local value, field by field, and adds it to the state only after the last
// check, so a refused request changes nothing. The type comes from the path and decides which
// further fields are read.
HttpAnswer VaultryService::CreateSecret(const std::string& type_name, const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    Result<Json> resource = SingleResource(request.body, kSecretCollection);
    if (!resource.ok()) return resource.error();
    // The clock is read once, so that the expiration check, the creation and update dates and the
    // first version all refer to the same instant.
    const int64_t now = clock_();
    Secret secret;
    secret.id = NewUUID();
    secret.type = *type;

    Result<std::string> name = RequiredText(*resource, "name", kMaxNameLength);
    if (!name.ok()) return name.error();
    secret.name = *name;
    auto description = OptionalText(*resource, "description", kMaxDescriptionLength);
    if (!description.ok()) return description.error();
    secret.description = *description;
    auto group = OptionalText(*resource, "secret_group_id", kMaxNameLength);
    if (!group.ok()) return group.error();
    // The default group is not looked up in state.groups. When it is named, or no group is given,
    // secret_group_id keeps the value a new Secret starts with.
    if (*group && **group != kDefaultGroupID) {
      bool known = std::any_of(state.groups.begin(), state.groups.end(),
                               [&](const SecretGroup& g) { return g.id == **group; });
      if (!known) return ApiFailure(400, "The secret group '" + **group + "' does not exist.");
      secret.secret_group_id = **group;
    }
    Result<std::vector<std::string>> labels = ReadLabels(*resource, {});
    if (!labels.ok()) return labels.error();
    secret.labels = *labels;
    auto expiration = ReadExpiration(*resource, secret.type, now);
    if (!expiration.ok()) return expiration.error();
    secret.expiration_date = *expiration;

    switch (secret.type) {
      case SecretType::kArbitrary: {
        Result<std::string> payload = RequiredText(*resource, "payload", kMaxPayloadLength);
        if (!payload.ok()) return payload.error();
        secret.payload = *payload;
        break;
      }
      case SecretType::kUsernamePassword: {
        Result<std::string> username = RequiredText(*resource, "username", kMaxNameLength);
        if (!username.ok()) return username.error();
        secret.username = *username;
        auto password = OptionalText(*resource, "password", kMaxNameLength);
        if (!password.ok()) return password.error();
        // An absent and an empty password both ask for a generated one; a given password is taken
        // as it is.
        secret.password = *password && !(*password)->empty()
                              ? **password
                              : RandomPassword(kGeneratedPasswordLength);
        break;
      }
      case SecretType::kIamCredentials: {
        // The engine must be configured before the first secret of this type is created. The state
        // of the server is at fault here, not the request, hence 412 instead of 400.
        if (!state.iam_engine) {
          return ApiFailure(412,
                            "The iam_credentials engine is not configured; set its "
                            "configuration first.");
        }
        Result<std::optional<Json>> ttl = ReadTTL(*resource);
        if (!ttl.ok()) return ttl.error();
        // ReadTTL lets an absent value pass, so the requirement is enforced here.
        if (!*ttl) return ApiFailure(400, "The field 'ttl' is required and must not be empty.");
        secret.ttl = **ttl;
        auto access_groups = OptionalTextList(*resource, "access_groups");
        if (!access_groups.ok()) return access_groups.error();
        auto service_id = OptionalText(*resource, "service_id", kMaxNameLength);
        if (!service_id.ok()) return service_id.error();
        // An empty list or text counts as not given; at least one of the two must have content.
        if ((!*access_groups || (*access_groups)->empty()) &&
            (!*service_id || (*service_id)->empty())) {
          return ApiFailure(400, "Give 'access_groups' or 'service_id'.");
        }
        secret.access_groups = access_groups->value_or(std::vector<std::string>{});
        // When only access groups were given, an ID is made up. It matters later:
        // delete_credentials asks the caller to repeat exactly this ID.
        secret.service_id =
            *service_id && !(*service_id)->empty() ? **service_id : "ServiceId-" + NewUUID();
        auto reuse = OptionalBool(*resource, "reuse_api_key");
        if (!reuse.ok()) return reuse.error();
        secret.reuse_api_key = reuse->value_or(false);
        secret.api_key = RandomToken(kApiKeyBytes);
        break;
      }
    }
    // Comes after the type, group and name were set, since the lookup key is made from them. The
    // ID is new, so any secret already holding the name is a conflict.
    if (Error taken = CheckSecretNameFree(state, secret); !taken.ok()) return taken;
    secret.creation_date = secret.last_update_date = now;
    secret.created_by = request.caller.subject;
    secret.versions.push_back(NewVersion(now, request.caller.subject));
    change.secrets.insert(secret.id);
    // AddSecret is used instead of appending to state.secrets because the index by name has to
    // know the new secret too; otherwise CheckSecretNameFree would miss it.
    AddSecret(state, secret);
    // The answer leaves the secret data out, so a generated password or API key is first seen
    // through GetSecret or an action.
    return OneSecretAnswer(201, secret, false);
  });
}

// Lists one type in stored order. Of the query only limit and offset are used; sort_by, groups and
// search belong to ListAllSecrets.
HttpAnswer VaultryService::ListSecrets(const std::string& type_name, const ApiRequest& request) {
  return Read([&](const State& state) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    std::vector<const Secret*> matching;
    for (const auto& s : state.secrets) {
      if (s.type == *type) matching.push_back(&s);
    }
    return SecretListAnswer(matching, request);
  });
}

// Filters, sorts and pages, in this order, so that offset and limit count within the sorted
// matches. A secret must pass both the group filter and the search; without a sort_by the stored
// order stays.
HttpAnswer VaultryService::ListAllSecrets(const ApiRequest& request) {
  return Read([&](const State& state) -> Result<HttpAnswer> {
    std::optional<SecretOrder> order;
    if (std::optional<std::string> sort_by = QueryValue(request, "sort_by")) {
      order = SortOrder(*sort_by);
      if (!order) {
        return ApiFailure(400,
                          "The query parameter 'sort_by' must be one of id, creation_date, "
                          "expiration_date, secret_type, name.");
      }
    }
    std::vector<std::string> groups;
    if (std::optional<std::string> text = QueryValue(request, "groups")) {
      size_t start = 0;
      // Splits at commas and drops empty items. For "a,b" the first round takes "a" and sets start
      // to 2; the second finds no further comma, takes "b" up to the end and sets start to 4, past
      // the size of 3, which ends the loop. Without std::min the missing comma would be npos, and
      // npos + 1 would wrap to 0 and start over.
      while (start <= text->size()) {
        size_t comma = std::min(text->find(',', start), text->size());
        std::string item = text->substr(start, comma - start);
        if (!item.empty()) groups.push_back(item);
        start = comma + 1;
      }
    }
    std::string search = AsciiLower(QueryValue(request, "search").value_or(""));
    std::vector<const Secret*> matching;
    for (const auto& s : state.secrets) {
      // An empty list means no filter, which is also the result of a parameter made of commas
      // alone.
      bool in_groups = groups.empty() ||
                       std::find(groups.begin(), groups.end(), s.secret_group_id) != groups.end();
      if (in_groups && (search.empty() || MatchesSearch(s, search))) matching.push_back(&s);
    }
    // A stable sort keeps secrets with equal keys in stored order, so successive pages of an
    // unchanged state neither repeat nor skip an entry.
    if (order) std::stable_sort(matching.begin(), matching.end(), *order);
    return SecretListAnswer(matching, request);
  });
}

HttpAnswer VaultryService::GetSecret(const std::string& type_name, const std::string& id,
                                     const ApiRequest& request) {
  // Credentials removed by delete_credentials are issued anew on the next read, which is
  // a change; every other read leaves the state alone.
  bool needs_new_key = false;
  // The first step runs under the shared lock and notes whether a key is missing; in that case its
  // answer is dropped and the second step makes a new one. Errors leave needs_new_key false and
  // are returned directly.
  HttpAnswer answer = Read([&](const State& state) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    const Secret* secret = FindSecret(state, *type, id);
    if (!secret) return SecretNotFound(*type, id);
    needs_new_key = secret->type == SecretType::kIamCredentials && secret->api_key.empty();
    return OneSecretAnswer(200, *secret, true);
  });
  if (!needs_new_key) return answer;
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    SecretType type = SecretType::kIamCredentials;
    // No lock is held between the two steps, so the secret may have been deleted meanwhile and
    // must be looked up again.
    Secret* secret = FindSecret(state, type, id);
    if (!secret) return SecretNotFound(type, id);
    // Another request may have issued the key in between. Checking again makes concurrent readers
    // get the same key instead of each replacing the one before.
    if (secret->api_key.empty()) {
      change.secrets.insert(id);
      secret->api_key = RandomToken(kApiKeyBytes);
      secret->versions.push_back(NewVersion(clock_(), request.caller.subject));
    }
    return OneSecretAnswer(200, *secret, true);
  });
}

// Runs one of two actions. A rotation sets a new value and appends a version; delete_credentials
// empties the API key and appends none. In each branch the checks come before the first
// assignment, because the secret is changed in place and a failure must leave it whole.
HttpAnswer VaultryService::UpdateSecret(const std::string& type_name, const std::string& id,
                                        const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    std::optional<std::string> action = QueryValue(request, "action");
    if (!action || action->empty()) {
      return ApiFailure(400, "The query parameter 'action' is required.");
    }
    if (*action != "rotate" && *action != "delete_credentials") {
      return ApiFailure(
          400, "The action '" + *action + "' is not supported; use rotate or delete_credentials.");
    }
    Secret* secret = FindSecret(state, *type, id);
    if (!secret) return SecretNotFound(*type, id);
    change.secrets.insert(id);
    Result<Json> body = BodyObject(request.body);
    if (!body.ok()) return body.error();
    const int64_t now = clock_();

    if (*action == "delete_credentials") {
      if (secret->type != SecretType::kIamCredentials) {
        return ApiFailure(400,
                          "The action 'delete_credentials' applies to iam_credentials "
                          "secrets only.");
      }
      // Repeating the service ID confirms that the right credentials are meant; a mismatch changes
      // nothing.
      Result<std::string> service_id = RequiredText(*body, "service_id", kMaxNameLength);
      if (!service_id.ok()) return service_id.error();
      if (*service_id != secret->service_id) {
        return ApiFailure(400, "The service ID does not match the secret's service ID.");
      }
      // The empty key is the mark GetSecret looks for to issue a new one, so no other code may use
      // an empty API key for something else.
      secret->api_key.clear();
      secret->last_update_date = now;
      return OneSecretAnswer(200, *secret, true);
    }

    switch (secret->type) {
      case SecretType::kArbitrary: {
        // A payload cannot be generated, so rotating an arbitrary secret requires a new one in the
        // body.
        Result<std::string> payload = RequiredText(*body, "payload", kMaxPayloadLength);
        if (!payload.ok()) return payload.error();
        secret->payload = *payload;
        break;
      }
      case SecretType::kUsernamePassword: {
        auto password = OptionalText(*body, "password", kMaxNameLength);
        if (!password.ok()) return password.error();
        secret->password = *password && !(*password)->empty()
                               ? **password
                               : RandomPassword(kGeneratedPasswordLength);
        // The next date counts from this rotation, not from the date planned before: with an
        // interval of 30 days, rotating on day 10 moves the next date from day 30 to day 40.
        // Without a policy there is no date to move.
        if (secret->policy) secret->next_rotation_date = NextRotation(*secret->policy, now);
        break;
      }
      case SecretType::kIamCredentials:
        // Needs nothing from the body. It also works after delete_credentials, since the new key
        // is set whether or not there was one.
        secret->api_key = RandomToken(kApiKeyBytes);
        break;
    }
    secret->versions.push_back(NewVersion(now, request.caller.subject));
    secret->last_update_date = now;
    return OneSecretAnswer(200, *secret, true);
  });
}

HttpAnswer VaultryService::DeleteSecret(const std::string& type_name, const std::string& id) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    // Checks the type along with the ID, because RemoveSecret gets the ID alone and could not
    // notice a wrong type in the path.
    if (!FindSecret(state, *type, id)) return SecretNotFound(*type, id);
    change.secrets.insert(id);
    // Goes through RemoveSecret, since a name left behind in secret_ids_by_name would still count
    // as taken for new secrets.
    RemoveSecret(state, id);
    return NoContentAnswer();
  });
}

// Reads no secret values into the answer and, unlike GetSecret, does not issue a missing API key.
HttpAnswer VaultryService::GetSecretMetadata(const std::string& type_name, const std::string& id) {
  return Read([&](const State& state) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    const Secret* secret = FindSecret(state, *type, id);
    if (!secret) return SecretNotFound(*type, id);
    return JSONAnswer(200, Envelope(kSecretCollection, 1, {SecretMetadataDocument(*secret)}));
  });
}

// Changes only the fields that are given; the secret value, the group and the versions stay as
// they are, so no version is appended.
HttpAnswer VaultryService::UpdateSecretMetadata(const std::string& type_name, const std::string& id,
                                                const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    Secret* secret = FindSecret(state, *type, id);
    if (!secret) return SecretNotFound(*type, id);
    change.secrets.insert(id);
    Result<Json> resource = SingleResource(request.body, kSecretCollection);
    if (!resource.ok()) return resource.error();
    const int64_t now = clock_();
    // All edits go into a copy, as checks and assignments alternate below; an error halfway drops
    // the copy and leaves the stored secret whole.
    Secret updated = *secret;
    // A missing or null name leaves the name as it is (the client writes null when the
    // user gave none); a given one must not be blank.
    auto name = OptionalText(*resource, "name", kMaxNameLength);
    if (!name.ok()) return name.error();
    if (*name) {
      Result<std::string> checked = RequiredText(*resource, "name", kMaxNameLength);
      if (!checked.ok()) return checked.error();
      updated.name = *checked;
    }
    auto description = OptionalText(*resource, "description", kMaxDescriptionLength);
    if (!description.ok()) return description.error();
    if (*description) updated.description = *description;
    Result<std::vector<std::string>> labels = ReadLabels(*resource, updated.labels);
    if (!labels.ok()) return labels.error();
    updated.labels = *labels;
    auto expiration = ReadExpiration(*resource, updated.type, now);
    if (!expiration.ok()) return expiration.error();
    // An absent date keeps the old one, so this update can set or move an expiration date but not
    // remove it.
    if (*expiration) updated.expiration_date = *expiration;
    Result<std::optional<Json>> ttl = ReadTTL(*resource);
    if (!ttl.ok()) return ttl.error();
    // The type matters only when a ttl is given, so the other types pass as long as they leave the
    // field out.
    if (*ttl) {
      if (updated.type != SecretType::kIamCredentials) {
        return ApiFailure(400, "Only iam_credentials secrets have a 'ttl'.");
      }
      updated.ttl = **ttl;
    }
    // Checks the copy with its new name; the entry of the old name carries the same ID and so does
    // not stand in the way.
    if (Error taken = CheckSecretNameFree(state, updated); !taken.ok()) return taken;
    updated.last_update_date = now;
    // ReplaceSecret gets the whole copy because the name may have changed, and the index by name
    // has to follow it.
    ReplaceSecret(state, updated);
    return JSONAnswer(200, Envelope(kSecretCollection, 1, {SecretMetadataDocument(*secret)}));
  });
}

HttpAnswer VaultryService::GetPolicy(const std::string& type_name, const std::string& id,
                                     const ApiRequest& request) {
  return Read([&](const State& state) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    if (Error bad = CheckPolicyParameter(request); !bad.ok()) return bad;
    const Secret* secret = FindSecret(state, *type, id);
    if (!secret) return SecretNotFound(*type, id);
    std::vector<OrderedJson> policies;
    // A secret without a policy is answered with 200, an empty list and a total of 0; 404 is kept
    // for a missing secret.
    if (secret->policy) policies.push_back(PolicyDocument(*secret, *secret->policy));
    const auto total = static_cast<int64_t>(policies.size());  // before the move
    return JSONAnswer(200, Envelope(kPolicyCollection, total, std::move(policies)));
  });
}

// Creates the policy or changes the one there is; a secret has at most one. Everything is checked
// before the secret is touched, and the next rotation is planned anew from now, even if the same
// interval is sent again.
HttpAnswer VaultryService::PutPolicy(const std::string& type_name, const std::string& id,
                                     const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    Result<SecretType> type = ParseSecretType(type_name);
    if (!type.ok()) return type.error();
    if (Error bad = CheckPolicyParameter(request); !bad.ok()) return bad;
    Secret* secret = FindSecret(state, *type, id);
    if (!secret) return SecretNotFound(*type, id);
    change.secrets.insert(id);
    if (secret->type != SecretType::kUsernamePassword) {
      return ApiFailure(400, "Rotation policies apply to username_password secrets only.");
    }
    Result<Json> resource = SingleResource(request.body, kPolicyCollection);
    if (!resource.ok()) return resource.error();
    Result<std::string> policy_type = RequiredText(*resource, "type", kMaxNameLength);
    if (!policy_type.ok()) return policy_type.error();
    // The same constant names the collection in the envelope and the type each policy in it must
    // carry.
    if (*policy_type != kPolicyCollection) {
      return ApiFailure(400, std::string("The field 'type' must be '") + kPolicyCollection + "'.");
    }
    const Json* rotation = resource->contains("rotation") ? &resource->at("rotation") : nullptr;
    if (!rotation || !rotation->is_object()) {
      return ApiFailure(400, "The field 'rotation' is required and must be an object.");
    }
    Result<std::string> unit = RequiredText(*rotation, "unit", 16);
    if (!unit.ok()) return unit.error();
    // Allows up to 730 days or 24 months, about two years either way. 0 marks an unknown unit,
    // which the next line refuses.
    const int64_t max_interval = *unit == "day" ? 730 : *unit == "month" ? 24 : 0;
    if (max_interval == 0) return ApiFailure(400, "The field 'unit' must be day or month.");
    const Json* interval = rotation->contains("interval") ? &rotation->at("interval") : nullptr;
    // The order of the tests matters: the value is read as an integer only once it is known to be
    // one. 30 passes, while "30" as a text and 1.5 are refused.
    if (!interval || !interval->is_number_integer() || interval->get<int64_t>() < 1 ||
        interval->get<int64_t>() > max_interval) {
      return ApiFailure(400, "The field 'interval' must be an integer from 1 to " +
                                 std::to_string(max_interval) + " for the unit " + *unit + ".");
    }
    const int64_t now = clock_();
    // Starts from the existing policy, so that its ID, creation date and creator survive a change;
    // only a new policy gets them set below.
    RotationPolicy policy = secret->policy.value_or(RotationPolicy{});
    if (!secret->policy) {
      policy.id = NewUUID();
      policy.creation_date = now;
      policy.created_by = request.caller.subject;
    }
    policy.interval = interval->get<int64_t>();
    policy.unit = *unit;
    policy.last_update_date = now;
    policy.updated_by = request.caller.subject;
    secret->policy = policy;
    // Must follow the assignment of interval and unit, from which the date is computed; leaving it
    // out would keep the date of the former policy.
    secret->next_rotation_date = NextRotation(policy, now);
    secret->last_update_date = now;
    return JSONAnswer(200, Envelope(kPolicyCollection, 1, {PolicyDocument(*secret, policy)}));
  });
}

}  // namespace vaultry::emulator
