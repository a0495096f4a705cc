// Secret groups and the iam_credentials engine configuration.
#include "emulator/documents.h"
#include "emulator/fields.h"
#include "emulator/random.h"
#include "emulator/service.h"

namespace vaultry::emulator {
namespace {

// The group with that ID, or nullptr; const-ness follows the state's.
template <typename StateT>
auto FindGroup(StateT& state, const std::string& id) -> decltype(&state.groups.front()) {
  // The pointer leads into state.groups, so use it only inside the Read or Apply callback that
  // looked it up, while the lock is held, and look it up again after groups were added or erased.
  for (auto& g : state.groups) {
    if (g.id == id) return &g;
  }
  return nullptr;
}

// Used for an ID taken from the path, hence 404; a secret that names an unknown group in its body
// gets 400 in CreateSecret instead.
Error GroupNotFound(const std::string& id) {
  return ApiFailure(404, "The secret group '" + id + "' does not exist.");
}

// Names are compared exactly, so "Prod" and "prod" can exist side by side. `self` is the group
// being renamed, which may keep its own name; creation passes "", which matches no generated ID,
// so every holder of the name counts as a conflict.
Error CheckGroupNameFree(const State& state, const std::string& name, const std::string& self) {
  for (const auto& g : state.groups) {
    if (g.name == name && g.id != self) {
      return ApiFailure(409, "A secret group named '" + name + "' already exists.");
    }
  }
  return Error();
}

HttpAnswer GroupAnswer(int status, const SecretGroup& group) {
  return JSONAnswer(status, Envelope(kGroupCollection, 1, {GroupDocument(group)}));
}

// Tells two refusals apart: an unknown type gets the error of ParseSecretType, while a known type
// other than iam_credentials gets 400 because it has nothing to configure.
Error CheckEngineType(const std::string& type) {
  if (type == SecretTypeName(SecretType::kIamCredentials)) return Error();
  Result<SecretType> parsed = ParseSecretType(type);
  if (!parsed.ok()) return parsed.error();
  return ApiFailure(400, "The secret type '" + type + "' has no engine configuration.");
}

}  // namespace

// The group is built as a local value and reaches the state only after every field and the name's
// uniqueness were checked, so a refused request leaves the list as it was. The ID is put into the
// StateChange as well; without it the new group would be in memory but not written to the data
// file.
HttpAnswer VaultryService::CreateSecretGroup(const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    Result<Json> resource = SingleResource(request.body, kGroupCollection);
    if (!resource.ok()) return resource.error();
    Result<std::string> name = RequiredText(*resource, "name", kMaxNameLength);
    if (!name.ok()) return name.error();
    auto description = OptionalText(*resource, "description", kMaxDescriptionLength);
    if (!description.ok()) return description.error();
    if (Error taken = CheckGroupNameFree(state, *name, ""); !taken.ok()) return taken;
    SecretGroup group;
    group.id = NewUUID();
    group.name = *name;
    group.description = *description;
    group.creation_date = group.last_update_date = clock_();
    change.groups.insert(group.id);
    state.groups.push_back(group);
    return GroupAnswer(201, group);
  });
}

// Returns all groups in stored order; unlike the secret lists, this one takes no limit or offset.
HttpAnswer VaultryService::ListSecretGroups() {
  return Read([](const State& state) -> Result<HttpAnswer> {
    std::vector<OrderedJson> resources;
    for (const auto& g : state.groups) resources.push_back(GroupDocument(g));
    const auto total = static_cast<int64_t>(resources.size());  // before the move
    return JSONAnswer(200, Envelope(kGroupCollection, total, std::move(resources)));
  });
}

HttpAnswer VaultryService::GetSecretGroup(const std::string& id) {
  return Read([&](const State& state) -> Result<HttpAnswer> {
    const SecretGroup* group = FindGroup(state, id);
    if (!group) return GroupNotFound(id);
    return GroupAnswer(200, *group);
  });
}

// A partial update: a field left out keeps its value, and a request with neither field is refused.
// Both fields are read before the first assignment, and nothing after the assignment of the name
// can fail, so an error leaves the group unchanged.
HttpAnswer VaultryService::UpdateSecretGroupMetadata(const std::string& id,
                                                     const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    SecretGroup* group = FindGroup(state, id);
    if (!group) return GroupNotFound(id);
    change.groups.insert(id);
    Result<Json> resource = SingleResource(request.body, kGroupCollection);
    if (!resource.ok()) return resource.error();
    auto name = OptionalText(*resource, "name", kMaxNameLength);
    if (!name.ok()) return name.error();
    auto description = OptionalText(*resource, "description", kMaxDescriptionLength);
    if (!description.ok()) return description.error();
    if (!*name && !*description) {
      return ApiFailure(400, "Nothing to update: give a name or a description.");
    }
    if (*name) {
      // OptionalText serves to tell whether a name was given; RequiredText then applies the
      // stricter rule for names, the same as at creation.
      if (Result<std::string> checked = RequiredText(*resource, "name", kMaxNameLength);
          !checked.ok()) {
        return checked.error();
      }
      if (Error taken = CheckGroupNameFree(state, **name, id); !taken.ok()) return taken;
      group->name = **name;
    }
    if (*description) group->description = **description;
    group->last_update_date = clock_();
    return GroupAnswer(200, *group);
  });
}

// Only an empty group can be deleted, since its secrets refer to it by ID and would otherwise
// point to a group that is gone. The count goes over all secrets of every type and appears in the
// message: with two left, the answer is 412 and says 2.
HttpAnswer VaultryService::DeleteSecretGroup(const std::string& id) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    if (!FindGroup(state, id)) return GroupNotFound(id);
    change.groups.insert(id);
    size_t held = 0;
    for (const auto& s : state.secrets) held += s.secret_group_id == id;
    if (held > 0) {
      return ApiFailure(412, "The secret group '" + id + "' still holds " + std::to_string(held) +
                                 " secret(s); delete or move them first.");
    }
    std::erase_if(state.groups, [&](const SecretGroup& g) { return g.id == id; });
    return NoContentAnswer();
  });
}

// Replaces the whole configuration, whether or not one was set before. Secrets already stored are
// not touched; CreateSecret merely requires that a configuration exists before it accepts an
// iam_credentials secret.
HttpAnswer VaultryService::PutConfig(const std::string& type, const ApiRequest& request) {
  return Apply([&](State& state, StateChange& change) -> Result<HttpAnswer> {
    if (Error wrong = CheckEngineType(type); !wrong.ok()) return wrong;
    Result<Json> body = BodyObject(request.body);
    if (!body.ok()) return body.error();
    if (!request.body) return ApiFailure(400, "The request body is missing.");
    Result<std::string> api_key = RequiredText(*body, "api_key", 1024);
    if (!api_key.ok()) return api_key.error();
    // The engine is no group or secret with an ID, so it has a flag of its own in the StateChange;
    // without it the new key would not be saved.
    change.engine = true;
    state.iam_engine = EngineConfig{*api_key};
    return NoContentAnswer();
  });
}

// The type is checked first, so a type without an engine gets 400 and the 404 is left for an
// engine that could be configured but is not.
HttpAnswer VaultryService::GetConfig(const std::string& type) {
  return Read([&](const State& state) -> Result<HttpAnswer> {
    if (Error wrong = CheckEngineType(type); !wrong.ok()) return wrong;
    if (!state.iam_engine) {
      return ApiFailure(404, "The iam_credentials engine is not configured.");
    }
    return JSONAnswer(200,
                      Envelope(kConfigCollection, 1, {EngineConfigDocument(*state.iam_engine)}));
  });
}

}  // namespace vaultry::emulator
