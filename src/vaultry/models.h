// The JSON documents of the Vaultry service, version 1: what the operations send as
// request bodies, what they decode from answers, and what the command layer decodes
// from the user's JSON options.
//
// Every scalar field is optional: absent is not the same as empty or zero. Writing a
// model (`WriteJSON` to any sink; `ToJSON` for the generic value, `TreeForm` for a
// compact tree) gives its fields in declaration order; a field documented as "omit" is
// left out when absent (a list also when empty), every other field is written as null
// when absent. Any-typed fields (`SecretData`, `TTL`) keep the JSON value they were
// decoded from.
//
// Decoders have the shape `Error UnmarshalX(const core::RawObject& m, std::shared_ptr<X>&)`
// expected by core::UnmarshalModel; the first failing key ends decoding, and the result
// is set only when every key succeeded. Decoders of the "one-of" families always build
// the family's merged record (SecretResource, SecretActionOneOf, EngineConfigOneOf).
//
// Constructors `NewX` take the required fields and return the model together with the
// validation error of the new model under the name "required parameters".
//
// Models are plain data: share them between threads only for reading.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_events.h"
#include "base/json_tree.h"
#include "base/json_writer.h"
#include "core/datetime.h"
#include "core/unmarshal_v2.h"
#include "core/validation.h"

namespace vaultry::vaultryv1 {

using core::DateTime;
using core::FieldValidator;
using core::RawObject;

// A new model and the validation error of its required fields (empty when valid).
template <typename M>
struct ModelAndError {
  std::shared_ptr<M> model;
  Error error;
};

// Collection type texts the command layer sends.
inline constexpr const char* kSecretCollectionType = "application/vnd.zelvor.vaultry.secret+json";
inline constexpr const char* kSecretGroupCollectionType =
    "application/vnd.zelvor.vaultry.secret.group+json";
inline constexpr const char* kSecretPolicyCollectionType =
    "application/vnd.zelvor.vaultry.secret.policy+json";

// ---------------------------------------------------------------------------------
// Envelope metadata.

struct CollectionMetadata {
  static constexpr const char* kModelName = "vaultryv1.CollectionMetadata";
  std::optional<std::string> CollectionType;  // "collection_type", required
  std::optional<int64_t> CollectionTotal;     // "collection_total", required

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<CollectionMetadata> NewCollectionMetadata(std::string collection_type,
                                                        int64_t collection_total);
Error UnmarshalCollectionMetadata(const RawObject& m, std::shared_ptr<CollectionMetadata>& result);

// ---------------------------------------------------------------------------------
// Secrets.

// One version of a secret; every field omit.
struct SecretVersion {
  static constexpr const char* kModelName = "vaultryv1.SecretVersion";
  std::optional<std::string> ID;         // "id"
  std::optional<DateTime> CreationDate;  // "creation_date"
  std::optional<std::string> CreatedBy;  // "created_by"
  std::optional<bool> AutoRotated;       // "auto_rotated"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalSecretVersion(const RawObject& m, std::shared_ptr<SecretVersion>& result);

// The family of secret resources.
class SecretResourceIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretResourceIntf";
  virtual ~SecretResourceIntf() = default;
  // Writes the model's JSON form to `out`.
  virtual void WriteJSON(JsonEventSink& out) const = 0;
  OrderedJson ToJSON() const;
  virtual void ValidateFields(FieldValidator& v) const = 0;
};

// The fields every secret resource has, in their order (1 to 14).
struct SecretResourceCommon {
  std::optional<std::string> Type;                     // "type"
  std::optional<std::string> ID;                       // "id"
  std::optional<std::string> Name;                     // "name"
  std::optional<std::string> Description;              // "description"
  std::optional<std::string> SecretGroupID;            // "secret_group_id"
  std::optional<std::vector<std::string>> Labels;      // "labels"
  std::optional<int64_t> State;                        // "state"
  std::optional<std::string> StateDescription;         // "state_description"
  std::optional<std::string> SecretType;               // "secret_type"
  std::optional<std::string> CRN;                      // "crn"
  std::optional<DateTime> CreationDate;                // "creation_date"
  std::optional<std::string> CreatedBy;                // "created_by"
  std::optional<DateTime> LastUpdateDate;              // "last_update_date"
  std::optional<std::vector<SecretVersion>> Versions;  // "versions"
};

// The merged record: every field of every kind of secret, all omit, none required.
class SecretResource : public SecretResourceIntf, public SecretResourceCommon {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretResource";
  std::optional<DateTime> ExpirationDate;                // "expiration_date"
  std::optional<std::string> Payload;                    // "payload"
  std::optional<Json> SecretData;                        // "secret_data"
  std::optional<std::string> Username;                   // "username"
  std::optional<std::string> Password;                   // "password"
  std::optional<DateTime> NextRotationDate;              // "next_rotation_date"
  std::optional<Json> TTL;                               // "ttl"
  std::optional<std::vector<std::string>> AccessGroups;  // "access_groups"
  std::optional<std::string> APIKey;                     // "api_key"
  std::optional<std::string> ServiceID;                  // "service_id"
  std::optional<bool> ReuseAPIKey;                       // "reuse_api_key"

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator&) const override {}
};
Error UnmarshalSecretResource(const RawObject& m, std::shared_ptr<SecretResource>& result);
// Whether `node` is already the JSON form of the merged record decoded from it, so that
// it can be shown for that record as it stands. Never true where decoding it would fail;
// false in some cases where the form would be the same.
bool IsWrittenSecretResource(const JsonNode& node);

// An arbitrary secret; "name" required and written even when absent, the rest omit.
class SecretResourceArbitrarySecretResource : public SecretResourceIntf,
                                              public SecretResourceCommon {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretResourceArbitrarySecretResource";
  std::optional<DateTime> ExpirationDate;  // "expiration_date"
  std::optional<std::string> Payload;      // "payload"
  std::optional<Json> SecretData;          // "secret_data"

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<SecretResourceArbitrarySecretResource> NewSecretResourceArbitrarySecretResource(
    std::string name);

// A username and password secret.
class SecretResourceUsernamePasswordSecretResource : public SecretResourceIntf,
                                                     public SecretResourceCommon {
 public:
  static constexpr const char* kModelName =
      "vaultryv1.SecretResourceUsernamePasswordSecretResource";
  std::optional<std::string> Username;       // "username"
  std::optional<std::string> Password;       // "password"
  std::optional<Json> SecretData;            // "secret_data"
  std::optional<DateTime> ExpirationDate;    // "expiration_date"
  std::optional<DateTime> NextRotationDate;  // "next_rotation_date"

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<SecretResourceUsernamePasswordSecretResource>
NewSecretResourceUsernamePasswordSecretResource(std::string name);

// An IAM credentials secret.
class SecretResourceIamSecretResource : public SecretResourceIntf, public SecretResourceCommon {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretResourceIamSecretResource";
  std::optional<Json> TTL;                               // "ttl"
  std::optional<std::vector<std::string>> AccessGroups;  // "access_groups"
  std::optional<std::string> APIKey;                     // "api_key"
  std::optional<std::string> ServiceID;                  // "service_id"
  std::optional<bool> ReuseAPIKey;                       // "reuse_api_key"

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<SecretResourceIamSecretResource> NewSecretResourceIamSecretResource(std::string name);

using SecretResourceList = std::vector<std::shared_ptr<SecretResourceIntf>>;

// Metadata of one secret; "name" required and written even when absent, the rest omit.
struct SecretMetadata {
  static constexpr const char* kModelName = "vaultryv1.SecretMetadata";
  std::optional<std::string> ID;                   // "id"
  std::optional<std::vector<std::string>> Labels;  // "labels"
  std::optional<std::string> Name;                 // "name", required
  std::optional<std::string> Description;          // "description"
  std::optional<std::string> SecretGroupID;        // "secret_group_id"
  std::optional<int64_t> State;                    // "state"
  std::optional<std::string> StateDescription;     // "state_description"
  std::optional<std::string> SecretType;           // "secret_type"
  std::optional<DateTime> ExpirationDate;          // "expiration_date"
  std::optional<Json> TTL;                         // "ttl"
  std::optional<bool> ReuseAPIKey;                 // "reuse_api_key"
  std::optional<std::string> CRN;                  // "crn"
  std::optional<DateTime> CreationDate;            // "creation_date"
  std::optional<std::string> CreatedBy;            // "created_by"
  std::optional<DateTime> LastUpdateDate;          // "last_update_date"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<SecretMetadata> NewSecretMetadata(std::string name);
Error UnmarshalSecretMetadata(const RawObject& m, std::shared_ptr<SecretMetadata>& result);

// ---------------------------------------------------------------------------------
// Secret groups.

// A secret group. Keys other than the six known ones are kept in the extra properties
// and written back; the JSON form has its keys in ascending order and leaves absent
// known fields out.
class SecretGroupResource {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretGroupResource";
  std::optional<std::string> ID;           // "id"
  std::optional<std::string> Name;         // "name"
  std::optional<std::string> Description;  // "description"
  std::optional<DateTime> CreationDate;    // "creation_date"
  std::optional<DateTime> LastUpdateDate;  // "last_update_date"
  std::optional<std::string> Type;         // "type"

  // Stores an extra property, creating the map on first use.
  void SetProperty(const std::string& key, Json value);
  // The extra property, or nullopt when there is none under `key`.
  std::optional<Json> GetProperty(const std::string& key) const;
  // All extra properties; absent until the first one is set.
  const std::optional<std::map<std::string, Json>>& GetProperties() const {
    return additionalProperties;
  }

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;

  std::optional<std::map<std::string, Json>> additionalProperties;
};
// Every member of `m` other than the six known keys becomes an extra property.
Error UnmarshalSecretGroupResource(const RawObject& m,
                                   std::shared_ptr<SecretGroupResource>& result);

// The updatable fields of a secret group; both omit.
struct SecretGroupMetadataUpdatable {
  static constexpr const char* kModelName = "vaultryv1.SecretGroupMetadataUpdatable";
  std::optional<std::string> Name;         // "name"
  std::optional<std::string> Description;  // "description"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalSecretGroupMetadataUpdatable(const RawObject& m,
                                            std::shared_ptr<SecretGroupMetadataUpdatable>& result);

// ---------------------------------------------------------------------------------
// Policies.

struct SecretPolicyRotationRotation {
  static constexpr const char* kModelName = "vaultryv1.SecretPolicyRotationRotation";
  std::optional<int64_t> Interval;  // "interval", required
  std::optional<std::string> Unit;  // "unit", required

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<SecretPolicyRotationRotation> NewSecretPolicyRotationRotation(int64_t interval,
                                                                            std::string unit);
Error UnmarshalSecretPolicyRotationRotation(const RawObject& m,
                                            std::shared_ptr<SecretPolicyRotationRotation>& result);

struct SecretPolicyRotation {
  static constexpr const char* kModelName = "vaultryv1.SecretPolicyRotation";
  std::optional<std::string> Type;                         // "type", required
  std::shared_ptr<SecretPolicyRotationRotation> Rotation;  // "rotation", required

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<SecretPolicyRotation> NewSecretPolicyRotation(
    std::string type, std::shared_ptr<SecretPolicyRotationRotation> rotation);
Error UnmarshalSecretPolicyRotation(const RawObject& m,
                                    std::shared_ptr<SecretPolicyRotation>& result);

struct GetSecretPoliciesOneOfResourcesItem {
  static constexpr const char* kModelName = "vaultryv1.GetSecretPoliciesOneOfResourcesItem";
  std::optional<std::string> ID;                           // "id", required
  std::optional<std::string> CRN;                          // "crn"
  std::optional<DateTime> CreationDate;                    // "creation_date"
  std::optional<std::string> CreatedBy;                    // "created_by"
  std::optional<DateTime> LastUpdateDate;                  // "last_update_date"
  std::optional<std::string> UpdatedBy;                    // "updated_by"
  std::optional<std::string> Type;                         // "type", required
  std::shared_ptr<SecretPolicyRotationRotation> Rotation;  // "rotation", required

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalGetSecretPoliciesOneOfResourcesItem(
    const RawObject& m, std::shared_ptr<GetSecretPoliciesOneOfResourcesItem>& result);

class GetSecretPoliciesOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.GetSecretPoliciesOneOfIntf";
  virtual ~GetSecretPoliciesOneOfIntf() = default;
  // Writes the model's JSON form to `out`.
  virtual void WriteJSON(JsonEventSink& out) const = 0;
  OrderedJson ToJSON() const;
};

// The policies of a secret; both fields omit.
class GetSecretPoliciesOneOf : public GetSecretPoliciesOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.GetSecretPoliciesOneOf";
  std::shared_ptr<CollectionMetadata> Metadata;                               // "metadata"
  std::optional<std::vector<GetSecretPoliciesOneOfResourcesItem>> Resources;  // "resources"

  void WriteJSON(JsonEventSink& out) const override;
};
Error UnmarshalGetSecretPoliciesOneOf(const RawObject& m,
                                      std::shared_ptr<GetSecretPoliciesOneOf>& result);

// ---------------------------------------------------------------------------------
// Secret actions (the body of UpdateSecret).

class SecretActionOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretActionOneOfIntf";
  virtual ~SecretActionOneOfIntf() = default;
  // Writes the model's JSON form to `out`.
  virtual void WriteJSON(JsonEventSink& out) const = 0;
  OrderedJson ToJSON() const;
  virtual void ValidateFields(FieldValidator& v) const = 0;
};

// The merged record; every field omit.
class SecretActionOneOf : public SecretActionOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretActionOneOf";
  std::optional<std::string> Payload;    // "payload"
  std::optional<std::string> Password;   // "password"
  std::optional<std::string> ServiceID;  // "service_id"

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator&) const override {}
};
Error UnmarshalSecretActionOneOf(const RawObject& m, std::shared_ptr<SecretActionOneOf>& result);

class SecretActionOneOfRotateArbitrarySecretBody : public SecretActionOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.SecretActionOneOfRotateArbitrarySecretBody";
  std::optional<std::string> Payload;  // "payload", required

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<SecretActionOneOfRotateArbitrarySecretBody>
NewSecretActionOneOfRotateArbitrarySecretBody(std::string payload);

class SecretActionOneOfRotateUsernamePasswordSecretBody : public SecretActionOneOfIntf {
 public:
  static constexpr const char* kModelName =
      "vaultryv1.SecretActionOneOfRotateUsernamePasswordSecretBody";
  std::optional<std::string> Password;  // "password", required

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<SecretActionOneOfRotateUsernamePasswordSecretBody>
NewSecretActionOneOfRotateUsernamePasswordSecretBody(std::string password);

class SecretActionOneOfDeleteCredentialsForIamSecret : public SecretActionOneOfIntf {
 public:
  static constexpr const char* kModelName =
      "vaultryv1.SecretActionOneOfDeleteCredentialsForIamSecret";
  std::optional<std::string> ServiceID;  // "service_id", required

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<SecretActionOneOfDeleteCredentialsForIamSecret>
NewSecretActionOneOfDeleteCredentialsForIamSecret(std::string service_id);

// ---------------------------------------------------------------------------------
// Engine configuration (the body of PutConfig) and its answer item.

class EngineConfigOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.EngineConfigOneOfIntf";
  virtual ~EngineConfigOneOfIntf() = default;
  // Writes the model's JSON form to `out`.
  virtual void WriteJSON(JsonEventSink& out) const = 0;
  OrderedJson ToJSON() const;
  virtual void ValidateFields(FieldValidator& v) const = 0;
};

// The merged record; both fields omit.
class EngineConfigOneOf : public EngineConfigOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.EngineConfigOneOf";
  std::optional<std::string> APIKey;      // "api_key"
  std::optional<std::string> APIKeyHash;  // "api_key_hash"

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator&) const override {}
};
Error UnmarshalEngineConfigOneOf(const RawObject& m, std::shared_ptr<EngineConfigOneOf>& result);

class EngineConfigOneOfIamSecretEngineRootConfig : public EngineConfigOneOfIntf {
 public:
  static constexpr const char* kModelName = "vaultryv1.EngineConfigOneOfIamSecretEngineRootConfig";
  std::optional<std::string> APIKey;      // "api_key", required
  std::optional<std::string> APIKeyHash;  // "api_key_hash", omit

  void WriteJSON(JsonEventSink& out) const override;
  void ValidateFields(FieldValidator& v) const override;
};
ModelAndError<EngineConfigOneOfIamSecretEngineRootConfig>
NewEngineConfigOneOfIamSecretEngineRootConfig(std::string api_key);

struct IamSecretEngineRootConfig {
  static constexpr const char* kModelName = "vaultryv1.IamSecretEngineRootConfig";
  std::optional<std::string> APIKey;      // "api_key", required
  std::optional<std::string> APIKeyHash;  // "api_key_hash", omit

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalIamSecretEngineRootConfig(const RawObject& m,
                                         std::shared_ptr<IamSecretEngineRootConfig>& result);

// ---------------------------------------------------------------------------------
// Collections: every answer and request body uses one.

// The answer of CreateSecret; both fields required.
struct CreateSecret {
  static constexpr const char* kModelName = "vaultryv1.CreateSecret";
  std::shared_ptr<CollectionMetadata> Metadata;  // "metadata"
  std::optional<SecretResourceList> Resources;   // "resources"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<CreateSecret> NewCreateSecret(std::shared_ptr<CollectionMetadata> metadata,
                                            SecretResourceList resources);
Error UnmarshalCreateSecret(const RawObject& m, std::shared_ptr<CreateSecret>& result);

// The answer of GetSecret and UpdateSecret; both fields required.
struct GetSecret {
  static constexpr const char* kModelName = "vaultryv1.GetSecret";
  std::shared_ptr<CollectionMetadata> Metadata;  // "metadata"
  std::optional<SecretResourceList> Resources;   // "resources"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalGetSecret(const RawObject& m, std::shared_ptr<GetSecret>& result);

// The answer of ListSecrets and ListAllSecrets; "resources" omit.
struct ListSecrets {
  static constexpr const char* kModelName = "vaultryv1.ListSecrets";
  std::shared_ptr<CollectionMetadata> Metadata;  // "metadata", required
  std::optional<SecretResourceList> Resources;   // "resources", omit

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalListSecrets(const RawObject& m, std::shared_ptr<ListSecrets>& result);

// The answer of GetConfig; both fields required.
struct GetConfig {
  static constexpr const char* kModelName = "vaultryv1.GetConfig";
  std::shared_ptr<CollectionMetadata> Metadata;                     // "metadata"
  std::optional<std::vector<IamSecretEngineRootConfig>> Resources;  // "resources"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
};
Error UnmarshalGetConfig(const RawObject& m, std::shared_ptr<GetConfig>& result);

// Secret groups; both fields required.
struct SecretGroupDef {
  static constexpr const char* kModelName = "vaultryv1.SecretGroupDef";
  std::shared_ptr<CollectionMetadata> Metadata;               // "metadata"
  std::optional<std::vector<SecretGroupResource>> Resources;  // "resources"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<SecretGroupDef> NewSecretGroupDef(std::shared_ptr<CollectionMetadata> metadata,
                                                std::vector<SecretGroupResource> resources);
Error UnmarshalSecretGroupDef(const RawObject& m, std::shared_ptr<SecretGroupDef>& result);

// Secret metadata; both fields required.
struct SecretMetadataRequest {
  static constexpr const char* kModelName = "vaultryv1.SecretMetadataRequest";
  std::shared_ptr<CollectionMetadata> Metadata;          // "metadata"
  std::optional<std::vector<SecretMetadata>> Resources;  // "resources"

  void WriteJSON(JsonEventSink& out) const;
  OrderedJson ToJSON() const;
  void ValidateFields(FieldValidator& v) const;
};
ModelAndError<SecretMetadataRequest> NewSecretMetadataRequest(
    std::shared_ptr<CollectionMetadata> metadata, std::vector<SecretMetadata> resources);
Error UnmarshalSecretMetadataRequest(const RawObject& m,
                                     std::shared_ptr<SecretMetadataRequest>& result);

// The JSON form of an answer of collection type C, made while decoding it: the tree
// TreeForm gives for the model that the collection's Unmarshal function decodes from
// `answer` (the parsed answer; null for a JSON null), with the same failures. Its
// resources are decoded one at a time, and each whose form equals its node in the
// answer is that node: the form then holds on to the answer and shares its nodes and
// texts, so a long listing's answer is neither copied nor held twice. Defined for the six
// collections above.
template <typename C>
Result<JsonTree> DecodeCollectionForm(const std::shared_ptr<const JsonTree>& answer);

// The JSON form of `model` as a compact tree, its objects sorted by key: what
// ToJsonTree(model.ToJSON()) gives, without building the generic value first.
template <typename M>
JsonTree TreeForm(const M& model) {
  JsonTreeSink out;
  model.WriteJSON(out);
  return out.Finish();
}

}  // namespace vaultry::vaultryv1
