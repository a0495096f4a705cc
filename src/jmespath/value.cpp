#include "jmespath/value.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vaultry::jmespath {
namespace {

// Shared by the null and boolean values. They live as long as the program, so the values pointing
// at them need no owner.
const JsonNode kNull;
const JsonNode kTrue = JsonNode::Boolean(true);
const JsonNode kFalse = JsonNode::Boolean(false);

// A text the evaluator computed, with the node that refers to it.
struct OwnedString {
  // `text` must be declared before `node`, which is built from it. The object is created in place
  // and not copied afterwards, since a copy's node would still refer to the first object's text.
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

// Has no owner: the caller must keep the node alive for as long as this value, or one taken from
// it, is in use.
Value Value::Borrow(const JsonNode& node) { return Value(&node, nullptr); }

Value Value::Own(JsonTree tree) { return Share(std::make_shared<const JsonTree>(std::move(tree))); }

Value Value::Share(std::shared_ptr<const JsonTree> tree) {
  // The root is fetched before `tree` is moved from. Its address stays good because the move hands
  // over the pointer and leaves the tree where it is.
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
  // A new Value points at kNull. That has to be cleared, because Fits and Copy look at node_ first
  // and would treat the array as null.
  v.node_ = nullptr;
  v.array_ = owned.get();
  v.owner_ = std::move(owned);
  return v;
}

Value Value::FromObject(Object members) {
  const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (members.size() <= 16) {
    // A multi-select's few members: an insertion sort is stable and needs no buffer.
    for (size_t i = 1; i < members.size(); ++i) {
      for (size_t j = i; j > 0 && less(members[j], members[j - 1]); --j) {
        std::swap(members[j], members[j - 1]);
      }
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  // Keep the last of equal keys.
  size_t kept = 0;
  for (size_t i = 0; i < members.size(); ++i) {
    if (kept > 0 && members[kept - 1].first == members[i].first) {
      members[kept - 1].second = std::move(members[i].second);
    } else {
      if (kept != i) members[kept] = std::move(members[i]);
      ++kept;
    }
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  auto owned = std::make_shared<const Object>(std::move(members));
  Value v;
  v.node_ = nullptr;
  v.object_ = owned.get();
  v.owner_ = std::move(owned);
  return v;
}

// array_ and object_ are tested first because node_ is null when either is set. The three JSON
// number types count as one type here, as do true and false.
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
      // Zero counts as true; only null, false and empty strings, arrays and objects are false.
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

// The index must be below size(); the array access does not check it. An element of a node gets
// the same owner, so it stays valid after this value is gone.
Value Value::at(size_t i) const {
  if (array_ != nullptr) return (*array_)[i];
  return Value(&(*node_)[i], owner_);
}

// A missing key gives null, just like a member that holds null. Use Find to tell the two apart.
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
  // Reached with a null node_ when the value is a computed array, which has no members. On failure
  // *out is left untouched.
  if (node_ == nullptr) return false;
  const JsonNode* member = node_->Find(key);
  if (member == nullptr) return false;
  *out = Value(member, owner_);
  return true;
}

namespace {

// Takes `units` from *budget; false, leaving it 0, when they do not fit.
bool Take(size_t units, size_t* budget) {
  // An exact fit is refused too, so success leaves at least 1 and a budget of 0 can only mean that
  // it ran out. From 5, taking 4 leaves 1, while taking 5 fails.
  if (units >= *budget) {
    *budget = 0;
    return false;
  }
  *budget -= units;
  return true;
}

// Takes the weight of `node` from *budget, stopping as soon as it runs out.
// What `node` weighs without its children: one for the value, and the bytes of its key
// and its text.
size_t OwnWeight(const JsonNode& node) {
  return 1 + node.key().size() + (node.is_string() ? node.string().size() : 0);
}

bool TakeWeight(const JsonNode& node, size_t* budget) {
  if (!Take(OwnWeight(node), budget)) return false;
  for (const JsonNode& child : node.children()) {
    if (!TakeWeight(child, budget)) return false;
  }
  return true;
}

bool FitsMember(std::string_view key, const Value& value, size_t* budget) {
  return Take(key.size(), budget) && value.Fits(budget);
}

// Two texts equal, for the bytes compared.
bool SameText(std::string_view a, std::string_view b, size_t* budget) {
  // Different lengths settle the answer without a charge. Otherwise the bytes are paid for before
  // they are compared.
  if (a.size() != b.size()) return false;
  return Take(a.size(), budget) && a == b;
}

// Three-way comparison of an integer with a double, exact for every value of both: the
// double's whole part is compared as an integer, then its fraction decides a tie.
template <typename Integer>
int CompareWithDouble(Integer i, double d) {
  // 2^63 or 2^64: the first power of two outside Integer, exactly representable.
  constexpr double kEnd = std::is_signed_v<Integer> ? 0x1p63 : 0x1p64;
  constexpr double kStart = std::is_signed_v<Integer> ? -0x1p63 : 0.0;
  if (std::isnan(d)) return 0;  // unordered; no JSON number is NaN
  // Both range checks must come before the cast below, because converting a double outside
  // Integer's range is undefined behaviour. The lower bound itself is representable and passes.
  if (d >= kEnd) return -1;
  if (d < kStart) return 1;
  const double whole = std::trunc(d);
  const auto w = static_cast<Integer>(whole);
  // Comparing as integers keeps digits a double would lose: 9007199254740993 against
  // 9007199254740992.0 gives 1, though converting the integer to double would make them equal.
  if (i != w) return i < w ? -1 : 1;
  if (whole == d) return 0;
  // The whole parts are equal here, so the fraction decides: 3 against 3.5 gives -1, and -3
  // against -3.5 gives 1, since trunc rounds toward zero.
  return whole < d ? -1 : 1;
}

template <typename T>
int ThreeWay(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

size_t Weight(const JsonNode& node) {
  // What TakeWeight takes from an unlimited budget, summed without one: every search
  // weighs its whole document first. Scalar children are added where they stand.
  size_t weight = OwnWeight(node);
  for (const JsonNode& child : node.children()) {
    weight += child.is_array() || child.is_object() ? Weight(child) : OwnWeight(child);
  }
  return weight;
}

bool Value::Fits(size_t* budget) const {
  if (node_ != nullptr) return TakeWeight(*node_, budget);
  if (!Take(1, budget)) return false;
  if (array_ != nullptr) {
    for (const Value& element : *array_) {
      if (!element.Fits(budget)) return false;
    }
    return true;
  }
  // With node_ and array_ both null, object_ is the one that is set.
  for (const auto& [key, value] : *object_) {
    if (!FitsMember(key, value, budget)) return false;
  }
  return true;
}

JsonNode Value::Copy(JsonTree& tree) const {
  // A borrowed node has no owner to hand over, so its document must outlive the tree built here.
  if (node_ != nullptr) {
    // Shared, not copied: the tree keeps what the node lives in alive.
    tree.Retain(owner_);
    return *node_;
  }
  if (array_ != nullptr) {
    // The block is allocated first and filled while nested copies allocate more from the same
    // tree, so NewNodes must leave earlier blocks in place.
    JsonNode* elements = tree.NewNodes(array_->size());
    for (size_t i = 0; i < array_->size(); ++i) elements[i] = (*array_)[i].Copy(tree);
    return JsonNode::Array({elements, array_->size()});
  }
  JsonNode* members = tree.NewNodes(object_->size());
  for (size_t i = 0; i < object_->size(); ++i) {
    const auto& [key, value] = (*object_)[i];
    // The key is copied into the tree because the object that holds it may be gone before the tree
    // is.
    members[i] = value.Copy(tree).WithKey(tree.CopyText(key));
  }
  return JsonNode::Object({members, object_->size()});
}

JsonTree Value::ToTree() const {
  JsonTree tree;
  tree.SetRoot(Copy(tree));
  return tree;
}

// False means different or out of budget; the caller tells them apart by looking for a budget of
// 0. Each pair visited costs 1, plus the bytes of texts and keys that get compared.
bool Equal(const Value& a, const Value& b, size_t* budget) {
  if (!Take(1, budget)) return false;
  // A part of the document compared with itself, as in `a == a`.
  if (a.node() != nullptr && a.node() == b.node()) return true;
  const ValueType type = a.type();
  if (type != b.type()) return false;
  switch (type) {
    case ValueType::kNull:
      return true;
    case ValueType::kBoolean:
      return a.boolean() == b.boolean();
    case ValueType::kNumber:
      // Numbers compare by value across their JSON types, so 1 equals 1.0. node() is set for them,
      // since only arrays and objects exist without a node.
      return CompareNumbers(*a.node(), *b.node()) == 0;
    case ValueType::kString:
      return SameText(a.string(), b.string(), budget);
    case ValueType::kArray:
    case ValueType::kObject:
      break;
  }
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
  // The visit goes through every member, so `equal` makes the remaining calls do nothing after a
  // mismatch. Matching counts stand for matching key sets only because keys are unique, which
  // FromObject ensures for computed objects.
  a.ForEachMember([&](std::string_view key, const Value& value) {
    Value other;
    if (equal &&
        (!Take(key.size(), budget) || !b.Find(key, &other) || !Equal(value, other, budget))) {
      equal = false;
    }
  });
  return equal;
}

bool Less(const Value& a, const Value& b, size_t* budget) {
  // Both values must be numbers or both strings; only `a` is tested, and a mixed pair must be
  // ruled out by the caller.
  if (a.is_number()) return Take(1, budget) && CompareNumbers(*a.node(), *b.node()) < 0;
  const std::string_view x = a.string();
  const std::string_view y = b.string();
  // Texts are charged for their common prefix, which is what the comparison reads.
  const size_t shorter = std::min(x.size(), y.size());
  // Bounded by the shorter text, so neither is read past its end. "abcd" against "abxy" shares 2
  // bytes and costs 3.
  const size_t common = static_cast<size_t>(
      std::mismatch(x.begin(), x.begin() + static_cast<ptrdiff_t>(shorter), y.begin()).first -
      x.begin());
  return Take(1 + common, budget) && x < y;
}

int CompareNumbers(const JsonNode& a, const JsonNode& b) {
  const JsonType ta = a.type();
  const JsonType tb = b.type();
  if (ta == JsonType::kDouble && tb == JsonType::kDouble) return ThreeWay(a.number(), b.number());
  if (tb == JsonType::kDouble) {
    return ta == JsonType::kInteger ? CompareWithDouble(a.integer(), b.number())
                                    : CompareWithDouble(a.unsigned_integer(), b.number());
  }
  // Swaps the operands so that the double is on the right, where the branch above handles it, and
  // negates the result. The recursion goes one level deep.
  if (ta == JsonType::kDouble) return -CompareNumbers(b, a);
  // Two integers: a negative one is below every unsigned one.
  if (ta == tb) {
    return ta == JsonType::kInteger ? ThreeWay(a.integer(), b.integer())
                                    : ThreeWay(a.unsigned_integer(), b.unsigned_integer());
  }
  if (ta == JsonType::kInteger) {
    // The sign is tested before the cast, which would turn -1 into the largest uint64_t and place
    // it above every other number.
    return a.integer() < 0 ? -1
                           : ThreeWay(static_cast<uint64_t>(a.integer()), b.unsigned_integer());
  }
  return -CompareNumbers(b, a);
}

}  // namespace vaultry::jmespath
