// A JSON value written as a sequence of events, so that one writer can produce several
// forms of the same value: the insertion-ordered generic value that request bodies need,
// or a compact JsonTree for printing, without going through the other (a long listing's
// tree is made while its resources are decoded, one at a time).
//
// Events come in document order: a scalar; or BeginArray, the elements, EndArray; or
// BeginObject, then Key and a value for each member, EndObject.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "base/json_tree.h"

namespace vaultry {

// Receives the events of one value.
class JsonEventSink {
 public:
  virtual ~JsonEventSink() = default;

  virtual void BeginObject() = 0;
  // The key of the member whose value comes next.
  virtual void Key(std::string_view key) = 0;
  virtual void EndObject() = 0;
  virtual void BeginArray() = 0;
  virtual void EndArray() = 0;
  virtual void Null() = 0;
  virtual void Boolean(bool b) = 0;
  virtual void Integer(int64_t i) = 0;
  virtual void Unsigned(uint64_t u) = 0;
  virtual void Double(double d) = 0;
  virtual void String(std::string_view text) = 0;
};

// Writes `value` as events; objects in their key order. Iterative, so a deeply nested
// value costs heap, not stack.
void WriteJsonEvents(const Json& value, JsonEventSink& out);

// Builds an insertion-ordered generic value: members in the order their keys came (a key
// that comes again replaces the value in its first place).
class OrderedJsonSink final : public JsonEventSink {
 public:
  void BeginObject() override { Open(OrderedJson::object()); }
  void Key(std::string_view key) override { key_.assign(key); }
  void EndObject() override { open_.pop_back(); }
  void BeginArray() override { Open(OrderedJson::array()); }
  void EndArray() override { open_.pop_back(); }
  void Null() override { Add(nullptr); }
  void Boolean(bool b) override { Add(b); }
  void Integer(int64_t i) override { Add(i); }
  void Unsigned(uint64_t u) override { Add(u); }
  void Double(double d) override { Add(d); }
  void String(std::string_view text) override { Add(std::string(text)); }

  // Hands over the value; the sink may not be used afterwards.
  OrderedJson Finish() { return std::move(root_); }

 private:
  // Places `value` where the events say and returns where it now is.
  OrderedJson* Add(OrderedJson value);
  void Open(OrderedJson container) { open_.push_back(Add(std::move(container))); }

  OrderedJson root_;
  // The containers whose end has not come yet, innermost last. Only the innermost one
  // grows, so none of them moves while they are open.
  std::vector<OrderedJson*> open_;
  std::string key_;
};

// Builds a compact tree. Texts and keys are copied into the tree, and objects come out
// as the parser makes them: members sorted by key, the last of equal keys kept.
class JsonTreeSink final : public JsonEventSink {
 public:
  JsonTreeSink() = default;
  JsonTreeSink(const JsonTreeSink&) = delete;
  JsonTreeSink& operator=(const JsonTreeSink&) = delete;

  void BeginObject() override { Begin(true); }
  void Key(std::string_view key) override;
  void EndObject() override { End(); }
  void BeginArray() override { Begin(false); }
  void EndArray() override { End(); }
  void Null() override { Add(JsonNode()); }
  void Boolean(bool b) override { Add(JsonNode::Boolean(b)); }
  void Integer(int64_t i) override { Add(JsonNode::Integer(i)); }
  // Stored as an Integer where it fits, as the parser reads whole numbers.
  void Unsigned(uint64_t u) override { Add(WholeNumber(u)); }
  void Double(double d) override { Add(JsonNode::Double(d)); }
  void String(std::string_view text) override { Add(JsonNode::String(tree_.CopyText(text))); }

  // A whole value, taken as it is instead of as its events: `node` is not copied, so what
  // holds it must be given to Retain.
  void Node(const JsonNode& node) { Add(node); }
  // Keeps `owner` alive as long as the tree.
  void Retain(std::shared_ptr<const void> owner) { tree_.Retain(std::move(owner)); }

  // Hands over the tree. The events must have made one complete value; the sink may not
  // be used afterwards.
  JsonTree Finish();

 private:
  // A container whose end has not come yet.
  struct Open {
    size_t first_child;    // its children are pending_[first_child...]
    std::string_view key;  // its own key, when it is a member
    bool object;
  };

  void Begin(bool object) { open_.push_back({pending_.size(), key_, object}); }
  void End();
  void Add(const JsonNode& value);

  JsonTree tree_;
  JsonNode root_;
  // The children of all open containers, innermost last; one stack serves them all.
  std::vector<JsonNode> pending_;
  std::vector<Open> open_;
  std::string_view key_;  // the last key given, in the tree
  // Every key given so far, each copied into the tree once: a list of records repeats
  // the same few keys in every element.
  std::unordered_set<std::string_view> keys_;
};

// Tells whether the events of one value describe exactly `expected`, as the tree that a
// JsonTreeSink would make of them: the same members, elements and strings, numbers of the
// same kind and bits, so that either is written as the same text. Objects of more than
// 64 members never match.
class JsonMatchSink final : public JsonEventSink {
 public:
  explicit JsonMatchSink(const JsonNode& expected) : root_(&expected) {}

  void BeginObject() override { Begin(JsonType::kObject); }
  void Key(std::string_view key) override;
  void EndObject() override { End(); }
  void BeginArray() override { Begin(JsonType::kArray); }
  void EndArray() override { End(); }
  void Null() override { Scalar(JsonNode()); }
  void Boolean(bool b) override { Scalar(JsonNode::Boolean(b)); }
  void Integer(int64_t i) override { Scalar(JsonNode::Integer(i)); }
  void Unsigned(uint64_t u) override { Scalar(WholeNumber(u)); }
  void Double(double d) override { Scalar(JsonNode::Double(d)); }
  void String(std::string_view text) override { Scalar(JsonNode::String(text)); }

  // True once the events made one complete value equal to `expected`.
  bool matched() const { return ok_ && done_ && open_.empty(); }

 private:
  // A container whose end has not come yet.
  struct Open {
    const JsonNode* node;
    size_t seen;       // elements or members matched so far
    uint64_t members;  // of an object: which members matched, by position
  };

  // The node that the value now coming must equal; nullptr when there is none.
  const JsonNode* Expected();
  void Scalar(const JsonNode& value);
  void Begin(JsonType type);
  void End();

  const JsonNode* root_;
  std::vector<Open> open_;
  const JsonNode* member_ = nullptr;  // the member named by the last key
  bool ok_ = true;
  bool done_ = false;
};

}  // namespace vaultry
