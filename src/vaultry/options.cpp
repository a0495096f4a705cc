/*
 * Builds and checks the parameter objects of the vault operations, one options type for each
 * operation. A New function takes the values an operation requires and returns a shared object;
 * the setters replace single values and return the object for chaining; ValidateFields reports
 * required values that are missing. Construction and setters check nothing, so an object may be
 * incomplete until ValidateFields is run on it. Each ValidateFields covers exactly the arguments
 * of its New function, and values reachable only through a setter are optional. A new required
 * value therefore belongs in both places.
 */
#include "vaultry/options.h"

#include <utility>

namespace vaultry::vaultryv1 {

// Arguments are taken by value and moved into the object, so a caller can give up a string or
// pointer without a copy, or pass a named one and keep it. A null configuration is accepted here
// and left for ValidateFields to judge.
std::shared_ptr<PutConfigOptions> NewPutConfigOptions(
    std::string secret_type, std::shared_ptr<EngineConfigOneOfIntf> engine_config_one_of) {
  auto options = std::make_shared<PutConfigOptions>();
  options->SecretType = std::move(secret_type);
  options->EngineConfigOneOf = std::move(engine_config_one_of);
  return options;
}
// Returns the same object, so calls can be chained. The reference does not own it: with
// NewPutConfigOptions(...)->SetSecretType(...), the shared pointer must be kept elsewhere if the
// object is to outlive the statement.
PutConfigOptions& PutConfigOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
// Only the pointer is stored. If the caller keeps its own, both refer to one configuration, and
// later changes to it are seen through these options too.
PutConfigOptions& PutConfigOptions::SetEngineConfigOneOf(
    std::shared_ptr<EngineConfigOneOfIntf> value) {
  EngineConfigOneOf = std::move(value);
  return *this;
}
// Returns nothing: whatever is found goes to the validator passed in, and there is no early exit,
// so a missing type does not hide a missing configuration. The quoted names identify the fields to
// the validator and must be changed together with the members.
void PutConfigOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredModel("EngineConfigOneOf", EngineConfigOneOf);
}

std::shared_ptr<GetConfigOptions> NewGetConfigOptions(std::string secret_type) {
  auto options = std::make_shared<GetConfigOptions>();
  options->SecretType = std::move(secret_type);
  return options;
}
GetConfigOptions& GetConfigOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
void GetConfigOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
}

// The type and the ID are neighbouring strings, so swapping them compiles without complaint. The
// order is type first, then ID, as in the other New functions that take both.
std::shared_ptr<PutPolicyOptions> NewPutPolicyOptions(std::string secret_type, std::string id,
                                                      std::shared_ptr<CollectionMetadata> metadata,
                                                      std::vector<SecretPolicyRotation> resources) {
  auto options = std::make_shared<PutPolicyOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  options->Metadata = std::move(metadata);
  options->Resources = std::move(resources);
  return options;
}
PutPolicyOptions& PutPolicyOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
PutPolicyOptions& PutPolicyOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
PutPolicyOptions& PutPolicyOptions::SetMetadata(std::shared_ptr<CollectionMetadata> value) {
  Metadata = std::move(value);
  return *this;
}
// Replaces the whole list instead of appending to it, so a caller with several rotations must pass
// them in one vector.
PutPolicyOptions& PutPolicyOptions::SetResources(std::vector<SecretPolicyRotation> value) {
  Resources = std::move(value);
  return *this;
}
// The policy is not an argument of the New function and is not validated, so it keeps its default
// unless this is called.
PutPolicyOptions& PutPolicyOptions::SetPolicy(std::string value) {
  Policy = std::move(value);
  return *this;
}
// The check used depends on the kind of value: RequiredNotEmpty for the strings, RequiredModel for
// the shared model and Required for the list. Policy is left out because it is optional.
void PutPolicyOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
  v.RequiredModel("Metadata", Metadata);
  v.Required("Resources", Resources);
}

// Policy is not set here; leaving it alone is valid, and SetPolicy supplies it when wanted.
std::shared_ptr<GetPolicyOptions> NewGetPolicyOptions(std::string secret_type, std::string id) {
  auto options = std::make_shared<GetPolicyOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  return options;
}
GetPolicyOptions& GetPolicyOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
GetPolicyOptions& GetPolicyOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
GetPolicyOptions& GetPolicyOptions::SetPolicy(std::string value) {
  Policy = std::move(value);
  return *this;
}
void GetPolicyOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
}

// The resources are held by value, so a caller that passes a named vector keeps an independent
// copy, whereas the metadata stays shared with whoever else holds the pointer.
std::shared_ptr<CreateSecretGroupOptions> NewCreateSecretGroupOptions(
    std::shared_ptr<CollectionMetadata> metadata, std::vector<SecretGroupResource> resources) {
  auto options = std::make_shared<CreateSecretGroupOptions>();
  options->Metadata = std::move(metadata);
  options->Resources = std::move(resources);
  return options;
}
CreateSecretGroupOptions& CreateSecretGroupOptions::SetMetadata(
    std::shared_ptr<CollectionMetadata> value) {
  Metadata = std::move(value);
  return *this;
}
CreateSecretGroupOptions& CreateSecretGroupOptions::SetResources(
    std::vector<SecretGroupResource> value) {
  Resources = std::move(value);
  return *this;
}
// No ID or type is checked because this operation takes neither: its input is the metadata and the
// list of groups.
void CreateSecretGroupOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredModel("Metadata", Metadata);
  v.Required("Resources", Resources);
}

std::shared_ptr<ListSecretGroupsOptions> NewListSecretGroupsOptions() {
  auto options = std::make_shared<ListSecretGroupsOptions>();
  return options;
}
// There is nothing required to check. The parameter is unnamed because it is not used, while the
// signature stays the same as in the other options.
void ListSecretGroupsOptions::ValidateFields(FieldValidator&) const {}

std::shared_ptr<GetSecretGroupOptions> NewGetSecretGroupOptions(std::string id) {
  auto options = std::make_shared<GetSecretGroupOptions>();
  options->ID = std::move(id);
  return options;
}
GetSecretGroupOptions& GetSecretGroupOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
void GetSecretGroupOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("ID", ID);
}

// The ID comes first and names the one group concerned; the metadata and resources after it carry
// the new content.
std::shared_ptr<UpdateSecretGroupMetadataOptions> NewUpdateSecretGroupMetadataOptions(
    std::string id, std::shared_ptr<CollectionMetadata> metadata,
    std::vector<SecretGroupMetadataUpdatable> resources) {
  auto options = std::make_shared<UpdateSecretGroupMetadataOptions>();
  options->ID = std::move(id);
  options->Metadata = std::move(metadata);
  options->Resources = std::move(resources);
  return options;
}
UpdateSecretGroupMetadataOptions& UpdateSecretGroupMetadataOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
UpdateSecretGroupMetadataOptions& UpdateSecretGroupMetadataOptions::SetMetadata(
    std::shared_ptr<CollectionMetadata> value) {
  Metadata = std::move(value);
  return *this;
}
// The element type differs from the one used when creating groups: it is
// SecretGroupMetadataUpdatable, so a list built for creation can't be passed here.
UpdateSecretGroupMetadataOptions& UpdateSecretGroupMetadataOptions::SetResources(
    std::vector<SecretGroupMetadataUpdatable> value) {
  Resources = std::move(value);
  return *this;
}
// All three values are needed, and a setter can undo what the New function supplied, for example
// with SetID(""), so the check belongs after the last setter call.
void UpdateSecretGroupMetadataOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("ID", ID);
  v.RequiredModel("Metadata", Metadata);
  v.Required("Resources", Resources);
}

std::shared_ptr<DeleteSecretGroupOptions> NewDeleteSecretGroupOptions(std::string id) {
  auto options = std::make_shared<DeleteSecretGroupOptions>();
  options->ID = std::move(id);
  return options;
}
DeleteSecretGroupOptions& DeleteSecretGroupOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
void DeleteSecretGroupOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("ID", ID);
}

// Takes a type but no ID, unlike the options for reading, updating or deleting a secret.
std::shared_ptr<CreateSecretOptions> NewCreateSecretOptions(
    std::string secret_type, std::shared_ptr<CollectionMetadata> metadata,
    SecretResourceList resources) {
  auto options = std::make_shared<CreateSecretOptions>();
  options->SecretType = std::move(secret_type);
  options->Metadata = std::move(metadata);
  options->Resources = std::move(resources);
  return options;
}
CreateSecretOptions& CreateSecretOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
CreateSecretOptions& CreateSecretOptions::SetMetadata(std::shared_ptr<CollectionMetadata> value) {
  Metadata = std::move(value);
  return *this;
}
CreateSecretOptions& CreateSecretOptions::SetResources(SecretResourceList value) {
  Resources = std::move(value);
  return *this;
}
void CreateSecretOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredModel("Metadata", Metadata);
  v.Required("Resources", Resources);
}

// Limit and Offset are not arguments here, so they keep their defaults until the setters are
// called.
std::shared_ptr<ListSecretsOptions> NewListSecretsOptions(std::string secret_type) {
  auto options = std::make_shared<ListSecretsOptions>();
  options->SecretType = std::move(secret_type);
  return options;
}
ListSecretsOptions& ListSecretsOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
// The move is a plain copy for an integer. The value is stored as given and ValidateFields does
// not look at it, so its range is up to the caller.
ListSecretsOptions& ListSecretsOptions::SetLimit(int64_t value) {
  Limit = std::move(value);
  return *this;
}
ListSecretsOptions& ListSecretsOptions::SetOffset(int64_t value) {
  Offset = std::move(value);
  return *this;
}
// Only the type is required. Limit and Offset may both be left unset without an error being
// reported.
void ListSecretsOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
}

// Needs no type, which is what sets it apart from ListSecretsOptions; each of its values is an
// optional one with its own setter.
std::shared_ptr<ListAllSecretsOptions> NewListAllSecretsOptions() {
  auto options = std::make_shared<ListAllSecretsOptions>();
  return options;
}
ListAllSecretsOptions& ListAllSecretsOptions::SetLimit(int64_t value) {
  Limit = std::move(value);
  return *this;
}
ListAllSecretsOptions& ListAllSecretsOptions::SetOffset(int64_t value) {
  Offset = std::move(value);
  return *this;
}
ListAllSecretsOptions& ListAllSecretsOptions::SetSearch(std::string value) {
  Search = std::move(value);
  return *this;
}
ListAllSecretsOptions& ListAllSecretsOptions::SetSortBy(std::string value) {
  SortBy = std::move(value);
  return *this;
}
// Each call replaces the earlier groups: SetGroups({"a"}) followed by SetGroups({"b"}) leaves only
// b.
ListAllSecretsOptions& ListAllSecretsOptions::SetGroups(std::vector<std::string> value) {
  Groups = std::move(value);
  return *this;
}
// With every value optional, an object on which no setter was called already passes.
void ListAllSecretsOptions::ValidateFields(FieldValidator&) const {}

std::shared_ptr<GetSecretOptions> NewGetSecretOptions(std::string secret_type, std::string id) {
  auto options = std::make_shared<GetSecretOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  return options;
}
GetSecretOptions& GetSecretOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
GetSecretOptions& GetSecretOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
// The ID alone is not enough to name a secret here; the type has to be given along with it.
void GetSecretOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
}

// Three strings stand side by side, in the order type, ID, action, and the compiler can't notice a
// mix-up. The body comes last as an interface pointer, so different kinds of action fit the same
// parameter.
std::shared_ptr<UpdateSecretOptions> NewUpdateSecretOptions(
    std::string secret_type, std::string id, std::string action,
    std::shared_ptr<SecretActionOneOfIntf> secret_action_one_of) {
  auto options = std::make_shared<UpdateSecretOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  options->Action = std::move(action);
  options->SecretActionOneOf = std::move(secret_action_one_of);
  return options;
}
UpdateSecretOptions& UpdateSecretOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
UpdateSecretOptions& UpdateSecretOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
UpdateSecretOptions& UpdateSecretOptions::SetAction(std::string value) {
  Action = std::move(value);
  return *this;
}
// Action and body are set independently, and nothing here compares them. A caller that changes one
// must see to it that the other still fits.
UpdateSecretOptions& UpdateSecretOptions::SetSecretActionOneOf(
    std::shared_ptr<SecretActionOneOfIntf> value) {
  SecretActionOneOf = std::move(value);
  return *this;
}
void UpdateSecretOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
  // Action is the one string in these options that goes through Required; the types and IDs use
  // RequiredNotEmpty. Keep that difference in mind when copying these lines for a new field.
  v.Required("Action", Action);
  v.RequiredModel("SecretActionOneOf", SecretActionOneOf);
}

std::shared_ptr<DeleteSecretOptions> NewDeleteSecretOptions(std::string secret_type,
                                                            std::string id) {
  auto options = std::make_shared<DeleteSecretOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  return options;
}
DeleteSecretOptions& DeleteSecretOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
DeleteSecretOptions& DeleteSecretOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
// The checks are those of GetSecretOptions, but the types are separate, so options meant for
// reading can't be passed by mistake where a deletion is expected.
void DeleteSecretOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
}

// Takes the same type and ID as the options for reading the secret itself; only the options type
// tells the two operations apart.
std::shared_ptr<GetSecretMetadataOptions> NewGetSecretMetadataOptions(std::string secret_type,
                                                                      std::string id) {
  auto options = std::make_shared<GetSecretMetadataOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  return options;
}
GetSecretMetadataOptions& GetSecretMetadataOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
GetSecretMetadataOptions& GetSecretMetadataOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
void GetSecretMetadataOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
}

// Combines what names the secret, its type and ID, with what is to be written, the metadata and
// the list. The metadata argument describes the collection, while the new values for the secret
// are in resources.
std::shared_ptr<UpdateSecretMetadataOptions> NewUpdateSecretMetadataOptions(
    std::string secret_type, std::string id, std::shared_ptr<CollectionMetadata> metadata,
    std::vector<SecretMetadata> resources) {
  auto options = std::make_shared<UpdateSecretMetadataOptions>();
  options->SecretType = std::move(secret_type);
  options->ID = std::move(id);
  options->Metadata = std::move(metadata);
  options->Resources = std::move(resources);
  return options;
}
UpdateSecretMetadataOptions& UpdateSecretMetadataOptions::SetSecretType(std::string value) {
  SecretType = std::move(value);
  return *this;
}
UpdateSecretMetadataOptions& UpdateSecretMetadataOptions::SetID(std::string value) {
  ID = std::move(value);
  return *this;
}
UpdateSecretMetadataOptions& UpdateSecretMetadataOptions::SetMetadata(
    std::shared_ptr<CollectionMetadata> value) {
  Metadata = std::move(value);
  return *this;
}
// Replaces the list set by the New function, so entries from there that are still wanted must be
// part of the new vector.
UpdateSecretMetadataOptions& UpdateSecretMetadataOptions::SetResources(
    std::vector<SecretMetadata> value) {
  Resources = std::move(value);
  return *this;
}
// Four values are checked with no early exit, so one run covers them all instead of stopping at
// the first that is missing.
void UpdateSecretMetadataOptions::ValidateFields(FieldValidator& v) const {
  v.RequiredNotEmpty("SecretType", SecretType);
  v.RequiredNotEmpty("ID", ID);
  v.RequiredModel("Metadata", Metadata);
  v.Required("Resources", Resources);
}
}  // namespace vaultry::vaultryv1
