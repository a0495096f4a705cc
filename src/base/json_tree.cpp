/*
 * Builds, searches, compares and converts the nodes of a JSON document. Nodes are small values
 * that point at characters and child nodes kept elsewhere; a tree's Storage hands out room for
 * both from blocks that stay where they are, so these pointers hold while the tree grows or is
 * moved. Members have to pass through SortMembers, or arrive sorted and unique, before they become
 * an object, because both Find and equality depend on that order.
 */
#include "base/json_tree.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "base/page_buffer.h"

namespace vaultry {

JsonNode JsonNode::Make(JsonType type, Payload payload, size_t size) {
  JsonNode node;
  node.type_ = static_cast<uint32_t>(type);
  node.payload_ = payload;
  // Sizes are kept in 32 bits, so a text's length or a child count must fit uint32_t.
  node.size_ = static_cast<uint32_t>(size);
  return node;
}

JsonNode JsonNode::Boolean(bool b) { return Make(b ? JsonType::kTrue : JsonType::kFalse, {}, 0); }
JsonNode JsonNode::Integer(int64_t i) { return Make(JsonType::kInteger, {.integer = i}, 0); }
JsonNode JsonNode::Unsigned(uint64_t u) {
  return Make(JsonType::kUnsigned, {.unsigned_integer = u}, 0);
}
JsonNode JsonNode::Double(double d) { return Make(JsonType::kDouble, {.number = d}, 0); }
JsonNode JsonNode::String(std::string_view text) {
  return Make(JsonType::kString, {.chars = text.data()}, text.size());
}
JsonNode JsonNode::Array(std::span<const JsonNode> elements) {
  return Make(JsonType::kArray, {.children = elements.data()}, elements.size());
}
JsonNode JsonNode::Object(std::span<const JsonNode> members) {
  return Make(JsonType::kObject, {.children = members.data()}, members.size());
}

JsonNode JsonNode::WithKey(std::string_view key) const {
  JsonNode node = *this;
  node.key_ = key.data();
  // The length shares a word with the type and has 28 bits, so a key must be shorter than
  // 268,435,456 bytes.
  node.key_size_ = static_cast<uint32_t>(key.size());
  return node;
}

// The type selects which union field is read. Whole numbers beyond 2^53 may be rounded:
// 18446744073709551615 becomes 1.8446744073709552e19.
double JsonNode::number() const {
  switch (type()) {
    case JsonType::kInteger:
      return static_cast<double>(payload_.integer);
    case JsonType::kUnsigned:
      return static_cast<double>(payload_.unsigned_integer);
    default:
      return payload_.number;
  }
}

const JsonNode* JsonNode::Find(std::string_view key) const {
  if (!is_object()) return nullptr;
  std::span<const JsonNode> members = children();
  if (members.size() <= kScannedMembers) {
    // Records have a few dozen members at most, most keys asked for are absent, and keys
    // of another length are passed over at once: a scan beats the search's comparisons.
    for (const JsonNode& member : members) {
      if (member.key() == key) return &member;
    }
    return nullptr;
  }
  auto it = std::lower_bound(
      members.begin(), members.end(), key,
      [](const JsonNode& member, std::string_view k) { return KeyLess(member.key(), k); });
  // The search yields the first key not less than the one asked for, which may be a different key.
  // With k0, k2, ... k64 as members, "k1" lands on "k10"; "k1" sorts before it, so the member is
  // absent.
  if (it == members.end() || KeyLess(key, it->key())) return nullptr;
  return &*it;
}

size_t SortMembers(std::span<JsonNode> members) {
  auto less = [](const JsonNode& a, const JsonNode& b) { return KeyLess(a.key(), b.key()); };
  if (members.size() <= 24) {
    // Objects are small: an insertion sort needs no buffer.
    for (size_t i = 1; i < members.size(); ++i) {
      JsonNode member = members[i];
      size_t j = i;
      // Only strictly greater members move up, so equal keys keep their original order, as the
      // stable sort below also ensures. The removal of duplicates depends on it.
      for (; j > 0 && less(member, members[j - 1]); --j) members[j] = members[j - 1];
      members[j] = member;
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  // Of equal keys (adjacent now, in their original order) the last one stays.
  size_t kept = 0;
  // Compacts in place: `kept` never passes `i`, so no unread member is overwritten. Sorted members
  // a:1, a:3, b:2 leave a:3, b:2 and return 2; what lies beyond that count is leftover and must be
  // ignored.
  for (size_t i = 0; i < members.size(); ++i) {
    if (kept > 0 && members[kept - 1].key() == members[i].key()) {
      members[kept - 1] = members[i];
    } else {
      members[kept++] = members[i];
    }
  }
  return kept;
}

bool operator==(const JsonNode& a, const JsonNode& b) {
  if (a.is_number() && b.is_number()) {
    const JsonType ta = a.type(), tb = b.type();
    // One double is enough to compare both as doubles, so a large whole number equals a double
    // that it rounds to.
    if (ta == JsonType::kDouble || tb == JsonType::kDouble) return a.number() == b.number();
    if (ta == tb)
      return ta == JsonType::kInteger ? a.integer() == b.integer()
                                      : a.unsigned_integer() == b.unsigned_integer();
    const JsonNode& i = ta == JsonType::kInteger ? a : b;
    const JsonNode& u = ta == JsonType::kInteger ? b : a;
    // The sign is checked before the cast, which would turn -1 into UINT64_MAX and make the two
    // compare equal.
    return i.integer() >= 0 && static_cast<uint64_t>(i.integer()) == u.unsigned_integer();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case JsonType::kString:
      return a.string() == b.string();
    case JsonType::kArray:
    case JsonType::kObject: {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        // Comparing by position suffices for objects because both sides are sorted with unique
        // keys. Keys are compared here since the comparison of two nodes ignores the keys they
        // carry themselves.
        if (a.is_object() && a[i].key() != b[i].key()) return false;
        if (!(a[i] == b[i])) return false;
      }
      return true;
    }
    // Null, true and false are types of their own, so equal types already mean equal values.
    default:
      return true;
  }
}

// Gives each whole number a single form: 9223372036854775807 becomes an Integer,
// 9223372036854775808 an Unsigned.
JsonNode WholeNumber(uint64_t u) {
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return JsonNode::Integer(static_cast<int64_t>(u));
  }
  return JsonNode::Unsigned(u);
}

// Held through a pointer, so that moving a tree leaves even the root node at its address.
struct JsonTree::Storage {
  struct FreeNodes {
    // Blocks are raw memory from operator new, possibly with an end where no node was constructed,
    // so they are released without running destructors.
    void operator()(JsonNode* nodes) const { ::operator delete(nodes); }
  };

  JsonNode root;
  // Shared, so that it can outlive the nodes (shared_text).
  SharedText text;
  // Nodes come from blocks that grow with the tree; a block's unused end is never
  // touched, so large blocks cost address space, not memory.
  std::vector<std::unique_ptr<JsonNode, FreeNodes>> node_blocks;
  JsonNode* next_node = nullptr;
  size_t nodes_left = 0;
  // Counts nodes handed out, not room set aside; it sets the size of the next block.
  size_t nodes_total = 0;
  std::vector<std::unique_ptr<char[]>> text_blocks;
  char* next_char = nullptr;
  size_t chars_left = 0;
  std::vector<std::shared_ptr<const void>> retained;
  std::unique_ptr<PageBuffer> node_room;  // the nodes ReserveNodes set aside room for
};

JsonTree::JsonTree() : storage_(std::make_unique<Storage>()) {}
JsonTree::JsonTree(SharedText text) : JsonTree() { storage_->text = std::move(text); }
// The moves and the destructor are defaulted here, where Storage is complete, as unique_ptr needs
// in order to delete it.
JsonTree::JsonTree(JsonTree&&) noexcept = default;
JsonTree& JsonTree::operator=(JsonTree&&) noexcept = default;
JsonTree::~JsonTree() = default;

const JsonNode& JsonTree::root() const { return storage_->root; }
// Copies the node alone: whatever it points at must be owned or retained by the tree.
void JsonTree::SetRoot(const JsonNode& root) { storage_->root = root; }

// Takes nodes from the front of the current free room. When `count` does not fit, a new block
// starts and the rest of the old room stays unused, so that the nodes of one call are always
// adjacent.
JsonNode* JsonTree::NewNodes(size_t count) {
  Storage& s = *storage_;
  if (count > s.nodes_left) {
    constexpr size_t kMinBlock = 64, kMaxBlock = size_t{1} << 16;
    // Half of the nodes so far, within 64 and 65,536, but at least `count`: after 1,000 nodes a
    // request for 10 gets a block of 500, and one for 100,000 gets exactly that many.
    const size_t block = std::max(count, std::clamp(s.nodes_total / 2, kMinBlock, kMaxBlock));
    s.node_blocks.emplace_back(static_cast<JsonNode*>(::operator new(block * sizeof(JsonNode))));
    s.next_node = s.node_blocks.back().get();
    s.nodes_left = block;
  }
  JsonNode* nodes = s.next_node;
  for (size_t i = 0; i < count; ++i) new (nodes + i) JsonNode();
  s.next_node += count;
  s.nodes_left -= count;
  s.nodes_total += count;
  return nodes;
}

void JsonTree::ReserveNodes(size_t count) {
  Storage& s = *storage_;
  // The division guards the multiplication after it against overflow, so the order of these checks
  // matters.
  if (s.node_room || count <= s.nodes_left || count > SIZE_MAX / sizeof(JsonNode) ||
      count * sizeof(JsonNode) < PageBuffer::kHugePage) {
    return;
  }
  s.node_room = PageBuffer::Make(count * sizeof(JsonNode));
  if (!s.node_room) return;  // the blocks of the usual kind will do
  // From here on NewNodes draws on this room; whatever was left of an earlier block is given up.
  // Once the room is used up, NewNodes returns to ordinary blocks.
  s.next_node = reinterpret_cast<JsonNode*>(s.node_room->Extend(count * sizeof(JsonNode)));
  s.nodes_left = count;
}

std::string_view JsonTree::CopyText(std::string_view text) {
  Storage& s = *storage_;
  if (text.size() > s.chars_left) {
    constexpr size_t kBlock = 16 * 1024;
    // A text longer than 16 KiB gets a block of its own size. The copy has no terminating zero;
    // its length is in the returned view.
    const size_t block = std::max(text.size(), kBlock);
    s.text_blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    s.next_char = s.text_blocks.back().get();
    s.chars_left = block;
  }
  char* copy = s.next_char;
  // An empty view may have a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  s.next_char += text.size();
  s.chars_left -= text.size();
  return {copy, text.size()};
}

void JsonTree::Retain(std::shared_ptr<const void> owner) {
  // Only the latest owner is compared, which is enough to keep a run of nodes from the same owner
  // from adding an entry each.
  if (owner && (storage_->retained.empty() || storage_->retained.back() != owner)) {
    storage_->retained.push_back(std::move(owner));
  }
}

JsonNode JsonTree::NewContainer(std::span<JsonNode> children, bool object) {
  // Sorting comes first so that room is taken only for the members that remain.
  if (object) children = children.first(SortMembers(children));
  JsonNode* nodes = NewNodes(children.size());
  // The copy is shallow: the children's own texts and children are still referred to where they
  // are, and must live as long as the tree.
  std::copy(children.begin(), children.end(), nodes);
  return object ? JsonNode::Object({nodes, children.size()})
                : JsonNode::Array({nodes, children.size()});
}

std::string_view JsonTree::text() const { return storage_->text.view(); }

SharedText JsonTree::shared_text() const { return storage_->text; }

const char* TypeName(const JsonNode& node) {
  switch (node.type()) {
    case JsonType::kNull:
      return "null";
    case JsonType::kFalse:
    case JsonType::kTrue:
      return "boolean";
    case JsonType::kInteger:
    case JsonType::kUnsigned:
    case JsonType::kDouble:
      return "number";
    case JsonType::kString:
      return "string";
    case JsonType::kArray:
      return "array";
    case JsonType::kObject:
      return "object";
  }
  return "null";
}

Json ToJson(const JsonNode& node) {
  switch (node.type()) {
    case JsonType::kNull:
      return Json();
    case JsonType::kFalse:
    case JsonType::kTrue:
      return Json(node.boolean());
    case JsonType::kInteger:
      return Json(node.integer());
    case JsonType::kUnsigned:
      return Json(node.unsigned_integer());
    case JsonType::kDouble:
      return Json(node.number());
    case JsonType::kString:
      return Json(std::string(node.string()));
    case JsonType::kArray: {
      Json out = Json::array();
      auto& elements = out.get_ref<Json::array_t&>();
      elements.reserve(node.size());
      for (const JsonNode& element : node.children()) elements.push_back(ToJson(element));
      return out;
    }
    case JsonType::kObject: {
      Json out = Json::object();
      auto& members = out.get_ref<Json::object_t&>();
      for (const JsonNode& member : node.children()) {
        // Members arrive in key order, so the end is the right hint and spares a search for each
        // insertion.
        members.emplace_hint(members.end(), std::string(member.key()), ToJson(member));
      }
      return out;
    }
  }
  return Json();
}

namespace {

// Either kind of generic value: sorted-key or insertion-ordered.
template <typename J>
JsonNode Convert(const J& json, JsonTree& tree) {
  // Room for all children is taken before they are converted. The recursion takes more nodes from
  // the tree meanwhile, but `nodes` stays valid because existing blocks do not move.
  switch (json.type()) {
    case J::value_t::boolean:
      return JsonNode::Boolean(json.template get<bool>());
    case J::value_t::number_integer:
      return JsonNode::Integer(json.template get<int64_t>());
    case J::value_t::number_unsigned:
      return WholeNumber(json.template get<uint64_t>());
    case J::value_t::number_float:
      return JsonNode::Double(json.template get<double>());
    case J::value_t::string:
      // Texts and keys are copied, so the tree does not depend on `json` afterwards.
      return JsonNode::String(tree.CopyText(json.template get_ref<const std::string&>()));
    case J::value_t::array: {
      JsonNode* nodes = tree.NewNodes(json.size());
      size_t i = 0;
      for (const J& element : json) nodes[i++] = Convert(element, tree);
      return JsonNode::Array({nodes, json.size()});
    }
    case J::value_t::object: {
      JsonNode* nodes = tree.NewNodes(json.size());
      size_t i = 0;
      for (auto it = json.begin(); it != json.end(); ++it) {
        nodes[i++] = Convert(it.value(), tree).WithKey(tree.CopyText(it.key()));
      }
      // The keys of either kind are unique; a sorted object stays as it is.
      return JsonNode::Object({nodes, SortMembers({nodes, json.size()})});
    }
    default:
      // Null, and any kind without a counterpart among the node types, becomes null.
      return JsonNode();
  }
}

}  // namespace

JsonTree ToJsonTree(const Json& json) {
  JsonTree tree;
  tree.SetRoot(Convert(json, tree));
  return tree;
}

JsonTree ToJsonTree(const OrderedJson& json) {
  JsonTree tree;
  tree.SetRoot(Convert(json, tree));
  return tree;
}

}  // namespace vaultry
