/*
 * Turns a Json value into a stream of events and consumes such streams in three ways: building an
 * OrderedJson, building a JsonTree, or comparing with an existing node. WriteJsonEvents walks the
 * value with its own stack of open containers, and each sink keeps a matching stack to know where
 * the next value belongs. A key must therefore come just before its value, and every begin needs
 * its end.
 */
#include "base/json_events.h"

#include <bit>
#include <utility>

namespace vaultry {

namespace {

// Containers are handled by the caller and do not get here. Binary and discarded values share the
// default with null.
void WriteScalar(const Json& value, JsonEventSink& out) {
  switch (value.type()) {
    case Json::value_t::boolean:
      out.Boolean(value.get<bool>());
      return;
    case Json::value_t::number_integer:
      out.Integer(value.get<int64_t>());
      return;
    case Json::value_t::number_unsigned:
      out.Unsigned(value.get<uint64_t>());
      return;
    case Json::value_t::number_float:
      out.Double(value.get<double>());
      return;
    case Json::value_t::string:
      out.String(value.get_ref<const std::string&>());
      return;
    default:
      out.Null();
      return;
  }
}

}  // namespace

void WriteJsonEvents(const Json& value, JsonEventSink& out) {
  // The open containers, innermost last, each with its next child.
  struct Open {
    const Json* container;
    Json::const_iterator next;
  };
  std::vector<Open> open;
  // For {"a":[]} the first round sends BeginObject and Key, the second BeginArray; the array has
  // no children, so EndArray and EndObject follow in the same closing loop and the walk ends.
  const Json* current = &value;
  for (;;) {
    if (current->is_object() || current->is_array()) {
      if (current->is_object()) {
        out.BeginObject();
      } else {
        out.BeginArray();
      }
      open.push_back({current, current->cbegin()});
    } else {
      WriteScalar(*current, out);
    }
    // Close what has no children left, then go on with the next child.
    while (!open.empty() && open.back().next == open.back().container->cend()) {
      if (open.back().container->is_object()) {
        out.EndObject();
      } else {
        out.EndArray();
      }
      open.pop_back();
    }
    if (open.empty()) return;
    Open& parent = open.back();
    if (parent.container->is_object()) out.Key(parent.next.key());
    current = &*parent.next;
    // Advanced before the child is visited, so that the closing loop sees the following sibling,
    // or the end, once that child is done.
    ++parent.next;
  }
}

OrderedJson* OrderedJsonSink::Add(OrderedJson value) {
  if (open_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  OrderedJson& parent = *open_.back();
  if (parent.is_array()) {
    parent.push_back(std::move(value));
    return &parent.back();
  }
  // A new key is appended, while a repeated one yields the existing member, which keeps its place
  // and gets the new value.
  OrderedJson& member = parent[key_];
  member = std::move(value);
  return &member;
}

void JsonTreeSink::Key(std::string_view key) {
  // A document with ever new keys is copied key by key beyond this many, which bounds
  // what the set costs.
  constexpr size_t kMaxKnownKeys = 256;
  if (auto known = keys_.find(key); known != keys_.end()) {
    key_ = *known;
    return;
  }
  key_ = tree_.CopyText(key);
  // The set stores the tree's copy, not the caller's `key`, whose text may be gone after this
  // call.
  if (keys_.size() < kMaxKnownKeys) keys_.insert(key_);
}

void JsonTreeSink::End() {
  const Open container = open_.back();
  open_.pop_back();
  // Members inside the container have overwritten key_. In {"a":{"b":1}} it is "b" here and must
  // be "a" again before Add attaches the closed object to its parent.
  key_ = container.key;
  const JsonNode closed = tree_.NewContainer(
      {pending_.data() + container.first_child, pending_.size() - container.first_child},
      container.object);
  // The children are dropped only after NewContainer has read them, and before Add pushes the
  // closed container in their place.
  pending_.resize(container.first_child);
  Add(closed);
}

void JsonTreeSink::Add(const JsonNode& value) {
  if (open_.empty()) {
    root_ = value;
  } else {
    pending_.push_back(open_.back().object ? value.WithKey(key_) : value);
  }
}

JsonTree JsonTreeSink::Finish() {
  tree_.SetRoot(root_);
  return std::move(tree_);
}

// Hands out each expected node once and moves the position on. Once ok_ is false it stays false,
// because the sink then gets nullptr for every value.
const JsonNode* JsonMatchSink::Expected() {
  if (!ok_) return nullptr;
  if (open_.empty()) {
    if (done_) return nullptr;
    done_ = true;
    return root_;
  }
  Open& parent = open_.back();
  // Clearing member_ makes a second value without a new key fail.
  if (parent.node->is_object()) return std::exchange(member_, nullptr);
  if (parent.seen == parent.node->size()) return nullptr;
  return &(*parent.node)[parent.seen++];
}

void JsonMatchSink::Key(std::string_view key) {
  if (!ok_ || open_.empty()) return;
  Open& parent = open_.back();
  member_ = parent.node->Find(key);
  if (member_ == nullptr) {
    ok_ = false;
    return;
  }
  // The member's position picks its bit: position 3 gives 8. Begin turns away objects of more than
  // 64 members, which keeps the shift below 64.
  const uint64_t bit = uint64_t{1} << (member_ - parent.node->children().data());
  if ((parent.members & bit) != 0) {
    // A key given twice: the tree would keep only the last value.
    ok_ = false;
    return;
  }
  parent.members |= bit;
  ++parent.seen;
}

void JsonMatchSink::Scalar(const JsonNode& value) {
  const JsonNode* expected = Expected();
  if (expected == nullptr || expected->type() != value.type()) {
    ok_ = false;
    return;
  }
  switch (value.type()) {
    case JsonType::kInteger:
      ok_ = expected->integer() == value.integer();
      return;
    case JsonType::kUnsigned:
      ok_ = expected->unsigned_integer() == value.unsigned_integer();
      return;
    case JsonType::kDouble:
      // Comparing bits tells 0.0 from -0.0 and lets a NaN match an identical NaN.
      ok_ = std::bit_cast<uint64_t>(expected->number()) == std::bit_cast<uint64_t>(value.number());
      return;
    case JsonType::kString:
      ok_ = expected->string() == value.string();
      return;
    default:
      return;
  }
}

void JsonMatchSink::Begin(JsonType type) {
  const JsonNode* expected = Expected();
  if (expected == nullptr || expected->type() != type ||
      (type == JsonType::kObject && expected->size() > 64)) {
    ok_ = false;
    return;
  }
  open_.push_back({expected, 0, 0});
}

void JsonMatchSink::End() {
  // After a mismatch a Begin pushes nothing, so open_ no longer follows the events and must not be
  // touched.
  if (!ok_) return;
  // A count below the size means that expected members or elements never came.
  ok_ = open_.back().seen == open_.back().node->size();
  open_.pop_back();
}

}  // namespace vaultry
