/*
 * Keeps the secrets of a State and its two lookups in step, and maps secret types to their names
 * and back. Adding, removing and replacing each update the list and both maps together, so a
 * caller that edits the list directly would leave stale positions or names.
 */
#include "emulator/state.h"

namespace vaultry::emulator {

std::string SecretTypeName(SecretType type) {
  switch (type) {
    case SecretType::kArbitrary:
      return "arbitrary";
    case SecretType::kUsernamePassword:
      return "username_password";
    case SecretType::kIamCredentials:
      return "iam_credentials";
  }
  return "";
}

std::optional<SecretType> SecretTypeFromName(std::string_view name) {
  for (SecretType t :
       {SecretType::kArbitrary, SecretType::kUsernamePassword, SecretType::kIamCredentials}) {
    if (SecretTypeName(t) == name) return t;
  }
  return std::nullopt;
}

std::string SecretNameKey(const Secret& secret) {
  // The separator keeps neighbouring parts apart: group "ab" with name "c" differs from group "a"
  // with name "bc".
  return SecretTypeName(secret.type) + '\n' + secret.secret_group_id + '\n' + secret.name;
}

const Secret* FindSecretByID(const State& state, const std::string& id) {
  auto it = state.secret_positions.find(id);
  return it == state.secret_positions.end() ? nullptr : &state.secrets[it->second];
}

Secret* FindSecretByID(State& state, const std::string& id) {
  auto it = state.secret_positions.find(id);
  return it == state.secret_positions.end() ? nullptr : &state.secrets[it->second];
}

void AddSecret(State& state, Secret secret) {
  // The size before the push is the new index. Both maps are filled first, as the move below
  // empties `secret`.
  state.secret_positions[secret.id] = state.secrets.size();
  state.secret_ids_by_name[SecretNameKey(secret)] = secret.id;
  state.secrets.push_back(std::move(secret));
}

void RemoveSecret(State& state, const std::string& id) {
  auto it = state.secret_positions.find(id);
  if (it == state.secret_positions.end()) return;
  const size_t position = it->second;
  state.secret_ids_by_name.erase(SecretNameKey(state.secrets[position]));
  state.secret_positions.erase(it);
  state.secrets.erase(state.secrets.begin() + static_cast<std::ptrdiff_t>(position));
  // Removing index 2 of 5 shifts 3 and 4 down to 2 and 3.
  for (size_t i = position; i < state.secrets.size(); ++i) {
    state.secret_positions[state.secrets[i].id] = i;
  }
}

void ReplaceSecret(State& state, const Secret& changed) {
  Secret* current = FindSecretByID(state, changed.id);
  if (!current) return;
  // The old key must go before the overwrite, while the old name is still known.
  state.secret_ids_by_name.erase(SecretNameKey(*current));
  state.secret_ids_by_name[SecretNameKey(changed)] = changed.id;
  *current = changed;
}

}  // namespace vaultry::emulator
