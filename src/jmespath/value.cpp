#include "jmespath/value.h"

#include <algorithm>

namespace vaultry::jmespath {
namespace {

const Json& NullJson() {
  static const Json* null = new Json(nullptr);
  return *null;
}
const Json& BoolJson(bool b) {
  static const Json* true_json = new Json(true);
  static const Json* false_json = new Json(false);
  return b ? *true_json : *false_json;
}

}  // namespace

const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::kNull:
      return "null";
    case ValueType::kBoolean:
      return "boolean";
    case ValueType::kNumber:
      return "number";
    case ValueType::kString:
      return "string";
    case ValueType::kArray:
      return "array";
    case ValueType::kObject:
      return "object";
  }
  return "null";
}

Value::Value() : json_(&NullJson()) {}

Value Value::Borrow(const Json& json) { return Value(&json, nullptr); }

Value Value::Own(Json json) {
  auto owned = std::make_shared<const Json>(std::move(json));
  const Json* ptr = owned.get();
  return Value(ptr, std::move(owned));
}

Value Value::Share(std::shared_ptr<const Json> json) {
  const Json* ptr = json.get();
  return Value(ptr, std::move(json));
}

Value Value::Boolean(bool b) { return Value(&BoolJson(b), nullptr); }
Value Value::Number(double d) { return Own(Json(d)); }
Value Value::String(std::string s) { return Own(Json(std::move(s))); }

Value Value::FromArray(Array elements) {
  auto owned = std::make_shared<const Array>(std::move(elements));
  Value v;
  v.json_ = nullptr;
  v.array_ = owned.get();
  v.owner_ = std::move(owned);
  return v;
}

Value Value::FromObject(Object members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Keep the last of equal keys.
  Object unique;
  unique.reserve(members.size());
  for (auto& member : members) {
    if (!unique.empty() && unique.back().first == member.first) {
      unique.back().second = std::move(member.second);
    } else {
      unique.push_back(std::move(member));
    }
  }
  auto owned = std::make_shared<const Object>(std::move(unique));
  Value v;
  v.json_ = nullptr;
  v.object_ = owned.get();
  v.owner_ = std::move(owned);
  return v;
}

ValueType Value::type() const {
  if (array_ != nullptr) return ValueType::kArray;
  if (object_ != nullptr) return ValueType::kObject;
  switch (json_->type()) {
    case Json::value_t::boolean:
      return ValueType::kBoolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return ValueType::kNumber;
    case Json::value_t::string:
      return ValueType::kString;
    case Json::value_t::array:
      return ValueType::kArray;
    case Json::value_t::object:
      return ValueType::kObject;
    default:
      return ValueType::kNull;
  }
}

bool Value::truthy() const {
  switch (type()) {
    case ValueType::kNull:
      return false;
    case ValueType::kBoolean:
      return boolean();
    case ValueType::kNumber:
      return true;
    case ValueType::kString:
      return !string().empty();
    case ValueType::kArray:
    case ValueType::kObject:
      return size() != 0;
  }
  return false;
}

size_t Value::size() const {
  if (array_ != nullptr) return array_->size();
  if (object_ != nullptr) return object_->size();
  if (json_->is_array() || json_->is_object()) return json_->size();
  return 0;
}

Value Value::at(size_t i) const {
  if (array_ != nullptr) return (*array_)[i];
  return Value(&(*json_)[i], owner_);
}

Value Value::Field(std::string_view key) const {
  Value member;
  Find(key, &member);
  return member;
}

bool Value::Find(std::string_view key, Value* out) const {
  if (object_ != nullptr) {
    auto it =
        std::lower_bound(object_->begin(), object_->end(), key,
                         [](const auto& member, std::string_view k) { return member.first < k; });
    if (it == object_->end() || it->first != key) return false;
    *out = it->second;
    return true;
  }
  if (json_ == nullptr || !json_->is_object()) return false;
  const auto& members = json_->get_ref<const Json::object_t&>();
  auto it = members.find(key);
  if (it == members.end()) return false;
  *out = Value(&it->second, owner_);
  return true;
}

namespace {

// Takes the values of `json` from *budget; false when they do not fit.
bool Spend(const Json& json, size_t* budget) {
  if (*budget == 0) return false;
  --*budget;
  if (json.is_array() || json.is_object()) {
    for (const Json& child : json) {
      if (!Spend(child, budget)) return false;
    }
  }
  return true;
}

bool Spend(size_t* budget) {
  if (*budget == 0) return false;
  --*budget;
  return true;
}

// Takes every value of `value` from *budget, without copying anything; false when they
// do not fit.
bool Fits(const Value& value, size_t* budget) {
  if (value.json() != nullptr) return Spend(*value.json(), budget);
  if (!Spend(budget)) return false;
  if (value.is_array()) {
    for (size_t i = 0, n = value.size(); i < n; ++i) {
      if (!Fits(value.at(i), budget)) return false;
    }
    return true;
  }
  bool fits = true;
  value.ForEachMember([&](std::string_view, const Value& member) {
    if (fits && !Fits(member, budget)) fits = false;
  });
  return fits;
}

}  // namespace

Json Value::Copy() const {
  if (json_ != nullptr) return *json_;
  if (array_ != nullptr) {
    Json out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    elements.reserve(array_->size());
    for (const Value& element : *array_) elements.push_back(element.Copy());
    return out;
  }
  Json out = Json::object();
  for (const auto& [key, value] : *object_) out[key] = value.Copy();
  return out;
}

bool Value::ToJson(Json* out, size_t* budget) const {
  // Counted first, so an oversized result fails before anything is allocated.
  if (!Fits(*this, budget)) {
    *budget = 0;
    return false;
  }
  *out = Copy();
  return true;
}

bool Equal(const Value& a, const Value& b, size_t* budget) {
  if (a.json() != nullptr && b.json() != nullptr) return *a.json() == *b.json();
  if (!Spend(budget)) return false;
  const ValueType type = a.type();
  if (type != b.type()) return false;
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (type == ValueType::kArray) {
    for (size_t i = 0; i < n; ++i) {
      if (!Equal(a.at(i), b.at(i), budget)) return false;
    }
    return true;
  }
  // Objects: the same number of members and every member of one equal in the other.
  bool equal = true;
  a.ForEachMember([&](std::string_view key, const Value& value) {
    Value other;
    if (equal && (!b.Find(key, &other) || !Equal(value, other, budget))) equal = false;
  });
  return equal;
}

}  // namespace vaultry::jmespath
