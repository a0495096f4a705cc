// Builds the syntax tree of an expression (a top-down operator precedence parser over
// the tokens of lexer.h). Function names and their number of arguments are checked
// here, so a tree that parses only fails later on the types or values it meets.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "jmespath/ast.h"

namespace vaultry::jmespath {

// Expressions longer than this are refused as a syntax error.
inline constexpr size_t kMaxExpressionLength = 1 << 16;
// Trees higher than this are refused as a syntax error: evaluation recurses once per
// level, and no sensible query comes near it.
inline constexpr size_t kMaxTreeHeight = 400;

// Fails with kind ErrorKind::kSyntax, kUnknownFunction or kInvalidArity.
Result<std::unique_ptr<Node>> Parse(std::string_view expression);

}  // namespace vaultry::jmespath
