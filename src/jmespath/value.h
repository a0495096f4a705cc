// The values an expression works with while it is evaluated. A Value either refers to
// a JSON node it does not own (of the searched document or a literal of the expression),
// owns a node the evaluator computed, or is an array or object the evaluator built from
// other Values. Selecting parts of the document therefore never copies it: only what an
// expression builds is allocated, and ToTree lays out the final result.
//
// A Value that refers to the document is valid only while the document is alive and
// unchanged. Values are immutable and cheap to copy; copies share what they own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_tree.h"

namespace vaultry::jmespath {

enum class ValueType { kNull, kBoolean, kNumber, kString, kArray, kObject };

// The JMESPath name of a type: "null", "boolean", "number", "string", "array", "object".
const char* TypeName(ValueType type);

class Value {
 public:
  using Array = std::vector<Value>;
  // Members sorted by key, keys unique.
  using Object = std::vector<std::pair<std::string, Value>>;

  // null.
  Value();

  // Refers to `node`, which must outlive the Value and every Value taken from it.
  static Value Borrow(const JsonNode& node);
  static Value Own(JsonTree tree);
  // Refers to the root of `tree` and keeps it alive.
  static Value Share(std::shared_ptr<const JsonTree> tree);
  static Value Boolean(bool b);
  static Value Number(double d);
  static Value String(std::string s);
  static Value FromArray(Array elements);
  // `members` need not be sorted; a later member wins over an earlier one of the same key.
  static Value FromObject(Object members);

  ValueType type() const;
  bool is_null() const { return type() == ValueType::kNull; }
  bool is_array() const { return type() == ValueType::kArray; }
  bool is_object() const { return type() == ValueType::kObject; }
  bool is_string() const { return type() == ValueType::kString; }
  bool is_number() const { return type() == ValueType::kNumber; }

  // False for null, false, "", [] and {}; true otherwise.
  bool truthy() const;

  // The caller must have checked the type.
  bool boolean() const { return node_->boolean(); }
  double number() const { return node_->number(); }
  std::string_view string() const { return node_->string(); }

  // Number of elements or members of an array or object; 0 otherwise.
  size_t size() const;
  // Element `i` of an array; i < size().
  Value at(size_t i) const;
  // The member `key` of an object, null when absent or when this is not an object.
  Value Field(std::string_view key) const;
  // Sets *out to the member `key` of an object and returns true when there is one.
  bool Find(std::string_view key, Value* out) const;
  // Calls f(key, value) for each member of an object in ascending key order.
  template <typename F>
  void ForEachMember(F&& f) const;

  // The JSON node when this Value is one (not a built array or object), else nullptr.
  const JsonNode* node() const { return node_; }

  // Takes from *budget the size of the value written out in full: one per value (values
  // of the document count too, however often they are repeated) plus the bytes of its
  // texts and keys. Built arrays and objects share their parts, so a short expression
  // can describe a result far larger than the document. Returns false, with *budget 0,
  // when it does not fit.
  bool Fits(size_t* budget) const;

  // The value as the root of a tree, which refers to (and keeps alive) what the Value
  // refers to; a borrowed document must outlive it. Only built arrays and objects are
  // laid out anew: check Fits first.
  JsonTree ToTree() const;

 private:
  JsonNode Copy(JsonTree& tree) const;

  Value(const JsonNode* node, std::shared_ptr<const void> owner)
      : node_(node), owner_(std::move(owner)) {}

  const JsonNode* node_ = nullptr;
  const Array* array_ = nullptr;
  const Object* object_ = nullptr;
  // Keeps whatever the three pointers point into alive when the evaluator built it.
  std::shared_ptr<const void> owner_;
};

// The budgets below count units: one value visited or laid out, or one byte of a text or
// key read or written. An operation that finds its budget too small leaves it at 0, so
// 0 means spent.

// The size of `node` as Fits counts it: one per value plus the bytes of its texts and keys.
size_t Weight(const JsonNode& node);

// Deep equality; numbers by value. Each pair of values visited and each byte of text
// compared takes one from *budget; when it runs out the answer is false and *budget 0.
bool Equal(const Value& a, const Value& b, size_t* budget);

// Orders two numbers, or two texts by their bytes; `a` and `b` have the same type. The
// comparison takes one from *budget, and one more for each byte of text compared; when
// it runs out the answer is false and *budget 0.
bool Less(const Value& a, const Value& b, size_t* budget);

// -1, 0 or 1 as `a` is below, equal to or above `b`, two numbers of any kind, compared
// exactly: integers beyond 2^53 keep every digit, also against a double.
int CompareNumbers(const JsonNode& a, const JsonNode& b);

template <typename F>
void Value::ForEachMember(F&& f) const {
  if (object_ != nullptr) {
    for (const auto& [key, value] : *object_) f(std::string_view(key), value);
  } else if (node_ != nullptr && node_->is_object()) {
    for (const JsonNode& member : node_->children()) f(member.key(), Value(&member, owner_));
  }
}

}  // namespace vaultry::jmespath
