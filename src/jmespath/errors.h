// The kinds of failure an expression can end with, as Error::kind() values.
#pragma once

namespace vaultry::jmespath {

inline constexpr char kSyntaxError[] = "syntax";
inline constexpr char kInvalidArity[] = "invalid-arity";
inline constexpr char kInvalidType[] = "invalid-type";
inline constexpr char kInvalidValue[] = "invalid-value";
inline constexpr char kUnknownFunction[] = "unknown-function";

}  // namespace vaultry::jmespath
