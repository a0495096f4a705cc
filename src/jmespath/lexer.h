// Splits a JMESPath expression into tokens. Literals (`...`), raw strings ('...') and
// quoted identifiers ("...") are decoded here, so the parser only sees values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/json_tree.h"

namespace vaultry::jmespath {

enum class TokenType {
  kEof,
  kUnquotedIdentifier,
  kQuotedIdentifier,
  kLiteral,  // a JSON literal or a raw string; the value is in Token::value
  kNumber,
  kDot,
  kStar,
  kFlatten,  // []
  kFilter,   // [?
  kLbracket,
  kRbracket,
  kLbrace,
  kRbrace,
  kLparen,
  kRparen,
  kComma,
  kColon,
  kPipe,
  kOr,
  kAnd,
  kNot,
  kEq,
  kNe,
  kLt,
  kLte,
  kGt,
  kGte,
  kCurrent,  // @
  kExpref,   // &
};

struct Token {
  TokenType type = TokenType::kEof;
  // Identifier name (decoded for quoted identifiers), or the source text of the token.
  std::string text;
  // The value of a literal token.
  std::shared_ptr<const JsonTree> value;
  // The value of a number token.
  int64_t number = 0;
  // Byte offset of the token in the expression.
  size_t position = 0;
};

// Tokenizes `expression`; the last token is always kEof. Fails with a syntax error
// (kind ErrorKind::kSyntax) naming the position of the offending character.
Result<std::vector<Token>> Tokenize(std::string_view expression);

// The syntax error at byte `position` of the expression, with `what` as the reason.
Error SyntaxError(size_t position, std::string_view what);

}  // namespace vaultry::jmespath
