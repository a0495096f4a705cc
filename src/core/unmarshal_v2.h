// Decoding of service answers and user documents into typed models.
//
// Input arrives decoded one level deep: a raw object (map from key to the JSON value of
// that key, not yet interpreted) or a raw list. `UnmarshalPrimitive` turns one entry
// into a scalar or any-typed field; `UnmarshalModel` turns a raw object into one model,
// or an entry into a list of models, a map of models or a map of lists of models, by
// calling the model's own decoder for every JSON object.
//
// A model decoder has the shape
//   Error UnmarshalX(RawObject& m, std::shared_ptr<X>& result);
// and fills `result` with a new model. It may consume entries of `m`.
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
#include "core/datetime.h"

namespace vaultry::core {

using RawObject = Json::object_t;
using RawList = Json::array_t;

// The input of `UnmarshalModel`: a raw object, a raw list, another JSON value (always
// the wrong kind), or nothing. It refers to the caller's data and does not own it.
class RawInput {
 public:
  RawInput(std::nullptr_t) {}                        // NOLINT(google-explicit-constructor)
  RawInput(RawObject& object) : object_(&object) {}  // NOLINT(google-explicit-constructor)
  RawInput(RawList& list) : list_(&list) {}          // NOLINT(google-explicit-constructor)
  RawInput(Json& value);                             // NOLINT(google-explicit-constructor)

  bool absent() const { return object_ == nullptr && list_ == nullptr && other_ == nullptr; }
  RawObject* object() const { return object_; }
  RawList* list() const { return list_; }
  // The kind of what was given, for "expected ... but was ..." causes.
  std::string KindName() const;

 private:
  RawObject* object_ = nullptr;
  RawList* list_ = nullptr;
  const Json* other_ = nullptr;
};

// Kind names used in causes.
inline constexpr const char* kRawObjectKind = "map[string]RawJSON";
inline constexpr const char* kRawListKind = "[]RawJSON";
inline constexpr const char* kRawListMapKind = "map[string][]RawJSON";

// Decodes the entry `property_name` of `m` into `field`. A missing entry leaves the field
// as it is; a JSON null makes it absent. Supported fields: text, 64-bit integer, double,
// bool, list of text, map of text, DateTime and any JSON value (kept as it was).
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<std::string>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<int64_t>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<double>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<bool>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<std::vector<std::string>>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<std::map<std::string, std::string>>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<DateTime>& field);
Error UnmarshalPrimitive(const RawObject& m, const std::string& property_name,
                         std::optional<Json>& field);

template <typename D>
using ModelDecoder = Error (*)(RawObject&, std::shared_ptr<D>&);

namespace unmarshal_internal {

// True for a JSON null (the only null a parsed value can be).
inline bool isJsonNull(const Json& value) { return value.is_null(); }

// " property 'NAME' as" with a name, nothing without.
std::string propInsert(const std::string& property_name);

// The common report.
Error Report(const std::string& property_name, const std::string& type_name,
             const std::string& cause);

// The JSON kind of a value in causes ("string", "number", "object", ...).
std::string JsonKind(const Json& value);

// The object a model is decoded from. With an empty name, the input itself; with a
// name, the entry's object, or no source (nullptr) when the entry is missing or null.
// Fails with the bare cause.
Result<RawObject*> getUnmarshalInputSource(const RawInput& input, const std::string& property_name);

// The entry as a raw list / raw object, or the bare cause. Null is not accepted here.
Result<RawList*> AsRawList(Json& value);
Result<RawObject*> AsRawObject(Json& value);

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
Error DecodeElement(Json& raw, E& element, ModelDecoder<D> decoder) {
  RawObject empty;
  RawObject* source = &empty;
  if (!isJsonNull(raw)) {
    Result<RawObject*> object = AsRawObject(raw);
    if (!object.ok()) return object.error();
    source = *object;
  }
  std::shared_ptr<D> decoded;
  Error err = decoder(*source, decoded);
  if (!err.ok()) return err;
  Element<E>::Store(element, std::move(decoded));
  return Error();
}

// Decodes a raw list into `result`, appending one element at a time so that a failure
// leaves the elements decoded before it.
template <typename E, typename D>
Error UnmarshalRawList(RawList& list, const std::string& property_name,
                       std::optional<std::vector<E>>& result, ModelDecoder<D> decoder) {
  const std::string type_name = "[]" + Element<E>::Name();
  result.emplace();
  result->reserve(list.size());
  for (Json& raw : list) {
    E element{};
    Error err = DecodeElement(raw, element, decoder);
    if (!err.ok()) return Report(property_name, type_name, err.message());
    result->push_back(std::move(element));
  }
  return Error();
}

template <typename E, typename D>
Error unmarshalModelSlice(const RawInput& input, const std::string& property_name,
                          std::optional<std::vector<E>>& result, ModelDecoder<D> decoder) {
  const std::string type_name = "[]" + Element<E>::Name();
  if (property_name.empty()) {
    if (input.list() == nullptr) {
      return Report(property_name, type_name,
                    "expected 'rawInput' to be a " + std::string(kRawListKind) + " but was " +
                        input.KindName());
    }
    return UnmarshalRawList(*input.list(), property_name, result, decoder);
  }
  if (input.object() == nullptr) {
    return Report(property_name, type_name,
                  "expected 'rawInput' to be a " + std::string(kRawListMapKind) + " but was " +
                      input.KindName());
  }
  auto entry = input.object()->find(property_name);
  if (entry == input.object()->end() || isJsonNull(entry->second)) return Error();
  Result<RawList*> list = AsRawList(entry->second);
  if (!list.ok()) return Report(property_name, type_name, list.error().message());
  return UnmarshalRawList(**list, property_name, result, decoder);
}

}  // namespace unmarshal_internal

// One model, held by a shared pointer to the model or to its family interface. The
// result is cleared first; a missing or null entry leaves it absent.
template <typename R, typename D>
Error UnmarshalModel(RawInput input, const std::string& property_name, std::shared_ptr<R>& result,
                     ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  if (input.absent()) return Error("input to unmarshall is nil");
  const std::string type_name = getModelResultType<R>();
  Result<RawObject*> source = getUnmarshalInputSource(input, property_name);
  if (!source.ok()) return Report(property_name, type_name, source.error().message());
  result.reset();
  if (*source == nullptr) return Error();
  std::shared_ptr<D> decoded;
  Error err = decoder(**source, decoded);
  if (!err.ok()) return Report(property_name, type_name, err.message());
  result = std::move(decoded);
  return Error();
}

// One model held by value.
template <typename D>
Error UnmarshalModel(RawInput input, const std::string& property_name, std::optional<D>& result,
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
Error UnmarshalModel(RawInput input, const std::string& property_name,
                     std::optional<std::vector<E>>& result, ModelDecoder<D> decoder) {
  if (input.absent()) return Error("input to unmarshall is nil");
  return unmarshal_internal::unmarshalModelSlice(input, property_name, result, decoder);
}

// A map of models.
template <typename E, typename D>
Error UnmarshalModel(RawInput input, const std::string& property_name,
                     std::optional<std::map<std::string, E>>& result, ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  if (input.absent()) return Error("input to unmarshall is nil");
  const std::string type_name = "map[string]" + Element<E>::Name();
  Result<RawObject*> source = getUnmarshalInputSource(input, property_name);
  if (!source.ok()) return Report(property_name, type_name, source.error().message());
  if (*source == nullptr) return Error();
  result.emplace();
  for (auto& [key, raw] : **source) {
    E element{};
    Error err = DecodeElement(raw, element, decoder);
    if (!err.ok()) return Report(property_name, type_name, err.message());
    result->emplace(key, std::move(element));
  }
  return Error();
}

// A map of lists of models.
template <typename E, typename D>
Error UnmarshalModel(RawInput input, const std::string& property_name,
                     std::optional<std::map<std::string, std::vector<E>>>& result,
                     ModelDecoder<D> decoder) {
  using namespace unmarshal_internal;
  if (input.absent()) return Error("input to unmarshall is nil");
  const std::string type_name = "map[string][]" + Element<E>::Name();
  Result<RawObject*> source = getUnmarshalInputSource(input, property_name);
  if (!source.ok()) return Report(property_name, type_name, source.error().message());
  if (*source == nullptr) return Error();
  result.emplace();
  for (auto& [key, raw] : **source) {
    std::optional<std::vector<E>> list;
    if (!isJsonNull(raw)) {
      Result<RawList*> raw_list = AsRawList(raw);
      if (!raw_list.ok()) return Report(property_name, type_name, raw_list.error().message());
      Error err = unmarshalModelSlice(RawInput(**raw_list), "", list, decoder);
      if (!err.ok()) return Report(property_name, type_name, err.message());
    }
    result->emplace(key, list ? std::move(*list) : std::vector<E>());
  }
  return Error();
}

}  // namespace vaultry::core
