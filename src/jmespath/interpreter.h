// Walks a syntax tree over a Value. One Interpreter serves one evaluation; it is not
// shared between threads (the tree is).
#pragma once

#include "base/error.h"
#include "jmespath/ast.h"
#include "jmespath/value.h"

namespace vaultry::jmespath {

class Interpreter {
 public:
  Interpreter() = default;
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // The value of `node` applied to `current`. After a failure it returns null and
  // failed() is true; callers stop at the first failure.
  Value Eval(const Node& node, const Value& current);

  bool failed() const { return static_cast<bool>(error_); }
  const Error& error() const { return error_; }
  // Records a failure; the first one is kept.
  void Fail(Error error);

 private:
  Value Projection(const Node& node, const Value& current);
  Value ValueProjection(const Node& node, const Value& current);
  Value FilterProjection(const Node& node, const Value& current);
  Value Slice(const Node& node, const Value& current);
  Value Compare(const Node& node, const Value& current);
  Value CallFunction(const Node& node, const Value& current);

  Error error_;
};

}  // namespace vaultry::jmespath
