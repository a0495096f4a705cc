// Decoding of service answers and user documents into typed models.
//
// Input is read in place from a parsed document (base/json_tree.h): a raw object (an
// object node whose member values are not yet interpreted) or a raw list (an array
// node). `UnmarshalPrimitive` turns one member into a scalar or any-typed field;
// `UnmarshalModel` turns a raw object into one model, or a member into a list of models,
// a map of models or a map of lists of models, by calling the model's own decoder for
// every JSON object. Nothing is copied but the values the models keep, and the document
// is left as it was.
//
// A model decoder has the shape
//   Error UnmarshalX(const RawObject& m, std::shared_ptr<X>& result);
// and fills `result` with a new model.
//
// Every failure of `UnmarshalModel` is reported in one form,
//   "error unmarshalling property 'NAME' as TYPE: CAUSE"   (with a property name)
//   "error unmarshalling TYPE: CAUSE"                       (without)
// where TYPE is the model's qualified name (`T::kModelName`, such as
// "vaultryv1.CollectionMetadata"), "[]" + that for lists, "map[string]" + that for maps.
//
// Models name themselves with `static constexpr const char* kModelName`; family
// interfaces do the same, so a result held as a family pointer names the family.
//
// Nothing here keeps state; all functions may be called from several threads on
// different data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_tree.h"
#include "core/datetime.h"

namespace vaultry::core {

// An object node; decoders read its members by key.
using RawObject = JsonNode;

// The input of `UnmarshalModel`: a raw object, a raw list, another JSON value (always
// the wrong kind), or nothing. It refers to the caller's document and does not own it.
class RawInput {
 public:
  RawInput(std::nullptr_t) {}                          // NOLINT(google-explicit-constructor)
  RawInput(const JsonNode& value) : value_(&value) {}  // NOLINT(google-explicit-constructor)
  // The root of a whole document, where a JSON null (or no document) means no input.
  static RawInput Document(const JsonNode* root) {
    return root == nullptr || root->is_null() ? RawInput(nullptr) : RawInput(*root);
  }

  bool absent() const { return value_ == nullptr; }
  // The input when it is an object / an array, else nullptr.
  const RawObject* object() const {
    return value_ != nullptr && value_->is_object() ? value_ : nullptr;
  }
  const JsonNode* list() const {
    return value_ != nullptr && value_->is_array() ? value_ : nullptr;
  }
  // The kind of what was given, for "expected ... but was ..." causes.
  std::string KindName() const;

 private:
  const JsonNode* value_ = nullptr;
};

// Kind names used in causes.
inline constexpr const char* kRawObjectKind = "map[string]RawJSON";
inline constexpr const char* kRawListKind = "[]RawJSON";
inline constexpr const char* kRawListMapKind = "map[string][]RawJSON";

// Decodes the member `property_name` of `m` into `field`. A missing member leaves the field
// as it is; a JSON null makes it absent. Supported fields: text, 64-bit integer, double,
// bool, list of text, map of text, DateTime and any JSON value (copied as it was).
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<std::string>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<int64_t>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<double>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<bool>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<std::vector<std::string>>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<std::map<std::string, std::string>>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<DateTime>& field);
Error UnmarshalPrimitive(const RawObject& m, std::string_view property_name,
                         std::optional<Json>& field);

template <typename D>
using ModelDecoder = Error (*)(const RawObject&, std::shared_ptr<D>&);

namespace unmarshal_internal {

// " property 'NAME' as" with a name, nothing without.
std::string propInsert(std::string_view property_name);

// The common report.
Error Report(std::string_view property_name, const std::string& type_name,
             const std::string& cause);

// The JSON kind of a value in causes ("string", "number", "object", ...).
std::string JsonKind(const JsonNode& value);

// The object a model is decoded from. With an empty name, the input itself; with a
// name, the member's object, or no source (nullptr) when the member is missing or null.
// Fails with the bare cause.
Result<const RawObject*> getUnmarshalInputSource(const RawInput& input,
                                                 std::string_view property_name);

// The value as a raw list / raw object, or the bare cause. Null is not accepted here.
Result<const JsonNode*> AsRawList(const JsonNode& value);
Result<const RawObject*> AsRawObject(const JsonNode& value);

template <typename T>
std::string getModelResultType() {
  return T::kModelName;
}

// How a list or map element holds its model: by shared pointer (models and family
// interfaces) or by value (models only).
template <typename E>
struct Element {
  using Model = E;
  static std::string Name() { return getModelResultType<E>(); }
  template <typename D>
  static void Store(E& element, std::shared_ptr<D>&& decoded) {
    if (decoded) element = std::move(*decoded);
  }
};
template <typename R>
struct Element<std::shared_ptr<R>> {
  using Model = R;
  static std::string Name() { return getModelResultType<R>(); }
  template <typename D>
  static void Store(std::shared_ptr<R>& element, std::shared_ptr<D>&& decoded) {
    element = std::move(decoded);
  }
};

// Decodes one raw element (null = empty object) into `element`; the bare cause or the
// decoder's error on failure.
template <typename E, typename D>
Error DecodeElement(const JsonNode& raw, E& element, ModelDecoder<D> decoder) {
  static const JsonNode kEmptyObject = JsonNode::Object({});
  const RawObject* source = &kEmptyObject;
  if (!raw.is_null()) {
    Result<const RawObject*> object = AsRawObject(raw);
    if (!object.ok()) return object.error();
    source = *object;
  }
  std::shared_ptr<D> decoded;
  Error err = decoder(*source, decoded);
  if (!err.ok()) return err;
  Element<E>::Store(element, std::move(decoded));
  return Error();
}

}  // namespace unmarshal_internal

// One element `raw` of the list member `property_name`, decoded into `element` as
// UnmarshalModel decodes each element of a list, with the same failure.
template <typename E, typename D>
Error UnmarshalListElement(const JsonNode& raw, std::string_view property_name, E& element,
                           ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  Error err = DecodeElement(raw, element, decoder);
  if (!err.ok()) return Report(property_name, "[]" + Element<E>::Name(), err.message());
  return Error();
}

namespace unmarshal_internal {

// Decodes a raw list into `result`, appending one element at a time so that a failure
// leaves the elements decoded before it.
template <typename E, typename D>
Error UnmarshalRawList(const JsonNode& list, std::string_view property_name,
                       std::optional<std::vector<E>>& result, ModelDecoder<D> decoder) {
  result.emplace();
  result->reserve(list.size());
  for (const JsonNode& raw : list.children()) {
    E element{};
    if (Error err = UnmarshalListElement(raw, property_name, element, decoder); !err.ok()) {
      return err;
    }
    result->push_back(std::move(element));
  }
  return Error();
}

// The member `property_name` of a raw object, checked to be a list; nullptr when it is
// missing or null. Failures are reported for `type_name`.
Result<const JsonNode*> ListMember(const RawInput& input, std::string_view property_name,
                                   const std::string& type_name);

template <typename E, typename D>
Error unmarshalModelSlice(const RawInput& input, std::string_view property_name,
                          std::optional<std::vector<E>>& result, ModelDecoder<D> decoder) {
  const auto type_name = [] { return "[]" + Element<E>::Name(); };
  if (property_name.empty()) {
    if (input.list() == nullptr) {
      return Report(property_name, type_name(),
                    "expected 'rawInput' to be a " + std::string(kRawListKind) + " but was " +
                        input.KindName());
    }
    return UnmarshalRawList(*input.list(), property_name, result, decoder);
  }
  Result<const JsonNode*> list = ListMember(input, property_name, type_name());
  if (!list.ok()) return list.error();
  if (*list == nullptr) return Error();
  return UnmarshalRawList(**list, property_name, result, decoder);
}

}  // namespace unmarshal_internal

// One model, held by a shared pointer to the model or to its family interface. The
// result is cleared first; a missing or null entry leaves it absent.
template <typename R, typename D>
Error UnmarshalModel(RawInput input, std::string_view property_name, std::shared_ptr<R>& result,
                     ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  if (input.absent()) return Error("input to unmarshall is nil");
  const auto type_name = [] { return getModelResultType<R>(); };
  Result<const RawObject*> source = getUnmarshalInputSource(input, property_name);
  if (!source.ok()) return Report(property_name, type_name(), source.error().message());
  result.reset();
  if (*source == nullptr) return Error();
  std::shared_ptr<D> decoded;
  Error err = decoder(**source, decoded);
  if (!err.ok()) return Report(property_name, type_name(), err.message());
  result = std::move(decoded);
  return Error();
}

// One model held by value.
template <typename D>
Error UnmarshalModel(RawInput input, std::string_view property_name, std::optional<D>& result,
                     ModelDecoder<D> decoder) {
  std::shared_ptr<D> decoded;
  Error err = UnmarshalModel(input, property_name, decoded, decoder);
  if (decoded) {
    result = std::move(*decoded);
  } else {
    result.reset();
  }
  return err;
}

// A list of models: the input itself must be a raw list when no name is given; with a
// name, the entry of a raw object. A missing or null entry leaves the result untouched.
template <typename E, typename D>
Error UnmarshalModel(RawInput input, std::string_view property_name,
                     std::optional<std::vector<E>>& result, ModelDecoder<D> decoder) {
  if (input.absent()) return Error("input to unmarshall is nil");
  return unmarshal_internal::unmarshalModelSlice(input, property_name, result, decoder);
}

// The number of elements of the list member `property_name` of `m`, checked as
// UnmarshalModel checks a list of E, with the same failures; nothing when the member is
// missing or null. With UnmarshalListElement, a list is decoded one element at a time.
template <typename E>
Result<std::optional<size_t>> UnmarshalListSize(const RawObject& m,
                                                std::string_view property_name) {
  using namespace unmarshal_internal;
  Result<const JsonNode*> list = ListMember(m, property_name, "[]" + Element<E>::Name());
  if (!list.ok()) return list.error();
  if (*list == nullptr) return std::optional<size_t>();
  return std::optional<size_t>((*list)->size());
}

// A map of models.
template <typename E, typename D>
Error UnmarshalModel(RawInput input, std::string_view property_name,
                     std::optional<std::map<std::string, E>>& result, ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  if (input.absent()) return Error("input to unmarshall is nil");
  const auto type_name = [] { return "map[string]" + Element<E>::Name(); };
  Result<const RawObject*> source = getUnmarshalInputSource(input, property_name);
  if (!source.ok()) return Report(property_name, type_name(), source.error().message());
  if (*source == nullptr) return Error();
  result.emplace();
  for (const JsonNode& raw : (*source)->children()) {
    E element{};
    Error err = DecodeElement(raw, element, decoder);
    if (!err.ok()) return Report(property_name, type_name(), err.message());
    result->emplace(std::string(raw.key()), std::move(element));
  }
  return Error();
}

// A map of lists of models.
template <typename E, typename D>
Error UnmarshalModel(RawInput input, std::string_view property_name,
                     std::optional<std::map<std::string, std::vector<E>>>& result,
                     ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  if (input.absent()) return Error("input to unmarshall is nil");
  const auto type_name = [] { return "map[string][]" + Element<E>::Name(); };
  Result<const RawObject*> source = getUnmarshalInputSource(input, property_name);
  if (!source.ok()) return Report(property_name, type_name(), source.error().message());
  if (*source == nullptr) return Error();
  result.emplace();
  for (const JsonNode& raw : (*source)->children()) {
    std::optional<std::vector<E>> list;
    if (!raw.is_null()) {
      Result<const JsonNode*> raw_list = AsRawList(raw);
      if (!raw_list.ok()) return Report(property_name, type_name(), raw_list.error().message());
      Error err = unmarshalModelSlice(RawInput(**raw_list), "", list, decoder);
      if (!err.ok()) return Report(property_name, type_name(), err.message());
    }
    result->emplace(std::string(raw.key()), list ? std::move(*list) : std::vector<E>());
  }
  return Error();
}

}  // namespace vaultry::core
