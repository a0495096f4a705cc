// The options records of the Vaultry operations, one per operation.
//
// Each record has a constructor `NewXOptions` taking the required fields in order and a
// setter `SetField` per field that stores the value and returns the record for
// chaining. Every field is optional in form; "required" fields fail validation when
// absent, and required texts also when empty. `Headers` are sent with the request.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/validation.h"
#include "vaultry/models.h"

namespace vaultry::vaultryv1 {

// The caller's headers, common to every options record.
template <typename Options>
struct OptionsHeaders {
  // An absent map and an empty one have the same effect in BuildRequest: no caller headers are
  // added.
  std::optional<std::map<std::string, std::string>> Headers;

  // Replaces the whole map, so a second call drops the names set by the first instead of merging
  // them. The cast is valid because each record passes itself as `Options`, and it gives back the
  // record's own type, so a chain can go on with that record's setters.
  Options& SetHeaders(std::map<std::string, std::string> headers) {
    Headers = std::move(headers);
    return static_cast<Options&>(*this);
  }
};

// SecretType fills the path segment and the engine configuration becomes the whole request body.
// The client dereferences both without a further test once the record has passed CheckOptions, so
// the validation rules must keep covering both.
struct PutConfigOptions : OptionsHeaders<PutConfigOptions> {
  static constexpr const char* kStructName = "PutConfigOptions";
  std::optional<std::string> SecretType;
  // Held through a pointer to the interface, so that different configuration types can be sent by
  // the same operation. Its ToJSON supplies the body, without the "metadata" and "resources"
  // wrapping used by the collection operations.
  std::shared_ptr<EngineConfigOneOfIntf> EngineConfigOneOf;

  PutConfigOptions& SetSecretType(std::string value);
  PutConfigOptions& SetEngineConfigOneOf(std::shared_ptr<EngineConfigOneOfIntf> value);
  void ValidateFields(FieldValidator& v) const;
};
// The return type has no room for an error, so a missing or empty value is reported when the
// record is passed to an operation, not here.
std::shared_ptr<PutConfigOptions> NewPutConfigOptions(
    std::string secret_type, std::shared_ptr<EngineConfigOneOfIntf> engine_config_one_of);

// Reads back what PutConfigOptions addresses: the same path with the same SecretType, but no body.
struct GetConfigOptions : OptionsHeaders<GetConfigOptions> {
  static constexpr const char* kStructName = "GetConfigOptions";
  std::optional<std::string> SecretType;

  GetConfigOptions& SetSecretType(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<GetConfigOptions> NewGetConfigOptions(std::string secret_type);

// The fields travel in three places: SecretType and ID in the path, Policy in the query, Metadata
// and Resources in the body.
struct PutPolicyOptions : OptionsHeaders<PutPolicyOptions> {
  static constexpr const char* kStructName = "PutPolicyOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;
  std::shared_ptr<CollectionMetadata> Metadata;
  // Absent and empty differ in the body: an absent list leaves out the "resources" key, while an
  // empty one is written as an empty array.
  std::optional<std::vector<SecretPolicyRotation>> Resources;
  // Not a constructor parameter, so it may stay unset. Presence alone decides whether the "policy"
  // query parameter is added; a text that is set but empty is still passed on.
  std::optional<std::string> Policy;

  PutPolicyOptions& SetSecretType(std::string value);
  PutPolicyOptions& SetID(std::string value);
  PutPolicyOptions& SetMetadata(std::shared_ptr<CollectionMetadata> value);
  PutPolicyOptions& SetResources(std::vector<SecretPolicyRotation> value);
  PutPolicyOptions& SetPolicy(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
// Leaves Policy unset; callers who need it chain SetPolicy on the returned record.
std::shared_ptr<PutPolicyOptions> NewPutPolicyOptions(std::string secret_type, std::string id,
                                                      std::shared_ptr<CollectionMetadata> metadata,
                                                      std::vector<SecretPolicyRotation> resources);

// Addresses the same path as PutPolicyOptions, without Metadata or Resources because the request
// has no body.
struct GetPolicyOptions : OptionsHeaders<GetPolicyOptions> {
  static constexpr const char* kStructName = "GetPolicyOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;
  std::optional<std::string> Policy;

  GetPolicyOptions& SetSecretType(std::string value);
  GetPolicyOptions& SetID(std::string value);
  GetPolicyOptions& SetPolicy(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<GetPolicyOptions> NewGetPolicyOptions(std::string secret_type, std::string id);

// Carries no ID, since the request goes to the group collection itself; both fields end up in the
// body.
struct CreateSecretGroupOptions : OptionsHeaders<CreateSecretGroupOptions> {
  static constexpr const char* kStructName = "CreateSecretGroupOptions";
  std::shared_ptr<CollectionMetadata> Metadata;
  std::optional<std::vector<SecretGroupResource>> Resources;

  CreateSecretGroupOptions& SetMetadata(std::shared_ptr<CollectionMetadata> value);
  CreateSecretGroupOptions& SetResources(std::vector<SecretGroupResource> value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<CreateSecretGroupOptions> NewCreateSecretGroupOptions(
    std::shared_ptr<CollectionMetadata> metadata, std::vector<SecretGroupResource> resources);

// Has no fields besides the headers, but a record must still be passed: CheckOptions rejects a
// null pointer before a request is built.
struct ListSecretGroupsOptions : OptionsHeaders<ListSecretGroupsOptions> {
  static constexpr const char* kStructName = "ListSecretGroupsOptions";

  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<ListSecretGroupsOptions> NewListSecretGroupsOptions();

// ID fills the `{id}` segment of the group's path and is dereferenced there, so it must be present
// by then.
struct GetSecretGroupOptions : OptionsHeaders<GetSecretGroupOptions> {
  static constexpr const char* kStructName = "GetSecretGroupOptions";
  std::optional<std::string> ID;

  GetSecretGroupOptions& SetID(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<GetSecretGroupOptions> NewGetSecretGroupOptions(std::string id);

// ID selects the group through the path and is not added to the body by CollectionBody, which
// reads only Metadata and Resources.
struct UpdateSecretGroupMetadataOptions : OptionsHeaders<UpdateSecretGroupMetadataOptions> {
  static constexpr const char* kStructName = "UpdateSecretGroupMetadataOptions";
  std::optional<std::string> ID;
  std::shared_ptr<CollectionMetadata> Metadata;
  // The element type differs from the one in CreateSecretGroupOptions, so a list built for
  // creating a group cannot simply be passed on here.
  std::optional<std::vector<SecretGroupMetadataUpdatable>> Resources;

  UpdateSecretGroupMetadataOptions& SetID(std::string value);
  UpdateSecretGroupMetadataOptions& SetMetadata(std::shared_ptr<CollectionMetadata> value);
  UpdateSecretGroupMetadataOptions& SetResources(std::vector<SecretGroupMetadataUpdatable> value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<UpdateSecretGroupMetadataOptions> NewUpdateSecretGroupMetadataOptions(
    std::string id, std::shared_ptr<CollectionMetadata> metadata,
    std::vector<SecretGroupMetadataUpdatable> resources);

// The operation returns the plain response and its error, with no model decoded from the answer.
struct DeleteSecretGroupOptions : OptionsHeaders<DeleteSecretGroupOptions> {
  static constexpr const char* kStructName = "DeleteSecretGroupOptions";
  std::optional<std::string> ID;

  DeleteSecretGroupOptions& SetID(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<DeleteSecretGroupOptions> NewDeleteSecretGroupOptions(std::string id);

// SecretType is part of the path, so one record creates secrets of a single type, whatever the
// number of entries in Resources.
struct CreateSecretOptions : OptionsHeaders<CreateSecretOptions> {
  static constexpr const char* kStructName = "CreateSecretOptions";
  std::optional<std::string> SecretType;
  std::shared_ptr<CollectionMetadata> Metadata;
  // CollectionBody accepts elements that offer ToJSON directly or through a pointer. A null
  // pointer element is written as JSON null and keeps its position in the list.
  std::optional<SecretResourceList> Resources;

  CreateSecretOptions& SetSecretType(std::string value);
  CreateSecretOptions& SetMetadata(std::shared_ptr<CollectionMetadata> value);
  CreateSecretOptions& SetResources(SecretResourceList value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<CreateSecretOptions> NewCreateSecretOptions(
    std::string secret_type, std::shared_ptr<CollectionMetadata> metadata,
    SecretResourceList resources);

// Lists the secrets of one type; ListAllSecretsOptions is the counterpart without a type in the
// path.
struct ListSecretsOptions : OptionsHeaders<ListSecretsOptions> {
  static constexpr const char* kStructName = "ListSecretsOptions";
  std::optional<std::string> SecretType;
  // Sent as decimal text whenever it is set, zero included: SetLimit(0) adds limit=0, while an
  // untouched field adds nothing. SetLimit(50) with SetOffset(100) adds limit=50 and then
  // offset=100.
  std::optional<int64_t> Limit;
  std::optional<int64_t> Offset;

  ListSecretsOptions& SetSecretType(std::string value);
  ListSecretsOptions& SetLimit(int64_t value);
  ListSecretsOptions& SetOffset(int64_t value);
  void ValidateFields(FieldValidator& v) const;
};
// Limit and Offset stay unset, so the request carries no paging parameters unless the caller sets
// them.
std::shared_ptr<ListSecretsOptions> NewListSecretsOptions(std::string secret_type);

// Each field becomes a query parameter when present. With no field set, the request is the bare
// path without a query.
struct ListAllSecretsOptions : OptionsHeaders<ListAllSecretsOptions> {
  static constexpr const char* kStructName = "ListAllSecretsOptions";
  std::optional<int64_t> Limit;
  std::optional<int64_t> Offset;
  std::optional<std::string> Search;
  std::optional<std::string> SortBy;
  // Joined with commas into a single "groups" parameter, in the order given: the entries "a" and
  // "b" are sent as "a,b". Duplicates are not removed.
  std::optional<std::vector<std::string>> Groups;

  ListAllSecretsOptions& SetLimit(int64_t value);
  ListAllSecretsOptions& SetOffset(int64_t value);
  ListAllSecretsOptions& SetSearch(std::string value);
  ListAllSecretsOptions& SetSortBy(std::string value);
  ListAllSecretsOptions& SetGroups(std::vector<std::string> value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<ListAllSecretsOptions> NewListAllSecretsOptions();

// SecretType and ID together form the path of one secret, so both must be present.
struct GetSecretOptions : OptionsHeaders<GetSecretOptions> {
  static constexpr const char* kStructName = "GetSecretOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;

  GetSecretOptions& SetSecretType(std::string value);
  GetSecretOptions& SetID(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<GetSecretOptions> NewGetSecretOptions(std::string secret_type, std::string id);

// Addresses the same path as GetSecretOptions; the method, the "action" query parameter and the
// body make it an update.
struct UpdateSecretOptions : OptionsHeaders<UpdateSecretOptions> {
  static constexpr const char* kStructName = "UpdateSecretOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;
  // Required, unlike the Policy field of the policy records: the client dereferences it without a
  // presence test and puts it in the query.
  std::optional<std::string> Action;
  // Becomes the whole body through its ToJSON. The pointer is shared with the caller, so changes
  // made to the object before the operation runs are sent too.
  std::shared_ptr<SecretActionOneOfIntf> SecretActionOneOf;

  UpdateSecretOptions& SetSecretType(std::string value);
  UpdateSecretOptions& SetID(std::string value);
  UpdateSecretOptions& SetAction(std::string value);
  UpdateSecretOptions& SetSecretActionOneOf(std::shared_ptr<SecretActionOneOfIntf> value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<UpdateSecretOptions> NewUpdateSecretOptions(
    std::string secret_type, std::string id, std::string action,
    std::shared_ptr<SecretActionOneOfIntf> secret_action_one_of);

// Has the same two path fields as GetSecretOptions, but is a type of its own, so a record made for
// reading cannot be passed to a delete by mistake.
struct DeleteSecretOptions : OptionsHeaders<DeleteSecretOptions> {
  static constexpr const char* kStructName = "DeleteSecretOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;

  DeleteSecretOptions& SetSecretType(std::string value);
  DeleteSecretOptions& SetID(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<DeleteSecretOptions> NewDeleteSecretOptions(std::string secret_type,
                                                            std::string id);

// Reads the "/metadata" path below the secret, where UpdateSecretMetadataOptions writes.
struct GetSecretMetadataOptions : OptionsHeaders<GetSecretMetadataOptions> {
  static constexpr const char* kStructName = "GetSecretMetadataOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;

  GetSecretMetadataOptions& SetSecretType(std::string value);
  GetSecretMetadataOptions& SetID(std::string value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<GetSecretMetadataOptions> NewGetSecretMetadataOptions(std::string secret_type,
                                                                      std::string id);

// SecretType and ID choose the secret in the path, while Metadata and Resources form the body.
// Metadata here describes the collection being sent; the secret's own metadata goes in Resources.
struct UpdateSecretMetadataOptions : OptionsHeaders<UpdateSecretMetadataOptions> {
  static constexpr const char* kStructName = "UpdateSecretMetadataOptions";
  std::optional<std::string> SecretType;
  std::optional<std::string> ID;
  std::shared_ptr<CollectionMetadata> Metadata;
  std::optional<std::vector<SecretMetadata>> Resources;

  UpdateSecretMetadataOptions& SetSecretType(std::string value);
  UpdateSecretMetadataOptions& SetID(std::string value);
  UpdateSecretMetadataOptions& SetMetadata(std::shared_ptr<CollectionMetadata> value);
  UpdateSecretMetadataOptions& SetResources(std::vector<SecretMetadata> value);
  void ValidateFields(FieldValidator& v) const;
};
std::shared_ptr<UpdateSecretMetadataOptions> NewUpdateSecretMetadataOptions(
    std::string secret_type, std::string id, std::shared_ptr<CollectionMetadata> metadata,
    std::vector<SecretMetadata> resources);

}  // namespace vaultry::vaultryv1
