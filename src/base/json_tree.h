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
//   Result<JsonTree> tree = ParseJsonTree(std::move(text));
//   const JsonNode* name = tree->root().Find("name");
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/shared_text.h"
#include "base/writer.h"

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
  JsonTree(JsonTree&&) noexcept;
  JsonTree& operator=(JsonTree&&) noexcept;
  ~JsonTree();

  const JsonNode& root() const;
  void SetRoot(const JsonNode& root);

  // Room for `count` adjacent nodes owned by the tree, all null.
  JsonNode* NewNodes(size_t count);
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
  friend class JsonTreeParser;
  struct Storage;
  std::unique_ptr<Storage> storage_;
};

// Parses `text` into a tree that keeps it. Strict JSON in valid UTF-8 without a
// byte-order mark, nothing but blanks after the document (a NUL byte is no end), at most
// `max_depth` levels of nesting. A number too close to zero for a double reads as zero
// of its sign, as rounding gives; one beyond the largest double is refused. An error
// reads "invalid JSON at line L, column C: " and the cause in plain words ("unexpected
// byte-order mark", "unexpected text after the document", "number out of range"), L and
// C counted from 1, C in bytes; a caller adds what was read (a file's name) in front.
Result<JsonTree> ParseJsonTree(std::string text, size_t max_depth = kMaxJSONDepth);
// The same over a shared text, which the tree shares instead of copying it.
Result<JsonTree> ParseJsonTree(SharedText text, size_t max_depth = kMaxJSONDepth);

// The texts of the elements of the member `key` of the object that `text` holds, when
// that member is an array; nothing when it is not, or absent, or when the document is
// not an object. As in a tree, the last member of a name counts and names are compared
// with their escapes decoded. `text` must be a document that ParseJsonTree accepts.
std::optional<std::vector<std::string_view>> ArrayMemberElements(std::string_view text,
                                                                 std::string_view key);

// Builds a tree from a value given as a sequence of events in document order: a scalar;
// or BeginArray, the elements, EndArray; or BeginObject, then Key and a value for each
// member, EndObject. Texts and keys are copied into the tree, and objects come out as the
// parser makes them: members sorted by key, the last of equal keys kept.
//
//   JsonTreeBuilder b;
//   b.BeginObject();
//   b.Key("id");
//   b.String("x");
//   b.EndObject();
//   JsonTree tree = b.Finish();
class JsonTreeBuilder {
 public:
  JsonTreeBuilder() = default;
  JsonTreeBuilder(const JsonTreeBuilder&) = delete;
  JsonTreeBuilder& operator=(const JsonTreeBuilder&) = delete;

  void BeginObject() { Begin(true); }
  // The key of the member whose value comes next.
  void Key(std::string_view key);
  void EndObject() { End(); }
  void BeginArray() { Begin(false); }
  void EndArray() { End(); }

  void Null() { Add(JsonNode()); }
  void Boolean(bool b) { Add(JsonNode::Boolean(b)); }
  void Integer(int64_t i) { Add(JsonNode::Integer(i)); }
  // Stored as an Integer where it fits, as the parser reads whole numbers.
  void Unsigned(uint64_t u);
  void Double(double d) { Add(JsonNode::Double(d)); }
  void String(std::string_view text) { Add(JsonNode::String(tree_.CopyText(text))); }

  // Hands over the tree. The events must have made one complete value; the builder may
  // not be used afterwards.
  JsonTree Finish();

 private:
  // A container whose end has not come yet.
  struct Open {
    size_t first_child;    // its children are pending_[first_child...]
    std::string_view key;  // its own key, when it is a member
    bool object;
  };

  void Begin(bool object);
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

// The order of members: keys as std::string_view's < orders them, byte by byte as unsigned
// values. Keys are short and mostly differ in their first bytes, which are compared here
// before anything else; objects are sorted and searched by key all the time.
inline bool KeyLess(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
  }
  return a.size() < b.size();
}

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

// The same text as WriteJSON gives for the equal Json value.
std::string WriteJSON(const JsonNode& value, const JSONWriteOptions& options = {});
inline std::string WriteIndentedJSON(const JsonNode& value) {
  return WriteJSON(value, {"  ", true});
}
// The same text written to `out` piece by piece, for documents too large to hold twice.
void WriteJSON(const JsonNode& value, const JSONWriteOptions& options, Writer& out);

}  // namespace vaultry
