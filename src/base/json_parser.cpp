#include "base/json_parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/format.h"
#include "base/utf8.h"

namespace vaultry {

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

// The bytes among the eight at `p` that may end a run of plain text: a quote, a
// backslash, a control character or a byte that is not ASCII, each marked by its top bit.
// (v - ones) & ~v has a top bit set where v has a zero byte, which x ^ ('"' * ones) has
// where x has a quote; (x - 0x20 * ones) & ~x likewise marks a byte below 0x20, and x
// itself a byte from 0x80 up. A borrow can mark a byte after a marked one, never before,
// so the first mark is exact.
uint64_t PlainTextStops(const char* p) {
  constexpr uint64_t kOnes = 0x0101010101010101, kTops = 0x8080808080808080;
  uint64_t x;
  std::memcpy(&x, p, 8);
  const auto zero_byte = [](uint64_t v) { return (v - kOnes) & ~v; };
  return (zero_byte(x ^ ('"' * kOnes)) | zero_byte(x ^ ('\\' * kOnes)) | ((x - 0x20 * kOnes) & ~x) |
          x) &
         kTops;
}

#if defined(__SSE2__)
// The same marks for sixteen bytes, one bit a byte. As signed bytes, those below 0x20 and
// those from 0x80 up are all below 0x20, so one comparison finds both.
uint32_t PlainTextStops16(const char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i quotes = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
  const __m128i backslashes = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
  const __m128i others = _mm_cmplt_epi8(x, _mm_set1_epi8(0x20));
  return static_cast<uint32_t>(
      _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quotes, backslashes), others)));
}
#endif

// The blanks JSON allows between values.
bool IsBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

// A recursive-descent parser over the tree's own text, which it never changes. Strings
// without escapes are read where they stand; the children of an open array or object
// wait on one shared stack and move into the tree, side by side, when it closes.
class JsonTreeParser {
 public:
  JsonTreeParser(SharedText text, size_t max_depth)
      : tree_(std::move(text)), max_depth_(max_depth) {
    const std::string_view owned = tree_.text();
    begin_ = owned.data();
    p_ = begin_;
    end_ = begin_ + owned.size();
    // A value takes some 30 bytes of a listing's text and never less than 2: room for one
    // in 8 bytes holds the nodes of such a document at once, and a denser one goes on in
    // blocks of the usual kind.
    tree_.ReserveNodes(owned.size() / 8);
  }

  Result<JsonTree> Parse() {
    if (static_cast<size_t>(end_ - begin_) > kMaxTextSize) {
      return Error("the JSON document is too large", ErrorKind::kJson);
    }
    if (StartsWithByteOrderMark()) {
      Fail("unexpected byte-order mark");
      return error_;
    }
    if (!ParseValue({})) return error_;
    const JsonNode root = stack_[--top_];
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

  // Every value read goes on the stack at once, with its key when it is an object's
  // member, and stays there until its container closes: a node is written once where it
  // waits, not handed up through the calls.
  [[gnu::always_inline]] void Push(const JsonNode& value, std::string_view key) {
    if (top_ == stack_.size()) stack_.resize(2 * top_ + 64);
    stack_[top_++] = value.WithKey(key);
  }

  // Reads a value onto the stack as the member `key` (empty for an array's element and
  // for the document).
  bool ParseValue(std::string_view key) {
    SkipBlanks();
    if (p_ == end_) return Fail("unexpected end of input");
    switch (*p_) {
      case '{':
        return ParseContainer(key, true);
      case '[':
        return ParseContainer(key, false);
      case '"': {
        std::string_view text;
        if (!ParseString(&text)) return false;
        Push(JsonNode::String(text), key);
        return true;
      }
      case 't':
        return ParseLiteral("true", JsonNode::Boolean(true), key);
      case 'f':
        return ParseLiteral("false", JsonNode::Boolean(false), key);
      case 'n':
        return ParseLiteral("null", JsonNode(), key);
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return ParseNumber(key);
        return Fail("unexpected character");
    }
  }

  bool ParseLiteral(std::string_view word, const JsonNode& node, std::string_view key) {
    if (static_cast<size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
      return Fail("invalid literal");
    }
    p_ += word.size();
    Push(node, key);
    return true;
  }

  bool ParseContainer(std::string_view own_key, bool object) {
    if (++depth_ > max_depth_) {
      return Fail(Format("nesting deeper than %d levels", max_depth_));
    }
    ++p_;
    const size_t base = top_;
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
        if (!ParseValue(key)) return false;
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
    const JsonNode container = tree_.NewContainer({stack_.data() + base, top_ - base}, object);
    top_ = base;
    Push(container, own_key);
    --depth_;
    return true;
  }

  // At the opening quote. A string without escapes is read where it stands; one with
  // escapes is decoded into the tree's own text, so the document's text stays as it came.
  bool ParseString(std::string_view* out) {
    ++p_;
    const char* const start = p_;
    SkipPlainText();
    if (p_ < end_ && *p_ == '"') {
      *out = std::string_view(start, static_cast<size_t>(p_ - start));
      ++p_;
      return true;
    }
    return ParseStringRest(start, out);
  }

  // Passes over plain ASCII, which needs no copying, up to the first byte that may end it.
  // Most of a large answer is such text, so it is passed over several bytes at a time.
  void SkipPlainText() {
#if defined(__SSE2__)
    while (end_ - p_ >= 16) {
      if (const uint32_t stops = PlainTextStops16(p_); stops != 0) {
        p_ += std::countr_zero(stops);
        return;
      }
      p_ += 16;
    }
#endif
    while (end_ - p_ >= 8) {
      if (const uint64_t stops = PlainTextStops(p_); stops != 0) {
        if constexpr (std::endian::native == std::endian::little) {
          p_ += std::countr_zero(stops) / 8;
        }
        break;
      }
      p_ += 8;
    }
    while (p_ < end_) {
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
  }

  // The rest of the string that begins at `start`, from its first byte that is not plain
  // ASCII: kept out of line, so that the common case stays small.
  [[gnu::noinline]] bool ParseStringRest(const char* start, std::string_view* out) {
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

  bool ParseNumber(std::string_view key) {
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
        Push(JsonNode::Integer(i), key);
        return true;
      }
      uint64_t u;
      if (*start != '-' && std::from_chars(start, p_, u).ec == std::errc()) {
        Push(JsonNode::Unsigned(u), key);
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
    Push(JsonNode::Double(d), key);
    return true;
  }

  JsonTree tree_;
  const char* begin_;
  const char* p_;
  const char* end_;
  size_t depth_ = 0;
  size_t max_depth_;
  std::vector<JsonNode> stack_;  // the values of the open containers: stack_[0, top_)
  size_t top_ = 0;
  std::string decoded_;  // the string being read, when it has escapes
  Error error_;
};

Result<JsonTree> ParseJsonTree(std::string text, size_t max_depth) {
  return ParseJsonTree(SharedText(std::move(text)), max_depth);
}

Result<JsonTree> ParseJsonTree(SharedText text, size_t max_depth) {
  return JsonTreeParser(std::move(text), max_depth).Parse();
}

}  // namespace vaultry
