// The built-in functions: their signatures (checked before a call) and bodies.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "jmespath/ast.h"
#include "jmespath/value.h"

namespace vaultry::jmespath {

class Interpreter;

// One argument of a call: a value, or for &expr the expression to apply later.
struct Argument {
  Value value;
  const Node* expref = nullptr;
};

using FunctionBody = Value (*)(Interpreter& interpreter, const std::vector<Argument>& args);

// Bits of the types a parameter accepts.
enum ParamType : unsigned {
  kParamNull = 1u << 0,
  kParamBoolean = 1u << 1,
  kParamNumber = 1u << 2,
  kParamString = 1u << 3,
  kParamArray = 1u << 4,
  kParamObject = 1u << 5,
  kParamExpref = 1u << 6,
  kParamArrayOfNumbers = 1u << 7,
  kParamArrayOfStrings = 1u << 8,
  kParamAny = kParamNull | kParamBoolean | kParamNumber | kParamString | kParamArray | kParamObject,
};

struct FunctionDef {
  std::string_view name;
  // Accepted types of each parameter; with `variadic` the last one repeats and may
  // appear any number of times, at least once.
  std::vector<unsigned> params;
  bool variadic = false;
  FunctionBody body = nullptr;
};

// nullptr for a name that is not a built-in function.
const FunctionDef* FindFunction(std::string_view name);

// An "invalid-arity" error when `count` arguments do not fit `def`.
Error CheckArity(const FunctionDef& def, size_t count);

// Checks the argument types ("invalid-type" failures go to the interpreter) and calls.
Value Call(Interpreter& interpreter, const FunctionDef& def, const std::vector<Argument>& args);

}  // namespace vaultry::jmespath
