#include "jmespath/value.h"

#include <algorithm>

namespace vaultry::jmespath {
namespace {

const JsonNode kNull;
const JsonNode kTrue = JsonNode::Boolean(true);
const JsonNode kFalse = JsonNode::Boolean(false);

// A text the evaluator computed, with the node that refers to it.
struct OwnedString {
  explicit OwnedString(std::string s) : text(std::move(s)), node(JsonNode::String(text)) {}
  std::string text;
  JsonNode node;
};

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

Value::Value() : node_(&kNull) {}

Value Value::Borrow(const JsonNode& node) { return Value(&node, nullptr); }

Value Value::Own(JsonTree tree) { return Share(std::make_shared<const JsonTree>(std::move(tree))); }

Value Value::Share(std::shared_ptr<const JsonTree> tree) {
  const JsonNode* root = &tree->root();
  return Value(root, std::move(tree));
}

Value Value::Boolean(bool b) { return Value(b ? &kTrue : &kFalse, nullptr); }

Value Value::Number(double d) {
  auto owned = std::make_shared<const JsonNode>(JsonNode::Double(d));
  const JsonNode* node = owned.get();
  return Value(node, std::move(owned));
}

Value Value::String(std::string s) {
  auto owned = std::make_shared<const OwnedString>(std::move(s));
  const JsonNode* node = &owned->node;
  return Value(node, std::move(owned));
}

Value Value::FromArray(Array elements) {
  auto owned = std::make_shared<const Array>(std::move(elements));
  Value v;
  v.node_ = nullptr;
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
  v.node_ = nullptr;
  v.object_ = owned.get();
  v.owner_ = std::move(owned);
  return v;
}

ValueType Value::type() const {
  if (array_ != nullptr) return ValueType::kArray;
  if (object_ != nullptr) return ValueType::kObject;
  switch (node_->type()) {
    case JsonType::kNull:
      return ValueType::kNull;
    case JsonType::kFalse:
    case JsonType::kTrue:
      return ValueType::kBoolean;
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
      return ValueType::kNumber;
    case JsonType::kString:
      return ValueType::kString;
    case JsonType::kArray:
      return ValueType::kArray;
    case JsonType::kObject:
      return ValueType::kObject;
  }
  return ValueType::kNull;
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
  return node_->size();
}

Value Value::at(size_t i) const {
  if (array_ != nullptr) return (*array_)[i];
  return Value(&(*node_)[i], owner_);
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
  if (node_ == nullptr) return false;
  const JsonNode* member = node_->Find(key);
  if (member == nullptr) return false;
  *out = Value(member, owner_);
  return true;
}

namespace {

// Takes the values of `node` from *budget; false when they do not fit.
bool Spend(const JsonNode& node, size_t* budget) {
  if (*budget == 0) return false;
  --*budget;
  for (const JsonNode& child : node.children()) {
    if (!Spend(child, budget)) return false;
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
  if (value.node() != nullptr) return Spend(*value.node(), budget);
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

JsonNode Value::Copy(JsonTree& tree) const {
  if (node_ != nullptr) {
    // Shared, not copied: the tree keeps what the node lives in alive.
    tree.Retain(owner_);
    return *node_;
  }
  if (array_ != nullptr) {
    JsonNode* elements = tree.NewNodes(array_->size());
    for (size_t i = 0; i < array_->size(); ++i) elements[i] = (*array_)[i].Copy(tree);
    return JsonNode::Array({elements, array_->size()});
  }
  JsonNode* members = tree.NewNodes(object_->size());
  for (size_t i = 0; i < object_->size(); ++i) {
    const auto& [key, value] = (*object_)[i];
    members[i] = value.Copy(tree).WithKey(tree.CopyText(key));
  }
  return JsonNode::Object({members, object_->size()});
}

bool Value::ToTree(JsonTree* out, size_t* budget) const {
  // Counted first, so an oversized result fails before anything is allocated. A node
  // is shared whole and needs no count.
  if (node_ == nullptr && !Fits(*this, budget)) {
    *budget = 0;
    return false;
  }
  JsonTree tree;
  tree.SetRoot(Copy(tree));
  *out = std::move(tree);
  return true;
}

bool Equal(const Value& a, const Value& b, size_t* budget) {
  if (a.node() != nullptr && b.node() != nullptr) return *a.node() == *b.node();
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
