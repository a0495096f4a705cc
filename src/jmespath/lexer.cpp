/*
 * Turns the text of an expression into tokens in one pass from left to right. Run skips white
 * space, notes where a token starts and lets Next choose by its first character; the reader chosen
 * there fills the token and moves pos_ past it. Numbers, quoted names and literals get their
 * values here, the latter two through the JSON parser or as a small JSON tree. The first error
 * ends the run and no tokens are returned.
 */
#include "jmespath/lexer.h"

#include <limits>

#include "base/error.h"
#include "base/format.h"
#include "base/json_parser.h"

namespace vaultry::jmespath {
namespace {

// Literals inside an expression are small by nature; a deeper one is refused rather
// than risking the stack of whoever walks it later.
constexpr size_t kMaxLiteralDepth = 256;

// Plain ASCII comparisons, so the result does not depend on the locale. A name with other
// characters, such as a hyphen, has to be quoted in the expression.
bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  Result<std::vector<Token>> Run() {
    std::vector<Token> tokens;
    while (true) {
      while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                     text_[pos_] == '\n' || text_[pos_] == '\r')) {
        ++pos_;
      }
      if (pos_ >= text_.size()) break;
      Token token;
      token.position = pos_;
      if (Error err = Next(token); !err.ok()) return err;
      tokens.push_back(std::move(token));
    }
    // The end token gives the parser a place to stop and a position, the length of the text, for
    // errors about a missing end.
    Token eof;
    eof.position = text_.size();
    tokens.push_back(std::move(eof));
    return tokens;
  }

 private:
  Error Fail(size_t position, std::string_view what) const { return SyntaxError(position, what); }

  // Reads one token starting at pos_ into `token`.
  Error Next(Token& token) {
    const size_t start = pos_;
    const char c = text_[pos_];
    // For tokens whose text is exactly their source: it takes `length` bytes from the start and
    // moves past them.
    auto simple = [&](TokenType type, size_t length) {
      token.type = type;
      token.text = std::string(text_.substr(start, length));
      pos_ += length;
      return Error();
    };
    // False at the end of the text, so a final "|" or "[" is read as the one-character token.
    auto peek = [&](char next) { return pos_ + 1 < text_.size() && text_[pos_ + 1] == next; };
    if (IsIdentifierStart(c)) {
      size_t end = pos_ + 1;
      while (end < text_.size() && IsIdentifierChar(text_[end])) ++end;
      return simple(TokenType::kUnquotedIdentifier, end - pos_);
    }
    // There is no minus operator: a "-" can only begin a number.
    if (IsDigit(c) || c == '-') return Number(token);
    switch (c) {
      case '.':
        return simple(TokenType::kDot, 1);
      case '*':
        return simple(TokenType::kStar, 1);
      case ']':
        return simple(TokenType::kRbracket, 1);
      case '{':
        return simple(TokenType::kLbrace, 1);
      case '}':
        return simple(TokenType::kRbrace, 1);
      case '(':
        return simple(TokenType::kLparen, 1);
      case ')':
        return simple(TokenType::kRparen, 1);
      case ',':
        return simple(TokenType::kComma, 1);
      case ':':
        return simple(TokenType::kColon, 1);
      case '@':
        return simple(TokenType::kCurrent, 1);
      case '[':
        // The two characters must touch. "[]" is one flatten token, while "[ ]" gives a left and a
        // right bracket.
        if (peek(']')) return simple(TokenType::kFlatten, 2);
        if (peek('?')) return simple(TokenType::kFilter, 2);
        return simple(TokenType::kLbracket, 1);
      case '|':
        return peek('|') ? simple(TokenType::kOr, 2) : simple(TokenType::kPipe, 1);
      case '&':
        return peek('&') ? simple(TokenType::kAnd, 2) : simple(TokenType::kExpref, 1);
      case '!':
        return peek('=') ? simple(TokenType::kNe, 2) : simple(TokenType::kNot, 1);
      case '<':
        return peek('=') ? simple(TokenType::kLte, 2) : simple(TokenType::kLt, 1);
      case '>':
        return peek('=') ? simple(TokenType::kGte, 2) : simple(TokenType::kGt, 1);
      case '=':
        if (peek('=')) return simple(TokenType::kEq, 2);
        return Fail(start, "expected \"==\"");
      case '"':
        return QuotedIdentifier(token);
      case '\'':
        return RawString(token);
      case '`':
        return JSONLiteral(token);
      default:
        return Fail(start, Format("unexpected character %q", std::string(1, c)));
    }
  }

  Error Number(Token& token) {
    const size_t start = pos_;
    size_t end = pos_;
    if (text_[end] == '-') ++end;
    if (end >= text_.size() || !IsDigit(text_[end])) {
      return Fail(start, "expected a digit after \"-\"");
    }
    const bool negative = text_[start] == '-';
    // Accumulated as a negative number so that the most negative value fits too.
    int64_t value = 0;
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    for (; end < text_.size() && IsDigit(text_[end]); ++end) {
      const int digit = text_[end] - '0';
      // Tests before multiplying, since signed overflow is undefined. Division rounds toward zero,
      // which is the exact bound for negative values: with -922337203685477580 so far, a digit 8
      // gives the bound -922337203685477580 and passes, and a digit 9 gives -922337203685477579
      // and fails.
      if (value < (kMin + digit) / 10) return Fail(start, "number out of range");
      value = value * 10 - digit;
    }
    if (!negative) {
      // 9223372036854775808 without a sign got this far, but its positive value does not fit and
      // negating it would overflow.
      if (value == kMin) return Fail(start, "number out of range");
      value = -value;
    }
    token.type = TokenType::kNumber;
    token.number = value;
    token.text = std::string(text_.substr(start, end - start));
    pos_ = end;
    return Error();
  }

  // Finds the closing `quote` after pos_, skipping backslash escapes. Returns its
  // offset, or npos when the text ends first.
  size_t FindClosing(char quote) const {
    for (size_t i = pos_ + 1; i < text_.size(); ++i) {
      if (text_[i] == '\\') {
        // Skips the character after the backslash whatever it is, so in "a\\" the second backslash
        // is used up and the quote after it closes.
        ++i;
      } else if (text_[i] == quote) {
        return i;
      }
    }
    return std::string_view::npos;
  }

  Error QuotedIdentifier(Token& token) {
    const size_t start = pos_;
    const size_t end = FindClosing('"');
    if (end == std::string_view::npos) return Fail(start, "unterminated quoted identifier");
    Result<Json> parsed = ParseJSON(text_.substr(start, end + 1 - start));
    if (!parsed.ok() || !parsed->is_string()) {
      return Fail(start, "invalid quoted identifier");
    }
    token.type = TokenType::kQuotedIdentifier;
    token.text = parsed->get<std::string>();
    pos_ = end + 1;
    return Error();
  }

  // A raw string keeps every character as written; only \' stands for a quote.
  Error RawString(Token& token) {
    const size_t start = pos_;
    const size_t end = FindClosing('\'');
    if (end == std::string_view::npos) return Fail(start, "unterminated raw string literal");
    std::string value;
    for (size_t i = start + 1; i < end; ++i) {
      if (text_[i] == '\\' && i + 1 < end && text_[i + 1] == '\'') ++i;
      value.push_back(text_[i]);
    }
    token.type = TokenType::kLiteral;
    token.text = std::string(text_.substr(start, end + 1 - start));
    JsonTree tree;
    // The text goes through the tree's CopyText because `value` ends with this call while the
    // token's tree lives on.
    tree.SetRoot(JsonNode::String(tree.CopyText(value)));
    token.value = std::make_shared<const JsonTree>(std::move(tree));
    pos_ = end + 1;
    return Error();
  }

  // A JSON text between backquotes, where \` stands for a backquote.
  Error JSONLiteral(Token& token) {
    const size_t start = pos_;
    const size_t end = FindClosing('`');
    if (end == std::string_view::npos) return Fail(start, "unterminated JSON literal");
    std::string json;
    for (size_t i = start + 1; i < end; ++i) {
      // Only the backquote escape is removed here. Other escapes are left for the JSON parser,
      // which would reject \` itself.
      if (text_[i] == '\\' && i + 1 < end && text_[i + 1] == '`') ++i;
      json.push_back(text_[i]);
    }
    Result<JsonTree> parsed = ParseJsonTree(std::move(json), kMaxLiteralDepth);
    if (!parsed.ok()) {
      // The position is that of the opening backquote; the JSON parser's own message follows as
      // the reason.
      return Fail(start, Format("invalid JSON literal: %s", parsed.error().message()));
    }
    token.type = TokenType::kLiteral;
    token.text = std::string(text_.substr(start, end + 1 - start));
    token.value = std::make_shared<const JsonTree>(std::move(*parsed));
    pos_ = end + 1;
    return Error();
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

Error SyntaxError(size_t position, std::string_view what) {
  return Error(Format("syntax error at position %d: %s", position, what), ErrorKind::kSyntax);
}

Result<std::vector<Token>> Tokenize(std::string_view expression) { return Lexer(expression).Run(); }

}  // namespace vaultry::jmespath
