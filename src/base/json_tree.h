// A compact, immutable JSON document for reading large answers fast.
//
// The generic `Json` value suits records that are built and changed; reading a document
// of many megabytes into it costs several times the text in small allocations. A
// JsonTree instead keeps the text it was parsed from, unchanged, and refers to its
// strings where they stand (only those with escapes are decoded into a copy). It lays
// every value out as one 24-byte JsonNode in a few large blocks, with the elements of an
// array or the members of an object side by side. Objects keep their members sorted by
// key, keys unique (the last of equal keys wins, as with `Json`), so they are written in
// the same order and searched by binary search.
//
// Trees come from the parser (json_parser.h), from a model's writer (json_events.h) or
// from a generic value (ToJsonTree); json_writer.h writes them as text.
//
//   Result<JsonTree> tree = ParseJsonTree(std::move(text));
//   const JsonNode* name = tree->root().Find("name");
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/shared_text.h"

namespace vaultry {

enum class JsonType : uint8_t {
  kNull,
  kFalse,
  kTrue,
  kInteger,   // a whole number that fits int64_t, read exactly
  kUnsigned,  // a whole number above INT64_MAX that fits uint64_t, read exactly
  kDouble,
  kString,
  kArray,
  kObject,
};

// One value. Nodes refer to their text, elements and members without owning them: they
// stay valid while the JsonTree (or whatever else holds that storage) is alive.
class JsonNode {
 public:
  // null.
  JsonNode() : payload_{}, type_(static_cast<uint32_t>(JsonType::kNull)), key_size_(0) {}

  static JsonNode Boolean(bool b);
  static JsonNode Integer(int64_t i);
  static JsonNode Unsigned(uint64_t u);
  static JsonNode Double(double d);
  // Refers to `text`, which must outlive the node.
  static JsonNode String(std::string_view text);
  // Refers to `elements`, which must outlive the node.
  static JsonNode Array(std::span<const JsonNode> elements);
  // Refers to `members`: nodes with keys, sorted by key, keys unique.
  static JsonNode Object(std::span<const JsonNode> members);

  // This node as a member named `key` (which must outlive it).
  JsonNode WithKey(std::string_view key) const;

  JsonType type() const { return static_cast<JsonType>(type_); }
  bool is_null() const { return type() == JsonType::kNull; }
  bool is_boolean() const { return type() == JsonType::kFalse || type() == JsonType::kTrue; }
  bool is_number() const {
    return type() == JsonType::kInteger || type() == JsonType::kUnsigned ||
           type() == JsonType::kDouble;
  }
  bool is_string() const { return type() == JsonType::kString; }
  bool is_array() const { return type() == JsonType::kArray; }
  bool is_object() const { return type() == JsonType::kObject; }

  // The caller must have checked the type.
  bool boolean() const { return type() == JsonType::kTrue; }
  // Any kind of number as a double.
  double number() const;
  int64_t integer() const { return payload_.integer; }
  uint64_t unsigned_integer() const { return payload_.unsigned_integer; }
  std::string_view string() const { return {payload_.chars, size_}; }

  // Number of elements or members; 0 for anything else.
  size_t size() const { return is_array() || is_object() ? size_ : 0; }
  // The elements of an array or the members of an object (empty otherwise).
  std::span<const JsonNode> children() const { return {payload_.children, size()}; }
  const JsonNode& operator[](size_t i) const { return payload_.children[i]; }

  // The key of an object's member.
  std::string_view key() const { return {key_, key_size_}; }
  // The member `key` of an object; nullptr when absent or when this is not an object.
  const JsonNode* Find(std::string_view key) const;
  // Objects of up to this many members are scanned by Find, larger ones searched.
  static constexpr size_t kScannedMembers = 32;

 private:
  union Payload {
    double number;
    int64_t integer;
    uint64_t unsigned_integer;
    const char* chars;
    const JsonNode* children;
  };

  static JsonNode Make(JsonType type, Payload payload, size_t size);

  Payload payload_;
  const char* key_ = nullptr;
  uint32_t size_ = 0;
  uint32_t type_ : 4;
  uint32_t key_size_ : 28;
};

static_assert(sizeof(JsonNode) == 24, "nodes are laid out densely");

// Owns the storage of a document: its text, its nodes, copied texts, and anything else
// its nodes refer to. Moving a tree keeps every node where it is; a tree moved from may
// only be assigned to or destroyed.
class JsonTree {
 public:
  // A tree holding null.
  JsonTree();
  // A tree holding null that keeps `text` as the text it was read from, for a parser that
  // lays out the nodes of that text in it.
  explicit JsonTree(SharedText text);
  JsonTree(JsonTree&&) noexcept;
  JsonTree& operator=(JsonTree&&) noexcept;
  ~JsonTree();

  const JsonNode& root() const;
  void SetRoot(const JsonNode& root);

  // Room for `count` adjacent nodes owned by the tree, all null.
  JsonNode* NewNodes(size_t count);
  // Sets aside room for the next `count` nodes, for a tree about to grow large: room of
  // 2 MiB and more is taken from the system at once (page_buffer.h), where huge pages may
  // back it. Smaller counts, and any call after the first, change nothing.
  void ReserveNodes(size_t count);
  // An array or object of copies of `children`, laid out side by side in the tree. An
  // object's members are sorted by key first, in place, and all but the last of equal
  // keys dropped.
  JsonNode NewContainer(std::span<JsonNode> children, bool object);
  // A copy of `text` owned by the tree.
  std::string_view CopyText(std::string_view text);
  // Keeps `owner` alive as long as the tree, for nodes that refer into it.
  void Retain(std::shared_ptr<const void> owner);
  // The text the tree was parsed from, as it came; empty for a tree built otherwise.
  std::string_view text() const;
  // The same text, kept alive for as long as the caller holds it, also after the tree
  // is gone.
  SharedText shared_text() const;

 private:
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

// The order of members: keys as std::string_view's compare orders them, byte by byte as
// unsigned values; negative, zero or positive as `a` comes before `b`, is equal or comes
// after. Objects are sorted and searched by key all the time, and their keys are short:
// they are compared here eight bytes at a time (the last eight of the shorter key's length
// overlapping the ones before, which are equal by then), read as big-endian numbers so
// that the first byte that differs decides, and a key shorter than eight bytes byte by
// byte.
inline int KeyOrder(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  const auto word = [](const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
  };
  if (n >= 8) {
    for (size_t i = 0;; i += 8) {
      const size_t at = i + 8 <= n ? i : n - 8;
      const uint64_t x = word(a.data() + at), y = word(b.data() + at);
      if (x != y) return x < y ? -1 : 1;
      if (at == n - 8) break;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) {
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
      }
    }
  }
  return a.size() < b.size() ? -1 : a.size() == b.size() ? 0 : 1;
}
inline bool KeyLess(std::string_view a, std::string_view b) { return KeyOrder(a, b) < 0; }

// A whole number that arrives unsigned, as the parser reads it: an Integer wherever it
// fits, else Unsigned.
JsonNode WholeNumber(uint64_t u);

// Sorts `members` (nodes with keys) by key and removes all but the last of equal keys;
// returns how many remain at the front.
size_t SortMembers(std::span<JsonNode> members);

// Conversions to and from the generic value. The tree made from `json` owns copies of
// its texts; its objects have their members sorted by key, whatever order `json` kept.
Json ToJson(const JsonNode& node);
JsonTree ToJsonTree(const Json& json);
JsonTree ToJsonTree(const OrderedJson& json);

// The name of the node's type as the generic value names it: "null", "boolean",
// "number", "string", "array" or "object".
const char* TypeName(const JsonNode& node);

// Deep equality; numbers by value, as Json compares them.
bool operator==(const JsonNode& a, const JsonNode& b);

}  // namespace vaultry
