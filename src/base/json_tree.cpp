#include "base/json_tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>

#include "base/format.h"
#include "base/utf8.h"

namespace vaultry {

// ---------------------------------------------------------------------------------------
// Nodes

JsonNode JsonNode::Make(JsonType type, Payload payload, size_t size) {
  JsonNode node;
  node.type_ = static_cast<uint32_t>(type);
  node.payload_ = payload;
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
  node.key_size_ = static_cast<uint32_t>(key.size());
  return node;
}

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
  auto it = std::lower_bound(
      members.begin(), members.end(), key,
      [](const JsonNode& member, std::string_view k) { return KeyLess(member.key(), k); });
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
      for (; j > 0 && less(member, members[j - 1]); --j) members[j] = members[j - 1];
      members[j] = member;
    }
  } else {
    std::stable_sort(members.begin(), members.end(), less);
  }
  // Of equal keys (adjacent now, in their original order) the last one stays.
  size_t kept = 0;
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
    if (ta == JsonType::kDouble || tb == JsonType::kDouble) return a.number() == b.number();
    if (ta == tb)
      return ta == JsonType::kInteger ? a.integer() == b.integer()
                                      : a.unsigned_integer() == b.unsigned_integer();
    const JsonNode& i = ta == JsonType::kInteger ? a : b;
    const JsonNode& u = ta == JsonType::kInteger ? b : a;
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
        if (a.is_object() && a[i].key() != b[i].key()) return false;
        if (!(a[i] == b[i])) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------------------
// Storage

struct JsonTree::Storage {
  struct FreeNodes {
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
  size_t nodes_total = 0;
  std::vector<std::unique_ptr<char[]>> text_blocks;
  char* next_char = nullptr;
  size_t chars_left = 0;
  std::vector<std::shared_ptr<const void>> retained;
};

JsonTree::JsonTree() : storage_(std::make_unique<Storage>()) {}
JsonTree::JsonTree(JsonTree&&) noexcept = default;
JsonTree& JsonTree::operator=(JsonTree&&) noexcept = default;
JsonTree::~JsonTree() = default;

const JsonNode& JsonTree::root() const { return storage_->root; }
void JsonTree::SetRoot(const JsonNode& root) { storage_->root = root; }

JsonNode* JsonTree::NewNodes(size_t count) {
  Storage& s = *storage_;
  if (count > s.nodes_left) {
    constexpr size_t kMinBlock = 64, kMaxBlock = size_t{1} << 16;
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

std::string_view JsonTree::CopyText(std::string_view text) {
  Storage& s = *storage_;
  if (text.size() > s.chars_left) {
    constexpr size_t kBlock = 16 * 1024;
    const size_t block = std::max(text.size(), kBlock);
    s.text_blocks.push_back(std::make_unique_for_overwrite<char[]>(block));
    s.next_char = s.text_blocks.back().get();
    s.chars_left = block;
  }
  char* copy = s.next_char;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  s.next_char += text.size();
  s.chars_left -= text.size();
  return {copy, text.size()};
}

void JsonTree::Retain(std::shared_ptr<const void> owner) {
  if (owner && (storage_->retained.empty() || storage_->retained.back() != owner)) {
    storage_->retained.push_back(std::move(owner));
  }
}

// ---------------------------------------------------------------------------------------
// Parsing

namespace {

// Keys and strings are measured in 28 and 32 bits.
constexpr size_t kMaxKeySize = (size_t{1} << 28) - 1;
constexpr size_t kMaxTextSize = std::numeric_limits<uint32_t>::max();

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char* AppendUTF8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// The power of ten of the first significant digit of a well-formed JSON number ("12.5"
// gives 1, "-0.05e-3" gives -5; zero gives a negative order), with the exponent
// saturated far beyond the range of doubles so that no text can overflow it.
int64_t DecimalOrder(std::string_view number) {
  const auto digit = [&](size_t i) {
    return i < number.size() && number[i] >= '0' && number[i] <= '9';
  };
  size_t i = number[0] == '-' ? 1 : 0;
  int64_t order = -1;
  if (number[i] != '0') {
    while (digit(i)) ++i, ++order;
  } else if (++i < number.size() && number[i] == '.') {
    for (++i; i < number.size() && number[i] == '0'; ++i) --order;
  }
  while (i < number.size() && (digit(i) || number[i] == '.')) ++i;
  if (i < number.size()) {  // the exponent
    ++i;
    const bool negative = number[i] == '-';
    if (number[i] == '-' || number[i] == '+') ++i;
    constexpr int64_t kSaturated = int64_t{1} << 40;
    int64_t exponent = 0;
    for (; digit(i); ++i) exponent = std::min(kSaturated, exponent * 10 + (number[i] - '0'));
    order += negative ? -exponent : exponent;
  }
  return order;
}

// Moves the children of a container that ends, pending[first_child...], into the tree
// side by side (an object's members sorted, keys unique) and returns the container.
JsonNode CloseContainer(JsonTree& tree, std::vector<JsonNode>& pending, size_t first_child,
                        bool object) {
  std::span<JsonNode> children(pending.data() + first_child, pending.size() - first_child);
  if (object) children = children.first(SortMembers(children));
  JsonNode* nodes = tree.NewNodes(children.size());
  std::copy(children.begin(), children.end(), nodes);
  pending.resize(first_child);
  return object ? JsonNode::Object({nodes, children.size()})
                : JsonNode::Array({nodes, children.size()});
}

// Whether any of the eight bytes at `p` is a quote, a backslash, a control character or
// not ASCII. (v - ones) & ~v has a top bit set exactly when v has a zero byte, which
// x ^ ('"' * ones) has where x has a quote; (x - 0x20 * ones) & ~x likewise finds a byte
// below 0x20, and x itself a byte from 0x80 up.
bool EndsPlainText(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  uint64_t x;
  std::memcpy(&x, p, 8);
  const auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v; };
  return ((zero_byte(x ^ ('"' * kOnes)) | zero_byte(x ^ ('\\' * kOnes)) |
           ((x - 0x20 * kOnes) & ~x) | x) &
          kTops) != 0;
}

// The blanks JSON allows between values.
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// A whole number that arrives unsigned, signed wherever it fits, as the parser reads it.
JsonNode WholeNumber(uint64_t u) {
  if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    return JsonNode::Integer(static_cast<int64_t>(u));
  }
  return JsonNode::Unsigned(u);
}

}  // namespace

// A recursive-descent parser over the tree's own text, which it never changes. Strings
// without escapes are read where they stand; the children of an open array or object
// wait on one shared stack and move into the tree, side by side, when it closes.
class JsonTreeParser {
 public:
  JsonTreeParser(SharedText text, size_t max_depth) : max_depth_(max_depth) {
    tree_.storage_->text = std::move(text);
    const std::string_view owned = tree_.storage_->text.view();
    begin_ = owned.data();
    p_ = begin_;
    end_ = begin_ + owned.size();
  }

  Result<JsonTree> Parse() {
    if (static_cast<size_t>(end_ - begin_) > kMaxTextSize) {
      return Error("the JSON document is too large", ErrorKind::kJson);
    }
    if (StartsWithByteOrderMark()) {
      Fail("unexpected byte-order mark");
      return error_;
    }
    JsonNode root;
    if (!ParseValue(&root)) return error_;
    SkipBlanks();
    if (p_ != end_) {
      Fail("unexpected text after the document");
      return error_;
    }
    tree_.SetRoot(root);
    return std::move(tree_);
  }

 private:
  bool Fail(std::string_view what) {
    size_t line = 1;
    const char* line_start = begin_;
    for (const char* c = begin_; c < p_; ++c) {
      if (*c == '\n') ++line, line_start = c + 1;
    }
    error_ = Error(Format("invalid JSON at line %d, column %d: %s", line,
                          static_cast<size_t>(p_ - line_start) + 1, what),
                   ErrorKind::kJson);
    return false;
  }

  // UTF-8's mark, or either UTF-16 one: JSON text is UTF-8 without a mark, and naming it
  // says more than "unexpected character" at an invisible first column.
  bool StartsWithByteOrderMark() const {
    const std::string_view text(p_, static_cast<size_t>(end_ - p_));
    return text.starts_with("\xEF\xBB\xBF") || text.starts_with("\xFE\xFF") ||
           text.starts_with("\xFF\xFE");
  }

  void SkipBlanks() {
    while (p_ < end_ && IsBlank(*p_)) ++p_;
  }

  bool ParseValue(JsonNode* out) {
    SkipBlanks();
    if (p_ == end_) return Fail("unexpected end of input");
    switch (*p_) {
      case '{':
        return ParseContainer(out, true);
      case '[':
        return ParseContainer(out, false);
      case '"': {
        std::string_view text;
        if (!ParseString(&text)) return false;
        *out = JsonNode::String(text);
        return true;
      }
      case 't':
        return ParseLiteral("true", JsonNode::Boolean(true), out);
      case 'f':
        return ParseLiteral("false", JsonNode::Boolean(false), out);
      case 'n':
        return ParseLiteral("null", JsonNode(), out);
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return ParseNumber(out);
        return Fail("unexpected character");
    }
  }

  bool ParseLiteral(std::string_view word, const JsonNode& node, JsonNode* out) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Fail("invalid literal");
    }
    p_ += word.size();
    *out = node;
    return true;
  }

  bool ParseContainer(JsonNode* out, bool object) {
    if (++depth_ > max_depth_) {
      return Fail(Format("nesting deeper than %d levels", max_depth_));
    }
    ++p_;
    const size_t base = stack_.size();
    const char close = object ? '}' : ']';
    SkipBlanks();
    if (p_ < end_ && *p_ == close) {
      ++p_;
    } else {
      for (;;) {
        std::string_view key;
        if (object) {
          SkipBlanks();
          if (p_ == end_ || *p_ != '"') return Fail("expected a member name");
          if (!ParseString(&key)) return false;
          if (key.size() > kMaxKeySize) return Fail("member name too long");
          SkipBlanks();
          if (p_ == end_ || *p_ != ':') return Fail("expected ':'");
          ++p_;
        }
        JsonNode value;
        if (!ParseValue(&value)) return false;
        stack_.push_back(object ? value.WithKey(key) : value);
        SkipBlanks();
        if (p_ == end_) return Fail("unexpected end of input");
        if (*p_ == ',') {
          ++p_;
          continue;
        }
        if (*p_ != close) return Fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
        ++p_;
        break;
      }
    }
    *out = CloseContainer(tree_, stack_, base, object);
    --depth_;
    return true;
  }

  // At the opening quote. A string without escapes is read where it stands; one with
  // escapes is decoded into the tree's own text, so the document's text stays as it came.
  bool ParseString(std::string_view* out) {
    ++p_;
    const char* const start = p_;
    // Plain ASCII runs to the closing quote need no copying. Most of a large answer is
    // such text, so it is passed over eight bytes at a time while none of them ends it.
    while (end_ - p_ >= 8 && !EndsPlainText(p_)) p_ += 8;
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    bool escaped = false;  // from the first escape on, the string is built in decoded_
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        *out = escaped ? tree_.CopyText(decoded_)
                       : std::string_view(start, static_cast<size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c >= 0x80) {
        char32_t cp;
        const size_t len = DecodeUTF8(std::string_view(p_, static_cast<size_t>(end_ - p_)), &cp);
        if (len == 0) return Fail("invalid UTF-8 in a string");
        if (escaped) decoded_.append(p_, len);
        p_ += len;
        continue;
      }
      if (c != '\\') {
        if (escaped) decoded_ += *p_;
        ++p_;
        continue;
      }
      if (!escaped) {
        decoded_.assign(start, p_);
        escaped = true;
      }
      if (end_ - p_ < 2) return Fail("unexpected end of input");
      const char escape = p_[1];
      p_ += 2;
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          decoded_ += escape;
          break;
        case 'b':
          decoded_ += '\b';
          break;
        case 'f':
          decoded_ += '\f';
          break;
        case 'n':
          decoded_ += '\n';
          break;
        case 'r':
          decoded_ += '\r';
          break;
        case 't':
          decoded_ += '\t';
          break;
        case 'u': {
          char32_t cp = 0;
          if (!ParseHex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low = 0;
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
              return Fail("a high surrogate must be followed by a low surrogate");
            }
            p_ += 2;
            if (!ParseHex4(&low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) {
              return Fail("a high surrogate must be followed by a low surrogate");
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return Fail("a low surrogate must follow a high surrogate");
          }
          char utf8[4];
          decoded_.append(utf8, AppendUTF8(utf8, cp));
          break;
        }
        default:
          p_ -= 1;
          return Fail("invalid escape");
      }
    }
    return Fail("unterminated string");
  }

  bool ParseHex4(char32_t* cp) {
    if (end_ - p_ < 4) return Fail("incomplete \\u escape");
    char32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = HexDigit(p_[i]);
      if (digit < 0) return Fail("invalid \\u escape");
      value = value * 16 + static_cast<char32_t>(digit);
    }
    p_ += 4;
    *cp = value;
    return true;
  }

  bool ParseNumber(JsonNode* out) {
    const char* start = p_;
    auto digits = [&] {
      const char* from = p_;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      return p_ > from;
    };
    if (*p_ == '-') ++p_;
    if (p_ < end_ && *p_ == '0') {
      ++p_;
    } else if (!digits()) {
      return Fail("invalid number");
    }
    bool whole = true;
    if (p_ < end_ && *p_ == '.') {
      ++p_, whole = false;
      if (!digits()) return Fail("invalid number");
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_, whole = false;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!digits()) return Fail("invalid number");
    }
    if (whole) {
      int64_t i;
      if (std::from_chars(start, p_, i).ec == std::errc()) {
        *out = JsonNode::Integer(i);
        return true;
      }
      uint64_t u;
      if (*start != '-' && std::from_chars(start, p_, u).ec == std::errc()) {
        *out = JsonNode::Unsigned(u);
        return true;
      }
    }
    double d;
    const std::errc ec = std::from_chars(start, p_, d).ec;
    if (ec == std::errc::result_out_of_range &&
        DecimalOrder(std::string_view(start, static_cast<size_t>(p_ - start))) < 0) {
      // Too close to zero for a double: the nearest double is zero, as in JavaScript and
      // most other readers. Only magnitudes beyond the largest double are refused.
      d = *start == '-' ? -0.0 : 0.0;
    } else if (ec != std::errc()) {
      p_ = const_cast<char*>(start);
      return Fail("number out of range");
    }
    *out = JsonNode::Double(d);
    return true;
  }

  JsonTree tree_;
  const char* begin_;
  const char* p_;
  const char* end_;
  size_t depth_ = 0;
  size_t max_depth_;
  std::vector<JsonNode> stack_;
  std::string decoded_;  // the string being read, when it has escapes
  Error error_;
};

Result<JsonTree> ParseJsonTree(std::string text, size_t max_depth) {
  return ParseJsonTree(SharedText(std::move(text)), max_depth);
}

Result<JsonTree> ParseJsonTree(SharedText text, size_t max_depth) {
  return JsonTreeParser(std::move(text), max_depth).Parse();
}

std::string_view JsonTree::text() const { return storage_->text.view(); }

SharedText JsonTree::shared_text() const { return storage_->text; }

namespace {

// Reading a text the parser has accepted: only where values end needs finding.

size_t SkipBlanksAt(std::string_view text, size_t i) {
  while (i < text.size() && IsBlank(text[i])) ++i;
  return i;
}

// Just after the string whose opening quote is at `i`: at the first quote after it that
// an even number of backslashes precedes.
size_t StringEnd(std::string_view text, size_t i) {
  for (;;) {
    const void* quote = std::memchr(text.data() + i + 1, '"', text.size() - i - 1);
    i = static_cast<size_t>(static_cast<const char*>(quote) - text.data());
    size_t backslashes = 0;
    while (text[i - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return i + 1;
  }
}

// Just after the value that starts at `i`.
size_t ValueEnd(std::string_view text, size_t i) {
  if (text[i] == '"') return StringEnd(text, i);
  if (text[i] == '{' || text[i] == '[') {
    size_t depth = 0;
    for (;;) {
      const char c = text[i];
      if (c == '"') {
        i = StringEnd(text, i);
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return i + 1;
      }
      ++i;
    }
  }
  // A number or a literal.
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' &&
         !IsBlank(text[i])) {
    ++i;
  }
  return i;
}

}  // namespace

std::optional<std::vector<std::string_view>> ArrayMemberElements(std::string_view text,
                                                                 std::string_view key) {
  size_t i = SkipBlanksAt(text, 0);
  if (i == text.size() || text[i] != '{') return std::nullopt;
  std::optional<std::vector<std::string_view>> found;
  for (i = SkipBlanksAt(text, i + 1); text[i] != '}';) {
    const size_t key_end = StringEnd(text, i);
    const std::string_view raw_key = text.substr(i + 1, key_end - i - 2);
    bool match = raw_key == key;
    if (!match && raw_key.find('\\') != std::string_view::npos) {
      Result<JsonTree> decoded = ParseJsonTree(std::string(text.substr(i, key_end - i)));
      match = decoded.ok() && decoded->root().string() == key;
    }
    i = SkipBlanksAt(text, SkipBlanksAt(text, key_end) + 1);  // past the colon
    // The last member of the name counts, as in a tree.
    if (match) found.reset();
    if (match && text[i] == '[') {
      found.emplace();
      for (i = SkipBlanksAt(text, i + 1); text[i] != ']';) {
        const size_t element_end = ValueEnd(text, i);
        found->push_back(text.substr(i, element_end - i));
        i = SkipBlanksAt(text, element_end);
        if (text[i] == ',') i = SkipBlanksAt(text, i + 1);
      }
      ++i;
    } else {
      i = ValueEnd(text, i);
    }
    i = SkipBlanksAt(text, i);
    if (text[i] == ',') i = SkipBlanksAt(text, i + 1);
  }
  return found;
}

// ---------------------------------------------------------------------------------------
// Conversions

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

// ---------------------------------------------------------------------------------------
// Building from events

void JsonTreeBuilder::Key(std::string_view key) {
  // A document with ever new keys is copied key by key beyond this many, which bounds
  // what the set costs.
  constexpr size_t kMaxKnownKeys = 256;
  if (auto known = keys_.find(key); known != keys_.end()) {
    key_ = *known;
    return;
  }
  key_ = tree_.CopyText(key);
  if (keys_.size() < kMaxKnownKeys) keys_.insert(key_);
}

void JsonTreeBuilder::Unsigned(uint64_t u) { Add(WholeNumber(u)); }

void JsonTreeBuilder::Begin(bool object) { open_.push_back({pending_.size(), key_, object}); }

void JsonTreeBuilder::End() {
  const Open container = open_.back();
  open_.pop_back();
  key_ = container.key;
  Add(CloseContainer(tree_, pending_, container.first_child, container.object));
}

void JsonTreeBuilder::Add(const JsonNode& value) {
  if (open_.empty()) {
    root_ = value;
  } else {
    pending_.push_back(open_.back().object ? value.WithKey(key_) : value);
  }
}

JsonTree JsonTreeBuilder::Finish() {
  tree_.SetRoot(root_);
  return std::move(tree_);
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Collects the text and, when it writes to a stream, hands it on in large pieces, so a
// large document is never held whole.
class JsonSink {
 public:
  explicit JsonSink(Writer* writer) : writer_(writer) {}
  ~JsonSink() { Flush(); }

  std::string& text() { return text_; }
  void Step() {
    if (writer_ != nullptr && text_.size() >= kPiece) Flush();
  }
  void Flush() {
    if (writer_ == nullptr || text_.empty()) return;
    writer_->Write(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;
  Writer* writer_;
  std::string text_;
};

void WriteNode(JsonSink& sink, const JsonNode& v, const JSONWriteOptions& opt, int depth) {
  std::string& out = sink.text();
  switch (v.type()) {
    case JsonType::kNull:
      out += "null";
      return;
    case JsonType::kFalse:
    case JsonType::kTrue:
      out += v.boolean() ? "true" : "false";
      return;
    case JsonType::kInteger:
    case JsonType::kUnsigned: {
      char buf[24];
      auto r = v.type() == JsonType::kInteger
                   ? std::to_chars(buf, buf + sizeof buf, v.integer())
                   : std::to_chars(buf, buf + sizeof buf, v.unsigned_integer());
      out.append(buf, r.ptr);
      return;
    }
    case JsonType::kDouble:
      out += FormatJSONNumber(v.number());
      return;
    case JsonType::kString:
      AppendJSONString(out, v.string(), opt.escape_html);
      return;
    case JsonType::kArray:
    case JsonType::kObject: {
      JSONContainerWriter container(out, v.is_object(), v.size() == 0, opt, depth);
      for (const JsonNode& child : v.children()) {
        container.Next(child.key());
        WriteNode(sink, child, opt, depth + 1);
        sink.Step();
      }
      return;
    }
  }
}

}  // namespace

std::string WriteJSON(const JsonNode& value, const JSONWriteOptions& options) {
  JsonSink sink(nullptr);
  WriteNode(sink, value, options, 0);
  return std::move(sink.text());
}

void WriteJSON(const JsonNode& value, const JSONWriteOptions& options, Writer& out) {
  JsonSink sink(&out);
  WriteNode(sink, value, options, 0);
}

}  // namespace vaultry
