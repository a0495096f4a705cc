/*
 * Turns the Vaultry models into JSON and back, checks them when they are built, and rebuilds a
 * service answer as a JSON tree. Writing goes through ModelWriter, which sends each field as an
 * event to a sink, and reading goes through Decoding, which fills a fresh model and hands it over
 * only if no step failed. Secret resources and secret versions list their fields once, in a Walk
 * function that the writer, the decoder and WrittenForm share; the other models list them
 * separately in WriteJSON and in their Unmarshal function, and the two lists must agree.
 * DecodeCollectionForm joins these parts: it decodes an answer's metadata, then takes each
 * resource's node over unchanged where it already equals the model's output, and decodes and
 * rewrites it where it does not.
 */
#include "vaultry/models.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/json_writer.h"

namespace vaultry::vaultryv1 {

using core::UnmarshalModel;
using core::UnmarshalPrimitive;

namespace {

// Writes one field value.
void WriteValue(JsonEventSink& out, const std::string& v) { out.String(v); }
void WriteValue(JsonEventSink& out, int64_t v) { out.Integer(v); }
void WriteValue(JsonEventSink& out, bool v) { out.Boolean(v); }
void WriteValue(JsonEventSink& out, const DateTime& v) {
  core::DateTimeText text;
  out.String(core::FormatDateTime(v, text));
}
// Replays the whole generic value as events, so a nested object or list in such a field reaches
// the sink with its structure intact.
void WriteValue(JsonEventSink& out, const Json& v) { WriteJsonEvents(v, out); }
// The constraint lets this overload take part only for types that have a WriteJSON method. Nested
// models thus write themselves into the same sink, and no intermediate JSON is built.
template <typename M>
void WriteValue(JsonEventSink& out, const M& model) requires requires {
  model.WriteJSON(out);
}
{ model.WriteJSON(out); }
// A null pointer becomes a JSON null here. Whether the key appears at all is decided earlier, by
// ModelWriter's Omit or Always.
template <typename M>
void WriteValue(JsonEventSink& out, const std::shared_ptr<M>& model) {
  if (model) {
    WriteValue(out, *model);
  } else {
    out.Null();
  }
}
// An empty list gives [] at this level; leaving one out is the business of ModelWriter::Omit and
// CollectionWriter::Begin. Elements go back through the overload set, so a list of models works as
// well as a list of strings.
template <typename E>
void WriteValue(JsonEventSink& out, const std::vector<E>& list) {
  out.BeginArray();
  for (const E& item : list) WriteValue(out, item);
  out.EndArray();
}

// Presence is about the optional, not its content: a field set to false, 0 or "" is present and
// gets written, and only an unset one counts as absent.
template <typename T>
bool Present(const std::optional<T>& v) {
  return v.has_value();
}
template <typename T>
bool Present(const std::shared_ptr<T>& v) {
  return v != nullptr;
}
// The field must be present, since dereferencing an empty optional is undefined. ModelWriter calls
// Present first in both places that use this.
template <typename T>
const T& Get(const std::optional<T>& v) {
  return *v;
}
// Returns the pointer itself and not the model, so that the value goes on to the shared_ptr
// overload of WriteValue.
template <typename T>
const std::shared_ptr<T>& Get(const std::shared_ptr<T>& v) {
  return v;
}

// The fallback for everything that is not a std::vector. An empty string, or a generic Json value
// holding an empty array, is therefore not an empty list and is still written.
template <typename T>
bool IsEmptyList(const T&) {
  return false;
}
template <typename E>
bool IsEmptyList(const std::vector<E>& v) {
  return v.empty();
}

// Writes a model's JSON object field by field, in the order of the calls; Done ends it.
class ModelWriter {
 public:
  // Opens the object at once, and there is no destructor to close it, so each use has to end with
  // Done or the sink is left inside an open object.
  explicit ModelWriter(JsonEventSink& out) : out_(out) { out_.BeginObject(); }

  // Left out when absent (a list also when empty).
  template <typename F>
  ModelWriter& Omit(std::string_view key, const F& field) {
    // Present must be tested before Get. For a list field, unset and [] both write nothing, so the
    // two can't be told apart in the output; a list holding one element is written in full.
    if (Present(field) && !IsEmptyList(Get(field))) Member(key, Get(field));
    return *this;
  }
  // Written as null when absent.
  template <typename F>
  ModelWriter& Always(std::string_view key, const F& field) {
    // Only presence counts here, so an empty list is written as [], while an unset field or null
    // pointer gives null.
    if (Present(field)) {
      Member(key, Get(field));
    } else {
      out_.Key(key);
      out_.Null();
    }
    return *this;
  }
  // Written as it is.
  template <typename T>
  ModelWriter& Member(std::string_view key, const T& value) {
    // The sink takes the key and then its value, so the two calls must stay together and in this
    // order. SecretGroupResource calls this directly for its extra properties.
    out_.Key(key);
    WriteValue(out_, value);
    return *this;
  }
  void Done() { out_.EndObject(); }

 private:
  JsonEventSink& out_;
};

// The generic value of a model's JSON form.
template <typename M>
OrderedJson OrderedForm(const M& model) {
  // The same WriteJSON serves every sink, so this generic form has the members and order that any
  // other output of the model has.
  OrderedJsonSink out;
  model.WriteJSON(out);
  return out.Finish();
}

// The fields every secret resource has, in their written order, for a walker: a
// ModelWriter writes them, a Decoding reads them, a WrittenForm lists them.
template <typename Walker, typename R>
void WalkCommon(Walker& w, R& r, bool name_always) {
  // R is const when a model is being written and mutable when it is being decoded, which lets one
  // list of fields serve both. The order of the calls is the order of the output, so moving a line
  // changes the JSON text.
  w.Omit("type", r.Type).Omit("id", r.ID);
  // The typed resources pass true, so a missing name shows up as null. The merged SecretResource
  // passes false, and a missing name leaves no member behind.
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

// The decoder of a model that lists of it are read with.
template <typename M>
struct DecoderOf;
// The primary template is declared but not defined, and Decoding::Omit relies on that to recognise
// lists of models. A walked list of another model needs its own specialization here, or it would
// be sent to UnmarshalPrimitive.
template <>
struct DecoderOf<SecretVersion> {
  static constexpr core::ModelDecoder<SecretVersion> kDecoder = UnmarshalSecretVersion;
};

// Runs the decoding steps in order and stops at the first failure.
class Decoding {
 public:
  // Keeps a reference to the raw object, not a copy, so the object has to outlive the decoding.
  // The Unmarshal functions use it as a local variable, within the lifetime of their argument.
  explicit Decoding(const RawObject& m) : m_(m) {}
  template <typename F>
  Decoding& Primitive(const char* key, F& field) {
    // Once a step has failed, the later ones in the chain do nothing, so the error returned is
    // that of the first failing field in call order.
    if (err_.ok()) Keep(UnmarshalPrimitive(m_, key, field));
    return *this;
  }
  template <typename F, typename D>
  Decoding& Model(const char* key, F& field, core::ModelDecoder<D> decoder) {
    if (err_.ok()) Keep(UnmarshalModel(m_, key, field, decoder));
    return *this;
  }
  // A walked field, read as it is written: a list of models with its model's decoder,
  // anything else as a primitive.
  template <typename F>
  Decoding& Omit(const char* key, F& field) {
    // For an optional list of SecretVersion the inner type is SecretVersion, whose DecoderOf
    // exists, so Model is used. For an optional string the inner type is char, and for an optional
    // integer there is none; both make the requires expression false and lead to Primitive.
    if constexpr (requires { DecoderOf<typename F::value_type::value_type>::kDecoder; }) {
      return Model(key, field, DecoderOf<typename F::value_type::value_type>::kDecoder);
    } else {
      return Primitive(key, field);
    }
  }
  template <typename F>
  Decoding& Always(const char* key, F& field) {
    // The difference between Always and Omit matters only for writing. Decoding adds no check of
    // its own for a missing member.
    return Omit(key, field);
  }
  // Stores `model` into `result` when every step succeeded.
  template <typename M>
  Error Finish(std::shared_ptr<M> model, std::shared_ptr<M>& result) {
    // On failure the caller's result keeps whatever it held before, and the partly filled model is
    // not handed out.
    if (!err_.ok()) return err_;
    result = std::move(model);
    return Error();
  }

 private:
  // A step's failure becomes the decoding's; a success leaves it untouched.
  void Keep(Error err) {
    if (!err.ok()) err_ = std::move(err);
  }

  const RawObject& m_;
  Error err_;
};

// What an object must hold to be already the JSON form of the model decoded from it, so
// that a listing can show the object itself instead of the model: made by walking the
// model's fields, the same walk its decoder and writer make. It answers yes only where
// decoding surely succeeds and writing gives back the same members, strings, numbers of
// the same kind and dates in their written form; anything it is unsure of (a null, an
// empty list that would be left out, a number or object in an any-typed field) is no,
// and the caller decodes and writes the model as before.
class WrittenForm {
 public:
  template <typename M, typename Walk>
  static WrittenForm Of(Walk walk) {
    // The walk runs over a default model whose values don't matter; only the types of its fields,
    // their keys and the Omit or Always choice are recorded.
    WrittenForm form;
    M model{};
    walk(form, model);
    // The walk gives the rules in written order, but Holds moves through them alongside the
    // members in key order, so they have to be sorted before the first use.
    std::sort(form.rules_.begin(), form.rules_.end(),
              [](const Rule& a, const Rule& b) { return KeyLess(a.key, b.key); });
    return form;
  }

  // A no is not an error, it only sends the caller to the slower path. An empty object passes when
  // no rule is marked always, as an unset model would be written as {} too.
  bool Holds(const JsonNode& node) const {
    if (!node.is_object()) return false;
    size_t always = 0;
    auto rule = rules_.begin();
    // Members and rules are both in key order: one pass over the two.
    for (const JsonNode& member : node.children()) {
      // Rules skipped here are fields the object lacks, which is fine for optional ones. Starting
      // order at -1 matters when the rules are used up: the loop body never runs, order stays
      // nonzero and the next line returns before it could dereference the end iterator.
      int order = -1;
      while (rule != rules_.end() && (order = KeyOrder(rule->key, member.key())) < 0) ++rule;
      // An unknown key never gives order 0, so it is refused. Writing the model would drop that
      // member, and the object would differ from its model's form.
      if (order != 0 || !rule->Holds(member)) return false;
      always += rule->always ? 1 : 0;
      // Each rule matches at most once. A repeated key finds its rule already passed and makes the
      // answer no.
      ++rule;
    }
    // Catches missing members that the writer would add as null: with two always rules and one of
    // them met, 1 is not 2 and the object is refused.
    return always == always_;
  }

  // The walk.
  template <typename F>
  WrittenForm& Omit(std::string_view key, const F& field) {
    // The key is held as a view, so it must outlive the form. The walks pass string literals,
    // which suits the forms kept in static variables below.
    rules_.push_back({key, KindOf(&field), false, ElementsOf(&field)});
    return *this;
  }
  template <typename F>
  WrittenForm& Always(std::string_view key, const F& field) {
    rules_.push_back({key, KindOf(&field), true, ElementsOf(&field)});
    // This total is what Holds compares its own count with, so it must grow with each rule marked
    // always.
    ++always_;
    return *this;
  }

 private:
  enum class Kind { kString, kInteger, kBoolean, kStrings, kDateTime, kAny, kModels };

  struct Rule {
    std::string_view key;
    Kind kind;
    bool always;                  // written even when absent or empty
    const WrittenForm* elements;  // of a list of models

    // Decides for one member whether decoding and writing its value would give the same value
    // back. Null fits no kind, since an unset optional field is left out and not written as null.
    bool Holds(const JsonNode& value) const {
      switch (kind) {
        case Kind::kString:
          return value.is_string();
        case Kind::kInteger:
          // Numbers of another JSON type are refused, because the field holds an int64_t and is
          // written with Integer.
          return value.type() == JsonType::kInteger;
        case Kind::kBoolean:
          return value.is_boolean();
        case Kind::kDateTime:
          // Being a date is not enough: one that the formatter would spell differently has to be
          // decoded and rewritten.
          return value.is_string() && core::IsWrittenDateTime(value.string());
        case Kind::kAny:
          // Strings, booleans and integers pass. Other numbers, arrays and objects are left to
          // decoding and to the comparison in DecodeResources.
          return value.is_string() || value.is_boolean() || value.type() == JsonType::kInteger;
        case Kind::kStrings:
          return IsList(value) && std::all_of(value.children().begin(), value.children().end(),
                                              [](const JsonNode& e) { return e.is_string(); });
        // Recurses into the form of the element model, so one version with an unknown member makes
        // the whole secret fall back to decoding.
        case Kind::kModels:
          return IsList(value) &&
                 std::all_of(value.children().begin(), value.children().end(),
                             [this](const JsonNode& e) { return elements->Holds(e); });
      }
      return false;
    }

    // A list that is written as it is: an empty one is left out unless always written.
    bool IsList(const JsonNode& value) const {
      // With "labels": [] under an Omit rule, the writer would drop the member, so the object is
      // not its own written form; under an Always rule the same empty list would be kept.
      return value.is_array() && (value.size() > 0 || always);
    }
  };

  // These overloads choose by the pointer's static type and never dereference it. There is no
  // fallback, so walking a field of a new type fails to compile until a kind is chosen for it.
  static Kind KindOf(const std::optional<std::string>*) { return Kind::kString; }
  static Kind KindOf(const std::optional<int64_t>*) { return Kind::kInteger; }
  static Kind KindOf(const std::optional<bool>*) { return Kind::kBoolean; }
  static Kind KindOf(const std::optional<std::vector<std::string>>*) { return Kind::kStrings; }
  static Kind KindOf(const std::optional<DateTime>*) { return Kind::kDateTime; }
  static Kind KindOf(const std::optional<Json>*) { return Kind::kAny; }
  static Kind KindOf(const std::optional<std::vector<SecretVersion>>*) { return Kind::kModels; }

  // Fields that are not lists of models land here, and their null is never followed because only
  // kModels rules use it. The non-template overload below is preferred for lists of SecretVersion.
  template <typename F>
  static const WrittenForm* ElementsOf(const F*) {
    return nullptr;
  }
  static const WrittenForm* ElementsOf(const std::optional<std::vector<SecretVersion>>*);

  // A match consumes one rule and never goes back, so the sorting done in Of is a condition for
  // Holds to work.
  std::vector<Rule> rules_;  // in key order
  size_t always_ = 0;
};

template <typename M>
ModelAndError<M> Validated(std::shared_ptr<M> model) {
  // Validation has to come before the model is moved into the pair. The model is returned even
  // when validation fails, so callers must look at the error and not just at the pointer.
  Error err = core::ValidateStruct(*model, "required parameters");
  return {std::move(model), std::move(err)};
}

}  // namespace

// CollectionMetadata

void CollectionMetadata::WriteJSON(JsonEventSink& out) const {
  // Both members appear even when unset, then as null, so an unfinished model can still be
  // written; the check for required fields is separate.
  ModelWriter(out)
      .Always("collection_type", CollectionType)
      .Always("collection_total", CollectionTotal)
      .Done();
}
OrderedJson CollectionMetadata::ToJSON() const { return OrderedForm(*this); }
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
// Decoding does not run the validation that NewCollectionMetadata does. The same split holds for
// the other models: their constructors validate, their Unmarshal functions only decode.
Error UnmarshalCollectionMetadata(const RawObject& m, std::shared_ptr<CollectionMetadata>& result) {
  auto obj = std::make_shared<CollectionMetadata>();
  Decoding d(m);
  d.Primitive("collection_type", obj->CollectionType)
      .Primitive("collection_total", obj->CollectionTotal);
  return d.Finish(obj, result);
}

// SecretVersion

namespace {

// A field added here is at once written, decoded and recognised by WrittenForm. Its type needs a
// WriteValue overload and a KindOf overload.
template <typename Walker, typename V>
void WalkVersion(Walker& w, V& v) {
  w.Omit("id", v.ID)
      .Omit("creation_date", v.CreationDate)
      .Omit("created_by", v.CreatedBy)
      .Omit("auto_rotated", v.AutoRotated);
}

}  // namespace

// Defined here because it needs WalkVersion, which comes after the class. The form is built on
// first use and then shared; building it doesn't come back to this function, since a version has
// no list of versions of its own.
const WrittenForm* WrittenForm::ElementsOf(const std::optional<std::vector<SecretVersion>>*) {
  static const WrittenForm kVersion =
      WrittenForm::Of<SecretVersion>([](auto& w, auto& v) { WalkVersion(w, v); });
  return &kVersion;
}

void SecretVersion::WriteJSON(JsonEventSink& out) const {
  ModelWriter w(out);
  WalkVersion(w, *this);
  w.Done();
}
OrderedJson SecretVersion::ToJSON() const { return OrderedForm(*this); }
Error UnmarshalSecretVersion(const RawObject& m, std::shared_ptr<SecretVersion>& result) {
  auto obj = std::make_shared<SecretVersion>();
  Decoding d(m);
  WalkVersion(d, *obj);
  return d.Finish(obj, result);
}

// Secret resources

OrderedJson SecretResourceIntf::ToJSON() const { return OrderedForm(*this); }

namespace {

// The merged record's fields: the common ones, then those of each kind of secret.
template <typename Walker, typename R>
void WalkSecretResource(Walker& w, R& r) {
  // The false means that name is optional: one record stands for several kinds of secret, and a
  // field that the answer lacks stays unset and is not written.
  WalkCommon(w, r, false);
  w.Omit("expiration_date", r.ExpirationDate)
      .Omit("payload", r.Payload)
      .Omit("secret_data", r.SecretData)
      .Omit("username", r.Username)
      .Omit("password", r.Password)
      .Omit("next_rotation_date", r.NextRotationDate)
      .Omit("ttl", r.TTL)
      .Omit("access_groups", r.AccessGroups)
      .Omit("api_key", r.APIKey)
      .Omit("service_id", r.ServiceID)
      .Omit("reuse_api_key", r.ReuseAPIKey);
}

}  // namespace

// Lets DecodeResources skip decoding for secrets that would come out unchanged. The form is built
// once, with the thread-safe initialization that C++ gives local statics, and is only read
// afterwards.
bool IsWrittenSecretResource(const JsonNode& node) {
  static const WrittenForm kForm =
      WrittenForm::Of<SecretResource>([](auto& w, auto& r) { WalkSecretResource(w, r); });
  return kForm.Holds(node);
}

void SecretResource::WriteJSON(JsonEventSink& out) const {
  ModelWriter w(out);
  WalkSecretResource(w, *this);
  w.Done();
}
Error UnmarshalSecretResource(const RawObject& m, std::shared_ptr<SecretResource>& result) {
  auto obj = std::make_shared<SecretResource>();
  Decoding d(m);
  WalkSecretResource(d, *obj);
  return d.Finish(obj, result);
}

// The typed resources share the common fields with the merged record but write name even when
// unset. Answers of the secret collections are decoded into SecretResource, not into these types.
void SecretResourceArbitrarySecretResource::WriteJSON(JsonEventSink& out) const {
  ModelWriter w(out);
  WalkCommon(w, *this, true);
  w.Omit("expiration_date", ExpirationDate)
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

void SecretResourceUsernamePasswordSecretResource::WriteJSON(JsonEventSink& out) const {
  ModelWriter w(out);
  WalkCommon(w, *this, true);
  // The order after the common fields differs from the merged record's, where expiration_date
  // comes first, so these calls can't simply be replaced by that walk.
  w.Omit("username", Username)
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

void SecretResourceIamSecretResource::WriteJSON(JsonEventSink& out) const {
  ModelWriter w(out);
  WalkCommon(w, *this, true);
  w.Omit("ttl", TTL)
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

void SecretMetadata::WriteJSON(JsonEventSink& out) const {
  // The order is this model's own, with id, labels and name in front, which is why WalkCommon is
  // not used. It has neither a type nor a versions member.
  ModelWriter(out)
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
OrderedJson SecretMetadata::ToJSON() const { return OrderedForm(*this); }
void SecretMetadata::ValidateFields(FieldValidator& v) const { v.Required("Name", Name); }
ModelAndError<SecretMetadata> NewSecretMetadata(std::string name) {
  auto model = std::make_shared<SecretMetadata>();
  model->Name = std::move(name);
  return Validated(std::move(model));
}
Error UnmarshalSecretMetadata(const RawObject& m, std::shared_ptr<SecretMetadata>& result) {
  auto obj = std::make_shared<SecretMetadata>();
  Decoding d(m);
  // Has to name the same keys as WriteJSON. A field decoded here but missing there would vanish
  // from the form that DecodeCollectionForm builds.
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
  // The map is created on the first property, so a group without extras keeps it unset. Setting a
  // key again replaces its value.
  if (!additionalProperties) additionalProperties.emplace();
  (*additionalProperties)[key] = std::move(value);
}

// Looks only among the extra properties: asking for "id" does not return the ID field. No map and
// no such key give the same nullopt, and a found value is returned as a copy.
std::optional<Json> SecretGroupResource::GetProperty(const std::string& key) const {
  if (!additionalProperties) return std::nullopt;
  auto it = additionalProperties->find(key);
  if (it == additionalProperties->end()) return std::nullopt;
  return it->second;
}

// Merges two sorted sequences. With ID "7", Name "ops" and the extras color, name and zone, the
// output is color, id, name with the value "ops", then zone. The extra called name is passed over
// because the field is set; with Name unset it would be written in its place instead.
void SecretGroupResource::WriteJSON(JsonEventSink& out) const {
  // Every key in ascending order: the known fields, and between them the extra
  // properties, except one that a present known field of its key hides.
  static const std::map<std::string, Json> kNoExtras;
  const std::map<std::string, Json>& extras =
      additionalProperties ? *additionalProperties : kNoExtras;
  auto extra = extras.begin();
  const auto extra_end = extras.end();
  ModelWriter w(out);
  auto known = [&](std::string_view key, const auto& field) {
    // Writes the extras that sort before this key. The map and compare order strings alike, so no
    // extra is skipped or written late.
    for (; extra != extra_end && extra->first.compare(key) < 0; ++extra)
      w.Member(extra->first, extra->second);
    // Must come before the skip below, since an unset field may not hide an extra property of the
    // same key.
    if (!field) return;
    if (extra != extra_end && extra->first == key) ++extra;
    w.Member(key, *field);
  };
  // In ascending key order.
  known("creation_date", CreationDate);
  known("description", Description);
  known("id", ID);
  known("last_update_date", LastUpdateDate);
  known("name", Name);
  known("type", Type);
  // Extras that sort after "type", such as "zone", are still waiting at this point.
  for (; extra != extra_end; ++extra) w.Member(extra->first, extra->second);
  w.Done();
}
OrderedJson SecretGroupResource::ToJSON() const { return OrderedForm(*this); }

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
  // Keeps members the model has no field for, so {"id": "7", "color": "red"} sets ID and stores
  // color as a property. The loop runs even if a step above failed; Finish then drops the object.
  for (const JsonNode& member : m.children()) {
    // Only the key is compared, so a known member with a null value does not become an extra. A
    // new field must be added to this list too, or its member would be stored twice, once as the
    // field and once as a property.
    if (std::find(std::begin(kKnownKeys), std::end(kKnownKeys), member.key()) ==
        std::end(kKnownKeys)) {
      obj->SetProperty(std::string(member.key()), ToJson(member));
    }
  }
  return d.Finish(obj, result);
}

// SecretGroupMetadataUpdatable

void SecretGroupMetadataUpdatable::WriteJSON(JsonEventSink& out) const {
  // With neither field set this writes {}, while a field set to an empty string is still sent.
  ModelWriter(out).Omit("name", Name).Omit("description", Description).Done();
}
OrderedJson SecretGroupMetadataUpdatable::ToJSON() const { return OrderedForm(*this); }
Error UnmarshalSecretGroupMetadataUpdatable(const RawObject& m,
                                            std::shared_ptr<SecretGroupMetadataUpdatable>& result) {
  auto obj = std::make_shared<SecretGroupMetadataUpdatable>();
  Decoding d(m);
  d.Primitive("name", obj->Name).Primitive("description", obj->Description);
  return d.Finish(obj, result);
}

// Policies

void SecretPolicyRotationRotation::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Always("interval", Interval).Always("unit", Unit).Done();
}
OrderedJson SecretPolicyRotationRotation::ToJSON() const { return OrderedForm(*this); }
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

void SecretPolicyRotation::WriteJSON(JsonEventSink& out) const {
  // A missing rotation is written as null, because Always finds the null pointer absent and never
  // reaches the nested model.
  ModelWriter(out).Always("type", Type).Always("rotation", Rotation).Done();
}
OrderedJson SecretPolicyRotation::ToJSON() const { return OrderedForm(*this); }
void SecretPolicyRotation::ValidateFields(FieldValidator& v) const {
  v.Required("Type", Type);
  // Rotation is a pointer to another model, so it goes through RequiredModel, while plain fields
  // use Required.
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

void GetSecretPoliciesOneOfResourcesItem::WriteJSON(JsonEventSink& out) const {
  // id, type and rotation appear even when unset; the remaining members are there only when they
  // have a value.
  ModelWriter(out)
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
OrderedJson GetSecretPoliciesOneOfResourcesItem::ToJSON() const { return OrderedForm(*this); }

OrderedJson GetSecretPoliciesOneOfIntf::ToJSON() const { return OrderedForm(*this); }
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

void GetSecretPoliciesOneOf::WriteJSON(JsonEventSink& out) const {
  // An empty list of resources is left out just like an absent one, and null metadata leaves no
  // member either.
  ModelWriter(out).Omit("metadata", Metadata).Omit("resources", Resources).Done();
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

OrderedJson SecretActionOneOfIntf::ToJSON() const { return OrderedForm(*this); }

// Holds the fields of all three action bodies below, each optional. The typed bodies carry one
// field each and write it even when unset, so their JSON has a fixed shape.
void SecretActionOneOf::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out)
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

void SecretActionOneOfRotateArbitrarySecretBody::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Always("payload", Payload).Done();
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

void SecretActionOneOfRotateUsernamePasswordSecretBody::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Always("password", Password).Done();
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

void SecretActionOneOfDeleteCredentialsForIamSecret::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Always("service_id", ServiceID).Done();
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

OrderedJson EngineConfigOneOfIntf::ToJSON() const { return OrderedForm(*this); }

void EngineConfigOneOf::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Omit("api_key", APIKey).Omit("api_key_hash", APIKeyHash).Done();
}
Error UnmarshalEngineConfigOneOf(const RawObject& m, std::shared_ptr<EngineConfigOneOf>& result) {
  auto obj = std::make_shared<EngineConfigOneOf>();
  Decoding d(m);
  d.Primitive("api_key", obj->APIKey).Primitive("api_key_hash", obj->APIKeyHash);
  return d.Finish(obj, result);
}

// Writes api_key as null when unset, where the merged EngineConfigOneOf leaves it out. That is the
// only difference between their outputs.
void EngineConfigOneOfIamSecretEngineRootConfig::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Always("api_key", APIKey).Omit("api_key_hash", APIKeyHash).Done();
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

void IamSecretEngineRootConfig::WriteJSON(JsonEventSink& out) const {
  ModelWriter(out).Always("api_key", APIKey).Omit("api_key_hash", APIKeyHash).Done();
}
OrderedJson IamSecretEngineRootConfig::ToJSON() const { return OrderedForm(*this); }
Error UnmarshalIamSecretEngineRootConfig(const RawObject& m,
                                         std::shared_ptr<IamSecretEngineRootConfig>& result) {
  auto obj = std::make_shared<IamSecretEngineRootConfig>();
  Decoding d(m);
  d.Primitive("api_key", obj->APIKey).Primitive("api_key_hash", obj->APIKeyHash);
  return d.Finish(obj, result);
}

// Collections

namespace {

// The default for collections without a quick test: each resource is decoded, and the comparison
// with its node decides.
bool NeverWritten(const JsonNode&) { return false; }

// What tells one collection from another: how its resources are decoded, whether its
// JSON form leaves out an absent or empty list of resources (else it writes null for an
// absent one), and which resources of an answer are already their model's form.
template <auto Decoder, bool OmitResources, auto IsWritten = NeverWritten>
struct Rules {
  static constexpr auto kDecoder = Decoder;
  static constexpr bool kOmitResources = OmitResources;
  static constexpr auto kIsWritten = IsWritten;
};
// Declared without a definition, so a collection that has no specialization fails to compile
// instead of getting default rules.
template <typename C>
struct CollectionRules;
template <>
struct CollectionRules<CreateSecret>
    : Rules<UnmarshalSecretResource, false, IsWrittenSecretResource> {};
template <>
struct CollectionRules<GetSecret> : Rules<UnmarshalSecretResource, false, IsWrittenSecretResource> {
};
// The only collection here that leaves out an empty or absent list. GetSecret, for instance,
// writes [] for an empty list and null for an absent one.
template <>
struct CollectionRules<ListSecrets>
    : Rules<UnmarshalSecretResource, true, IsWrittenSecretResource> {};
template <>
struct CollectionRules<GetConfig> : Rules<UnmarshalIamSecretEngineRootConfig, false> {};
template <>
struct CollectionRules<SecretGroupDef> : Rules<UnmarshalSecretGroupResource, false> {};
template <>
struct CollectionRules<SecretMetadataRequest> : Rules<UnmarshalSecretMetadata, false> {};

// Resources is an optional list, so the first value_type is the list and the second is its
// element.
template <typename C>
using ResourceOf = typename decltype(C::Resources)::value_type::value_type;

// Writes a collection's JSON object, "metadata" and "resources", with the resources given
// one at a time between Begin and Done.
template <typename C>
class CollectionWriter {
 public:
  // The metadata is written straight away, as null if the pointer is null, so the caller must have
  // it decoded before creating the writer.
  CollectionWriter(JsonEventSink& out, const std::shared_ptr<CollectionMetadata>& metadata)
      : out_(out) {
    out_.BeginObject();
    out_.Key("metadata");
    WriteValue(out_, metadata);
  }
  // The resources are a list of `count`; without this call they are absent.
  void Begin(size_t count) {
    // The count matters only for being zero. Returning here leaves listing_ false, and Done then
    // writes no "resources" member, as if the list were absent.
    if (count == 0 && CollectionRules<C>::kOmitResources) return;
    out_.Key("resources");
    out_.BeginArray();
    listing_ = true;
  }
  // Valid only after a Begin that opened the array, since a value without a key would otherwise
  // land directly in the object.
  void Add(const ResourceOf<C>& resource) { WriteValue(out_, resource); }
  void Done() {
    // Three endings are possible: close the open array, write "resources": null for a collection
    // that shows absent lists, or add nothing for one that leaves them out.
    if (listing_) {
      out_.EndArray();
    } else if (!CollectionRules<C>::kOmitResources) {
      out_.Key("resources");
      out_.Null();
    }
    out_.EndObject();
  }

 private:
  JsonEventSink& out_;
  bool listing_ = false;
};

template <typename C>
void WriteCollection(const C& c, JsonEventSink& out) {
  CollectionWriter<C> w(out, c.Metadata);
  if (c.Resources) {
    w.Begin(c.Resources->size());
    for (const auto& resource : *c.Resources) w.Add(resource);
  }
  w.Done();
}

// Decodes the entire collection into models. DecodeCollectionForm is the path that goes straight
// to a JSON tree, and both use the same decoder from CollectionRules.
template <typename C>
Error DecodeCollection(const RawObject& m, std::shared_ptr<C>& result) {
  auto obj = std::make_shared<C>();
  Decoding d(m);
  d.Model("metadata", obj->Metadata, UnmarshalCollectionMetadata)
      .Model("resources", obj->Resources, CollectionRules<C>::kDecoder);
  return d.Finish(obj, result);
}

template <typename C>
void ValidateCollection(const C& c, FieldValidator& v) {
  v.RequiredModel("Metadata", c.Metadata);
  v.Required("Resources", c.Resources);
}

}  // namespace

void CreateSecret::WriteJSON(JsonEventSink& out) const { WriteCollection(*this, out); }
OrderedJson CreateSecret::ToJSON() const { return OrderedForm(*this); }
void CreateSecret::ValidateFields(FieldValidator& v) const { ValidateCollection(*this, v); }
ModelAndError<CreateSecret> NewCreateSecret(std::shared_ptr<CollectionMetadata> metadata,
                                            SecretResourceList resources) {
  auto model = std::make_shared<CreateSecret>();
  model->Metadata = std::move(metadata);
  model->Resources = std::move(resources);
  return Validated(std::move(model));
}
Error UnmarshalCreateSecret(const RawObject& m, std::shared_ptr<CreateSecret>& result) {
  return DecodeCollection(m, result);
}

void GetSecret::WriteJSON(JsonEventSink& out) const { WriteCollection(*this, out); }
OrderedJson GetSecret::ToJSON() const { return OrderedForm(*this); }
Error UnmarshalGetSecret(const RawObject& m, std::shared_ptr<GetSecret>& result) {
  return DecodeCollection(m, result);
}

void ListSecrets::WriteJSON(JsonEventSink& out) const { WriteCollection(*this, out); }
OrderedJson ListSecrets::ToJSON() const { return OrderedForm(*this); }
Error UnmarshalListSecrets(const RawObject& m, std::shared_ptr<ListSecrets>& result) {
  return DecodeCollection(m, result);
}

void GetConfig::WriteJSON(JsonEventSink& out) const { WriteCollection(*this, out); }
OrderedJson GetConfig::ToJSON() const { return OrderedForm(*this); }
Error UnmarshalGetConfig(const RawObject& m, std::shared_ptr<GetConfig>& result) {
  return DecodeCollection(m, result);
}

void SecretGroupDef::WriteJSON(JsonEventSink& out) const { WriteCollection(*this, out); }
OrderedJson SecretGroupDef::ToJSON() const { return OrderedForm(*this); }
void SecretGroupDef::ValidateFields(FieldValidator& v) const { ValidateCollection(*this, v); }
ModelAndError<SecretGroupDef> NewSecretGroupDef(std::shared_ptr<CollectionMetadata> metadata,
                                                std::vector<SecretGroupResource> resources) {
  auto model = std::make_shared<SecretGroupDef>();
  model->Metadata = std::move(metadata);
  // Assigning the list makes Resources present even when it is empty, so an empty group list is
  // written as [] and not as null.
  model->Resources = std::move(resources);
  return Validated(std::move(model));
}
Error UnmarshalSecretGroupDef(const RawObject& m, std::shared_ptr<SecretGroupDef>& result) {
  return DecodeCollection(m, result);
}

void SecretMetadataRequest::WriteJSON(JsonEventSink& out) const { WriteCollection(*this, out); }
OrderedJson SecretMetadataRequest::ToJSON() const { return OrderedForm(*this); }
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
  return DecodeCollection(m, result);
}

namespace {

// What a collection's answer holds besides its resources: the metadata, and how many
// resources there are when there is a list.
template <typename C>
struct CollectionHead {
  // The head goes by the name of its collection, the same one that DecodeCollectionForm gives when
  // it reports a failing resource.
  static constexpr const char* kModelName = C::kModelName;
  std::shared_ptr<CollectionMetadata> metadata;
  std::optional<size_t> resources;
};

template <typename C>
Error DecodeCollectionHead(const RawObject& m, std::shared_ptr<CollectionHead<C>>& result) {
  auto head = std::make_shared<CollectionHead<C>>();
  // Metadata comes first, as in DecodeCollection, so an answer with faults in both members reports
  // the one in the metadata.
  if (Error err = UnmarshalModel(m, "metadata", head->metadata, UnmarshalCollectionMetadata);
      !err.ok()) {
    return err;
  }
  // Only the size is taken at this stage, and the elements are left for DecodeResources. An unset
  // count means there is no list, which differs from a count of 0.
  Result<std::optional<size_t>> count = core::UnmarshalListSize<ResourceOf<C>>(m, "resources");
  if (!count.ok()) return count.error();
  head->resources = *count;
  result = std::move(head);
  return Error();
}

// Decodes the resources of `answer` into `w`. A resource whose form is the answer's own
// node, as it is for one without unknown or null members and with dates already in their
// written form, is taken from the answer as it stands rather than built again: found so
// by the collection's rule where it has one, else by writing the decoded model against
// the node.
template <typename C>
Error DecodeResources(const std::shared_ptr<const JsonTree>& answer, JsonTreeSink& out,
                      CollectionWriter<C>& w) {
  // The sink is given the shared answer before any of its nodes, because the output takes over
  // nodes that belong to that tree.
  out.Retain(answer);
  // The member is dereferenced without a test, so this may be called only when the head has found
  // a list under "resources".
  for (const JsonNode& raw : answer->root().Find("resources")->children()) {
    if (CollectionRules<C>::kIsWritten(raw)) {
      // Goes directly to the sink and not through w. That works because w writes to the same sink
      // and Begin has left its array open, so the node becomes the next element.
      out.Node(raw);
      continue;
    }
    // A fresh resource for each element, so a field missing from one can't keep the value of the
    // one before.
    ResourceOf<C> resource{};
    if (Error err =
            core::UnmarshalListElement(raw, "resources", resource, CollectionRules<C>::kDecoder);
        !err.ok()) {
      return err;
    }
    // Writes the decoded model against the raw node without building anything. A group without
    // unknown members and with dates in written form matches; an IAM configuration with an unknown
    // member does not, because writing drops that member.
    JsonMatchSink same(raw);
    WriteValue(same, resource);
    if (same.matched()) {
      out.Node(raw);
    } else {
      w.Add(resource);
    }
  }
  return Error();
}

}  // namespace

template <typename C>
Result<JsonTree> DecodeCollectionForm(const std::shared_ptr<const JsonTree>& answer) {
  std::shared_ptr<CollectionHead<C>> head;
  const core::RawInput input = core::RawInput::Document(answer ? &answer->root() : nullptr);
  // The head is decoded completely before the first event is written, so a bad envelope is
  // reported without any output having been started.
  if (Error err = UnmarshalModel(input, "", head, DecodeCollectionHead<C>); !err.ok()) {
    return err;
  }
  JsonTreeSink out;
  CollectionWriter<C> w(out, head->metadata);
  if (head->resources) {
    w.Begin(*head->resources);
    // A failure leaves the array and the object open in the sink, which does no harm as the sink
    // is then discarded without Finish.
    if (Error err = DecodeResources(answer, out, w); !err.ok()) {
      // Reported as the whole collection's decoding reports it.
      return core::unmarshal_internal::Report("", C::kModelName, err.message());
    }
  }
  // Closes the list, or writes its null where the rules ask for one, and then the object. It has
  // to run before Finish takes the tree.
  w.Done();
  return out.Finish();
}

// The template's body is in this source file, so other files can link only to the instantiations
// named here. A new collection needs a line here as well as its CollectionRules.
template Result<JsonTree> DecodeCollectionForm<CreateSecret>(
    const std::shared_ptr<const JsonTree>&);
template Result<JsonTree> DecodeCollectionForm<GetSecret>(const std::shared_ptr<const JsonTree>&);
template Result<JsonTree> DecodeCollectionForm<ListSecrets>(const std::shared_ptr<const JsonTree>&);
template Result<JsonTree> DecodeCollectionForm<GetConfig>(const std::shared_ptr<const JsonTree>&);
template Result<JsonTree> DecodeCollectionForm<SecretGroupDef>(
    const std::shared_ptr<const JsonTree>&);
template Result<JsonTree> DecodeCollectionForm<SecretMetadataRequest>(
    const std::shared_ptr<const JsonTree>&);

}  // namespace vaultry::vaultryv1
