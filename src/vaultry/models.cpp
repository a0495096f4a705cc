#include "vaultry/models.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vaultry::vaultryv1 {

using core::UnmarshalModel;
using core::UnmarshalPrimitive;

namespace {

// A scalar as the same scalar of the other JSON type.
OrderedJson ScalarToOrdered(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::boolean:
      return value.get<bool>();
    case Json::value_t::number_integer:
      return value.get<int64_t>();
    case Json::value_t::number_unsigned:
      return value.get<uint64_t>();
    case Json::value_t::number_float:
      return value.get<double>();
    default:
      return nullptr;
  }
}

}  // namespace

// Iterative, so that a deeply nested value from an answer cannot exhaust the stack.
OrderedJson ToOrderedJson(const Json& value) {
  OrderedJson root;
  std::vector<std::pair<const Json*, OrderedJson*>> pending = {{&value, &root}};
  while (!pending.empty()) {
    auto [from, to] = pending.back();
    pending.pop_back();
    if (from->is_object()) {
      *to = OrderedJson::object();
      // The source's keys are unique and sorted, so members are appended as they come.
      // All are in place before any pointer to one is taken: appending may move them.
      auto& members = to->get_ref<OrderedJson::object_t&>();
      members.reserve(from->size());
      for (const auto& [key, item] : from->items()) members.emplace_back(key, nullptr);
      size_t i = 0;
      for (const auto& [key, item] : from->items()) {
        pending.emplace_back(&item, &(members.begin() + i++)->second);
      }
    } else if (from->is_array()) {
      *to = OrderedJson::array();
      to->get_ref<OrderedJson::array_t&>().resize(from->size());
      for (size_t i = 0; i < from->size(); ++i) pending.emplace_back(&(*from)[i], &(*to)[i]);
    } else {
      *to = ScalarToOrdered(*from);
    }
  }
  return root;
}

namespace {

// The JSON form of one field value.
OrderedJson ValueJSON(const std::string& v) { return v; }
OrderedJson ValueJSON(int64_t v) { return v; }
OrderedJson ValueJSON(bool v) { return v; }
OrderedJson ValueJSON(const DateTime& v) { return core::FormatDateTime(v); }
OrderedJson ValueJSON(const Json& v) { return ToOrderedJson(v); }
template <typename M>
OrderedJson ValueJSON(const M& model) requires requires {
  model.ToJSON();
}
{ return model.ToJSON(); }
template <typename M>
OrderedJson ValueJSON(const std::shared_ptr<M>& model) {
  return model ? ValueJSON(*model) : OrderedJson(nullptr);
}
template <typename E>
OrderedJson ValueJSON(const std::vector<E>& list) {
  OrderedJson out = OrderedJson::array();
  for (const E& item : list) out.push_back(ValueJSON(item));
  return out;
}

template <typename T>
bool Present(const std::optional<T>& v) {
  return v.has_value();
}
template <typename T>
bool Present(const std::shared_ptr<T>& v) {
  return v != nullptr;
}
template <typename T>
const T& Get(const std::optional<T>& v) {
  return *v;
}
template <typename T>
const std::shared_ptr<T>& Get(const std::shared_ptr<T>& v) {
  return v;
}

template <typename T>
bool IsEmptyList(const T&) {
  return false;
}
template <typename E>
bool IsEmptyList(const std::vector<E>& v) {
  return v.empty();
}

// Builds a model's JSON object field by field, in the order of the calls.
class ModelWriter {
 public:
  // Left out when absent (a list also when empty).
  template <typename F>
  ModelWriter& Omit(const char* key, const F& field) {
    if (Present(field) && !IsEmptyList(Get(field))) out_[key] = ValueJSON(Get(field));
    return *this;
  }
  // Written as null when absent.
  template <typename F>
  ModelWriter& Always(const char* key, const F& field) {
    out_[key] = Present(field) ? ValueJSON(Get(field)) : OrderedJson(nullptr);
    return *this;
  }
  OrderedJson Done() { return std::move(out_); }

 private:
  OrderedJson out_ = OrderedJson::object();
};

void WriteCommon(ModelWriter& w, const SecretResourceCommon& r, bool name_always) {
  w.Omit("type", r.Type).Omit("id", r.ID);
  if (name_always) {
    w.Always("name", r.Name);
  } else {
    w.Omit("name", r.Name);
  }
  w.Omit("description", r.Description)
      .Omit("secret_group_id", r.SecretGroupID)
      .Omit("labels", r.Labels)
      .Omit("state", r.State)
      .Omit("state_description", r.StateDescription)
      .Omit("secret_type", r.SecretType)
      .Omit("crn", r.CRN)
      .Omit("creation_date", r.CreationDate)
      .Omit("created_by", r.CreatedBy)
      .Omit("last_update_date", r.LastUpdateDate)
      .Omit("versions", r.Versions);
}

// Runs the decoding steps in order and stops at the first failure.
class Decoding {
 public:
  explicit Decoding(const RawObject& m) : m_(m) {}
  template <typename F>
  Decoding& Primitive(const char* key, F& field) {
    if (err_.ok()) err_ = UnmarshalPrimitive(m_, key, field);
    return *this;
  }
  template <typename F, typename D>
  Decoding& Model(const char* key, F& field, core::ModelDecoder<D> decoder) {
    if (err_.ok()) err_ = UnmarshalModel(m_, key, field, decoder);
    return *this;
  }
  // Stores `model` into `result` when every step succeeded.
  template <typename M>
  Error Finish(std::shared_ptr<M> model, std::shared_ptr<M>& result) {
    if (!err_.ok()) return err_;
    result = std::move(model);
    return Error();
  }

 private:
  const RawObject& m_;
  Error err_;
};

void DecodeCommon(Decoding& d, SecretResourceCommon& r) {
  d.Primitive("type", r.Type)
      .Primitive("id", r.ID)
      .Primitive("name", r.Name)
      .Primitive("description", r.Description)
      .Primitive("secret_group_id", r.SecretGroupID)
      .Primitive("labels", r.Labels)
      .Primitive("state", r.State)
      .Primitive("state_description", r.StateDescription)
      .Primitive("secret_type", r.SecretType)
      .Primitive("crn", r.CRN)
      .Primitive("creation_date", r.CreationDate)
      .Primitive("created_by", r.CreatedBy)
      .Primitive("last_update_date", r.LastUpdateDate)
      .Model("versions", r.Versions, UnmarshalSecretVersion);
}

template <typename M>
ModelAndError<M> Validated(std::shared_ptr<M> model) {
  Error err = core::ValidateStruct(*model, "required parameters");
  return {std::move(model), std::move(err)};
}

}  // namespace

// CollectionMetadata

OrderedJson CollectionMetadata::ToJSON() const {
  return ModelWriter()
      .Always("collection_type", CollectionType)
      .Always("collection_total", CollectionTotal)
      .Done();
}
void CollectionMetadata::ValidateFields(FieldValidator& v) const {
  v.Required("CollectionType", CollectionType);
  v.Required("CollectionTotal", CollectionTotal);
}
ModelAndError<CollectionMetadata> NewCollectionMetadata(std::string collection_type,
                                                        int64_t collection_total) {
  auto model = std::make_shared<CollectionMetadata>();
  model->CollectionType = std::move(collection_type);
  model->CollectionTotal = collection_total;
  return Validated(std::move(model));
}
Error UnmarshalCollectionMetadata(const RawObject& m, std::shared_ptr<CollectionMetadata>& result) {
  auto obj = std::make_shared<CollectionMetadata>();
  Decoding d(m);
  d.Primitive("collection_type", obj->CollectionType)
      .Primitive("collection_total", obj->CollectionTotal);
  return d.Finish(obj, result);
}

// SecretVersion

OrderedJson SecretVersion::ToJSON() const {
  return ModelWriter()
      .Omit("id", ID)
      .Omit("creation_date", CreationDate)
      .Omit("created_by", CreatedBy)
      .Omit("auto_rotated", AutoRotated)
      .Done();
}
Error UnmarshalSecretVersion(const RawObject& m, std::shared_ptr<SecretVersion>& result) {
  auto obj = std::make_shared<SecretVersion>();
  Decoding d(m);
  d.Primitive("id", obj->ID)
      .Primitive("creation_date", obj->CreationDate)
      .Primitive("created_by", obj->CreatedBy)
      .Primitive("auto_rotated", obj->AutoRotated);
  return d.Finish(obj, result);
}

// Secret resources

OrderedJson SecretResource::ToJSON() const {
  ModelWriter w;
  WriteCommon(w, *this, false);
  return w.Omit("expiration_date", ExpirationDate)
      .Omit("payload", Payload)
      .Omit("secret_data", SecretData)
      .Omit("username", Username)
      .Omit("password", Password)
      .Omit("next_rotation_date", NextRotationDate)
      .Omit("ttl", TTL)
      .Omit("access_groups", AccessGroups)
      .Omit("api_key", APIKey)
      .Omit("service_id", ServiceID)
      .Omit("reuse_api_key", ReuseAPIKey)
      .Done();
}
Error UnmarshalSecretResource(const RawObject& m, std::shared_ptr<SecretResource>& result) {
  auto obj = std::make_shared<SecretResource>();
  Decoding d(m);
  DecodeCommon(d, *obj);
  d.Primitive("expiration_date", obj->ExpirationDate)
      .Primitive("payload", obj->Payload)
      .Primitive("secret_data", obj->SecretData)
      .Primitive("username", obj->Username)
      .Primitive("password", obj->Password)
      .Primitive("next_rotation_date", obj->NextRotationDate)
      .Primitive("ttl", obj->TTL)
      .Primitive("access_groups", obj->AccessGroups)
      .Primitive("api_key", obj->APIKey)
      .Primitive("service_id", obj->ServiceID)
      .Primitive("reuse_api_key", obj->ReuseAPIKey);
  return d.Finish(obj, result);
}

OrderedJson SecretResourceArbitrarySecretResource::ToJSON() const {
  ModelWriter w;
  WriteCommon(w, *this, true);
  return w.Omit("expiration_date", ExpirationDate)
      .Omit("payload", Payload)
      .Omit("secret_data", SecretData)
      .Done();
}
void SecretResourceArbitrarySecretResource::ValidateFields(FieldValidator& v) const {
  v.Required("Name", Name);
}
ModelAndError<SecretResourceArbitrarySecretResource> NewSecretResourceArbitrarySecretResource(
    std::string name) {
  auto model = std::make_shared<SecretResourceArbitrarySecretResource>();
  model->Name = std::move(name);
  return Validated(std::move(model));
}

OrderedJson SecretResourceUsernamePasswordSecretResource::ToJSON() const {
  ModelWriter w;
  WriteCommon(w, *this, true);
  return w.Omit("username", Username)
      .Omit("password", Password)
      .Omit("secret_data", SecretData)
      .Omit("expiration_date", ExpirationDate)
      .Omit("next_rotation_date", NextRotationDate)
      .Done();
}
void SecretResourceUsernamePasswordSecretResource::ValidateFields(FieldValidator& v) const {
  v.Required("Name", Name);
}
ModelAndError<SecretResourceUsernamePasswordSecretResource>
NewSecretResourceUsernamePasswordSecretResource(std::string name) {
  auto model = std::make_shared<SecretResourceUsernamePasswordSecretResource>();
  model->Name = std::move(name);
  return Validated(std::move(model));
}

OrderedJson SecretResourceIamSecretResource::ToJSON() const {
  ModelWriter w;
  WriteCommon(w, *this, true);
  return w.Omit("ttl", TTL)
      .Omit("access_groups", AccessGroups)
      .Omit("api_key", APIKey)
      .Omit("service_id", ServiceID)
      .Omit("reuse_api_key", ReuseAPIKey)
      .Done();
}
void SecretResourceIamSecretResource::ValidateFields(FieldValidator& v) const {
  v.Required("Name", Name);
}
ModelAndError<SecretResourceIamSecretResource> NewSecretResourceIamSecretResource(
    std::string name) {
  auto model = std::make_shared<SecretResourceIamSecretResource>();
  model->Name = std::move(name);
  return Validated(std::move(model));
}

// SecretMetadata

OrderedJson SecretMetadata::ToJSON() const {
  return ModelWriter()
      .Omit("id", ID)
      .Omit("labels", Labels)
      .Always("name", Name)
      .Omit("description", Description)
      .Omit("secret_group_id", SecretGroupID)
      .Omit("state", State)
      .Omit("state_description", StateDescription)
      .Omit("secret_type", SecretType)
      .Omit("expiration_date", ExpirationDate)
      .Omit("ttl", TTL)
      .Omit("reuse_api_key", ReuseAPIKey)
      .Omit("crn", CRN)
      .Omit("creation_date", CreationDate)
      .Omit("created_by", CreatedBy)
      .Omit("last_update_date", LastUpdateDate)
      .Done();
}
void SecretMetadata::ValidateFields(FieldValidator& v) const { v.Required("Name", Name); }
ModelAndError<SecretMetadata> NewSecretMetadata(std::string name) {
  auto model = std::make_shared<SecretMetadata>();
  model->Name = std::move(name);
  return Validated(std::move(model));
}
Error UnmarshalSecretMetadata(const RawObject& m, std::shared_ptr<SecretMetadata>& result) {
  auto obj = std::make_shared<SecretMetadata>();
  Decoding d(m);
  d.Primitive("id", obj->ID)
      .Primitive("labels", obj->Labels)
      .Primitive("name", obj->Name)
      .Primitive("description", obj->Description)
      .Primitive("secret_group_id", obj->SecretGroupID)
      .Primitive("state", obj->State)
      .Primitive("state_description", obj->StateDescription)
      .Primitive("secret_type", obj->SecretType)
      .Primitive("expiration_date", obj->ExpirationDate)
      .Primitive("ttl", obj->TTL)
      .Primitive("reuse_api_key", obj->ReuseAPIKey)
      .Primitive("crn", obj->CRN)
      .Primitive("creation_date", obj->CreationDate)
      .Primitive("created_by", obj->CreatedBy)
      .Primitive("last_update_date", obj->LastUpdateDate);
  return d.Finish(obj, result);
}

// SecretGroupResource

void SecretGroupResource::SetProperty(const std::string& key, Json value) {
  if (!additionalProperties) additionalProperties.emplace();
  (*additionalProperties)[key] = std::move(value);
}

std::optional<Json> SecretGroupResource::GetProperty(const std::string& key) const {
  if (!additionalProperties) return std::nullopt;
  auto it = additionalProperties->find(key);
  if (it == additionalProperties->end()) return std::nullopt;
  return it->second;
}

OrderedJson SecretGroupResource::ToJSON() const {
  // Extra properties first, then the known fields over them; written in key order.
  std::map<std::string, OrderedJson> fields;
  if (additionalProperties) {
    for (const auto& [key, value] : *additionalProperties) fields[key] = ToOrderedJson(value);
  }
  auto put = [&fields](const char* key, const auto& field) {
    if (field) fields[key] = ValueJSON(*field);
  };
  put("id", ID);
  put("name", Name);
  put("description", Description);
  put("creation_date", CreationDate);
  put("last_update_date", LastUpdateDate);
  put("type", Type);
  OrderedJson out = OrderedJson::object();
  for (auto& [key, value] : fields) out[key] = std::move(value);
  return out;
}

Error UnmarshalSecretGroupResource(const RawObject& m,
                                   std::shared_ptr<SecretGroupResource>& result) {
  auto obj = std::make_shared<SecretGroupResource>();
  Decoding d(m);
  d.Primitive("id", obj->ID)
      .Primitive("name", obj->Name)
      .Primitive("description", obj->Description)
      .Primitive("creation_date", obj->CreationDate)
      .Primitive("last_update_date", obj->LastUpdateDate)
      .Primitive("type", obj->Type);
  // The members of the six known fields, in the order above.
  constexpr std::string_view kKnownKeys[] = {
      "id", "name", "description", "creation_date", "last_update_date", "type"};
  for (const JsonNode& member : m.children()) {
    if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), member.key()) ==
        std::end(kKnownKeys)) {
      obj->SetProperty(std::string(member.key()), ToJson(member));
    }
  }
  return d.Finish(obj, result);
}

// SecretGroupMetadataUpdatable

OrderedJson SecretGroupMetadataUpdatable::ToJSON() const {
  return ModelWriter().Omit("name", Name).Omit("description", Description).Done();
}
Error UnmarshalSecretGroupMetadataUpdatable(const RawObject& m,
                                            std::shared_ptr<SecretGroupMetadataUpdatable>& result) {
  auto obj = std::make_shared<SecretGroupMetadataUpdatable>();
  Decoding d(m);
  d.Primitive("name", obj->Name).Primitive("description", obj->Description);
  return d.Finish(obj, result);
}

// Policies

OrderedJson SecretPolicyRotationRotation::ToJSON() const {
  return ModelWriter().Always("interval", Interval).Always("unit", Unit).Done();
}
void SecretPolicyRotationRotation::ValidateFields(FieldValidator& v) const {
  v.Required("Interval", Interval);
  v.Required("Unit", Unit);
}
ModelAndError<SecretPolicyRotationRotation> NewSecretPolicyRotationRotation(int64_t interval,
                                                                            std::string unit) {
  auto model = std::make_shared<SecretPolicyRotationRotation>();
  model->Interval = interval;
  model->Unit = std::move(unit);
  return Validated(std::move(model));
}
Error UnmarshalSecretPolicyRotationRotation(const RawObject& m,
                                            std::shared_ptr<SecretPolicyRotationRotation>& result) {
  auto obj = std::make_shared<SecretPolicyRotationRotation>();
  Decoding d(m);
  d.Primitive("interval", obj->Interval).Primitive("unit", obj->Unit);
  return d.Finish(obj, result);
}

OrderedJson SecretPolicyRotation::ToJSON() const {
  return ModelWriter().Always("type", Type).Always("rotation", Rotation).Done();
}
void SecretPolicyRotation::ValidateFields(FieldValidator& v) const {
  v.Required("Type", Type);
  v.RequiredModel("Rotation", Rotation);
}
ModelAndError<SecretPolicyRotation> NewSecretPolicyRotation(
    std::string type, std::shared_ptr<SecretPolicyRotationRotation> rotation) {
  auto model = std::make_shared<SecretPolicyRotation>();
  model->Type = std::move(type);
  model->Rotation = std::move(rotation);
  return Validated(std::move(model));
}
Error UnmarshalSecretPolicyRotation(const RawObject& m,
                                    std::shared_ptr<SecretPolicyRotation>& result) {
  auto obj = std::make_shared<SecretPolicyRotation>();
  Decoding d(m);
  d.Primitive("type", obj->Type)
      .Model("rotation", obj->Rotation, UnmarshalSecretPolicyRotationRotation);
  return d.Finish(obj, result);
}

OrderedJson GetSecretPoliciesOneOfResourcesItem::ToJSON() const {
  return ModelWriter()
      .Always("id", ID)
      .Omit("crn", CRN)
      .Omit("creation_date", CreationDate)
      .Omit("created_by", CreatedBy)
      .Omit("last_update_date", LastUpdateDate)
      .Omit("updated_by", UpdatedBy)
      .Always("type", Type)
      .Always("rotation", Rotation)
      .Done();
}
Error UnmarshalGetSecretPoliciesOneOfResourcesItem(
    const RawObject& m, std::shared_ptr<GetSecretPoliciesOneOfResourcesItem>& result) {
  auto obj = std::make_shared<GetSecretPoliciesOneOfResourcesItem>();
  Decoding d(m);
  d.Primitive("id", obj->ID)
      .Primitive("crn", obj->CRN)
      .Primitive("creation_date", obj->CreationDate)
      .Primitive("created_by", obj->CreatedBy)
      .Primitive("last_update_date", obj->LastUpdateDate)
      .Primitive("updated_by", obj->UpdatedBy)
      .Primitive("type", obj->Type)
      .Model("rotation", obj->Rotation, UnmarshalSecretPolicyRotationRotation);
  return d.Finish(obj, result);
}

OrderedJson GetSecretPoliciesOneOf::ToJSON() const {
  return ModelWriter().Omit("metadata", Metadata).Omit("resources", Resources).Done();
}
Error UnmarshalGetSecretPoliciesOneOf(const RawObject& m,
                                      std::shared_ptr<GetSecretPoliciesOneOf>& result) {
  auto obj = std::make_shared<GetSecretPoliciesOneOf>();
  Decoding d(m);
  d.Model("metadata", obj->Metadata, UnmarshalCollectionMetadata)
      .Model("resources", obj->Resources, UnmarshalGetSecretPoliciesOneOfResourcesItem);
  return d.Finish(obj, result);
}

// Secret actions

OrderedJson SecretActionOneOf::ToJSON() const {
  return ModelWriter()
      .Omit("payload", Payload)
      .Omit("password", Password)
      .Omit("service_id", ServiceID)
      .Done();
}
Error UnmarshalSecretActionOneOf(const RawObject& m, std::shared_ptr<SecretActionOneOf>& result) {
  auto obj = std::make_shared<SecretActionOneOf>();
  Decoding d(m);
  d.Primitive("payload", obj->Payload)
      .Primitive("password", obj->Password)
      .Primitive("service_id", obj->ServiceID);
  return d.Finish(obj, result);
}

OrderedJson SecretActionOneOfRotateArbitrarySecretBody::ToJSON() const {
  return ModelWriter().Always("payload", Payload).Done();
}
void SecretActionOneOfRotateArbitrarySecretBody::ValidateFields(FieldValidator& v) const {
  v.Required("Payload", Payload);
}
ModelAndError<SecretActionOneOfRotateArbitrarySecretBody>
NewSecretActionOneOfRotateArbitrarySecretBody(std::string payload) {
  auto model = std::make_shared<SecretActionOneOfRotateArbitrarySecretBody>();
  model->Payload = std::move(payload);
  return Validated(std::move(model));
}

OrderedJson SecretActionOneOfRotateUsernamePasswordSecretBody::ToJSON() const {
  return ModelWriter().Always("password", Password).Done();
}
void SecretActionOneOfRotateUsernamePasswordSecretBody::ValidateFields(FieldValidator& v) const {
  v.Required("Password", Password);
}
ModelAndError<SecretActionOneOfRotateUsernamePasswordSecretBody>
NewSecretActionOneOfRotateUsernamePasswordSecretBody(std::string password) {
  auto model = std::make_shared<SecretActionOneOfRotateUsernamePasswordSecretBody>();
  model->Password = std::move(password);
  return Validated(std::move(model));
}

OrderedJson SecretActionOneOfDeleteCredentialsForIamSecret::ToJSON() const {
  return ModelWriter().Always("service_id", ServiceID).Done();
}
void SecretActionOneOfDeleteCredentialsForIamSecret::ValidateFields(FieldValidator& v) const {
  v.Required("ServiceID", ServiceID);
}
ModelAndError<SecretActionOneOfDeleteCredentialsForIamSecret>
NewSecretActionOneOfDeleteCredentialsForIamSecret(std::string service_id) {
  auto model = std::make_shared<SecretActionOneOfDeleteCredentialsForIamSecret>();
  model->ServiceID = std::move(service_id);
  return Validated(std::move(model));
}

// Engine configuration

OrderedJson EngineConfigOneOf::ToJSON() const {
  return ModelWriter().Omit("api_key", APIKey).Omit("api_key_hash", APIKeyHash).Done();
}
Error UnmarshalEngineConfigOneOf(const RawObject& m, std::shared_ptr<EngineConfigOneOf>& result) {
  auto obj = std::make_shared<EngineConfigOneOf>();
  Decoding d(m);
  d.Primitive("api_key", obj->APIKey).Primitive("api_key_hash", obj->APIKeyHash);
  return d.Finish(obj, result);
}

OrderedJson EngineConfigOneOfIamSecretEngineRootConfig::ToJSON() const {
  return ModelWriter().Always("api_key", APIKey).Omit("api_key_hash", APIKeyHash).Done();
}
void EngineConfigOneOfIamSecretEngineRootConfig::ValidateFields(FieldValidator& v) const {
  v.Required("APIKey", APIKey);
}
ModelAndError<EngineConfigOneOfIamSecretEngineRootConfig>
NewEngineConfigOneOfIamSecretEngineRootConfig(std::string api_key) {
  auto model = std::make_shared<EngineConfigOneOfIamSecretEngineRootConfig>();
  model->APIKey = std::move(api_key);
  return Validated(std::move(model));
}

OrderedJson IamSecretEngineRootConfig::ToJSON() const {
  return ModelWriter().Always("api_key", APIKey).Omit("api_key_hash", APIKeyHash).Done();
}
Error UnmarshalIamSecretEngineRootConfig(const RawObject& m,
                                         std::shared_ptr<IamSecretEngineRootConfig>& result) {
  auto obj = std::make_shared<IamSecretEngineRootConfig>();
  Decoding d(m);
  d.Primitive("api_key", obj->APIKey).Primitive("api_key_hash", obj->APIKeyHash);
  return d.Finish(obj, result);
}

// Collections

namespace {

// Metadata and resources, the two fields every collection has.
template <typename C>
OrderedJson WriteCollection(const C& c, bool resources_omit) {
  ModelWriter w;
  w.Always("metadata", c.Metadata);
  if (resources_omit) {
    w.Omit("resources", c.Resources);
  } else {
    w.Always("resources", c.Resources);
  }
  return w.Done();
}

template <typename C, typename D>
Error DecodeCollection(const RawObject& m, std::shared_ptr<C>& result,
                       core::ModelDecoder<D> resource_decoder) {
  auto obj = std::make_shared<C>();
  Decoding d(m);
  d.Model("metadata", obj->Metadata, UnmarshalCollectionMetadata)
      .Model("resources", obj->Resources, resource_decoder);
  return d.Finish(obj, result);
}

template <typename C>
void ValidateCollection(const C& c, FieldValidator& v) {
  v.RequiredModel("Metadata", c.Metadata);
  v.Required("Resources", c.Resources);
}

}  // namespace

OrderedJson CreateSecret::ToJSON() const { return WriteCollection(*this, false); }
void CreateSecret::ValidateFields(FieldValidator& v) const { ValidateCollection(*this, v); }
ModelAndError<CreateSecret> NewCreateSecret(std::shared_ptr<CollectionMetadata> metadata,
                                            SecretResourceList resources) {
  auto model = std::make_shared<CreateSecret>();
  model->Metadata = std::move(metadata);
  model->Resources = std::move(resources);
  return Validated(std::move(model));
}
Error UnmarshalCreateSecret(const RawObject& m, std::shared_ptr<CreateSecret>& result) {
  return DecodeCollection(m, result, UnmarshalSecretResource);
}

OrderedJson GetSecret::ToJSON() const { return WriteCollection(*this, false); }
Error UnmarshalGetSecret(const RawObject& m, std::shared_ptr<GetSecret>& result) {
  return DecodeCollection(m, result, UnmarshalSecretResource);
}

OrderedJson ListSecrets::ToJSON() const { return WriteCollection(*this, true); }
Error UnmarshalListSecrets(const RawObject& m, std::shared_ptr<ListSecrets>& result) {
  return DecodeCollection(m, result, UnmarshalSecretResource);
}

OrderedJson GetConfig::ToJSON() const { return WriteCollection(*this, false); }
Error UnmarshalGetConfig(const RawObject& m, std::shared_ptr<GetConfig>& result) {
  return DecodeCollection(m, result, UnmarshalIamSecretEngineRootConfig);
}

OrderedJson SecretGroupDef::ToJSON() const { return WriteCollection(*this, false); }
void SecretGroupDef::ValidateFields(FieldValidator& v) const { ValidateCollection(*this, v); }
ModelAndError<SecretGroupDef> NewSecretGroupDef(std::shared_ptr<CollectionMetadata> metadata,
                                                std::vector<SecretGroupResource> resources) {
  auto model = std::make_shared<SecretGroupDef>();
  model->Metadata = std::move(metadata);
  model->Resources = std::move(resources);
  return Validated(std::move(model));
}
Error UnmarshalSecretGroupDef(const RawObject& m, std::shared_ptr<SecretGroupDef>& result) {
  return DecodeCollection(m, result, UnmarshalSecretGroupResource);
}

OrderedJson SecretMetadataRequest::ToJSON() const { return WriteCollection(*this, false); }
void SecretMetadataRequest::ValidateFields(FieldValidator& v) const {
  ValidateCollection(*this, v);
}
ModelAndError<SecretMetadataRequest> NewSecretMetadataRequest(
    std::shared_ptr<CollectionMetadata> metadata, std::vector<SecretMetadata> resources) {
  auto model = std::make_shared<SecretMetadataRequest>();
  model->Metadata = std::move(metadata);
  model->Resources = std::move(resources);
  return Validated(std::move(model));
}
Error UnmarshalSecretMetadataRequest(const RawObject& m,
                                     std::shared_ptr<SecretMetadataRequest>& result) {
  return DecodeCollection(m, result, UnmarshalSecretMetadata);
}

}  // namespace vaultry::vaultryv1
