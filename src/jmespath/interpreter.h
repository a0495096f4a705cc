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

  // Deep equality within the interpreter's budget; a failure when it runs out.
  bool Equal(const Value& a, const Value& b);

  // Elements of built arrays and objects that one search may walk. Built values share
  // their parts, so nested projections over them can visit exponentially many values;
  // walks of the document itself are bounded by its size and need no limit. The limit
  // ends such a search with an error instead of a hang, far above what real queries take.
  static constexpr size_t kMaxBuiltSteps = size_t{1} << 22;

  // Charges a walk over the elements of `collection`; false (and a failure) when the
  // search has walked too many built values.
  bool Charge(const Value& collection);

 private:
  Value Projection(const Node& node, const Value& current);
  Value ValueProjection(const Node& node, const Value& current);
  Value FilterProjection(const Node& node, const Value& current);
  Value Slice(const Node& node, const Value& current);
  Value Compare(const Node& node, const Value& current);
  Value CallFunction(const Node& node, const Value& current);

  Error error_;
  size_t built_steps_ = 0;
  // Values Equal may still visit.
  size_t compare_budget_ = kMaxBuiltValues;
};

}  // namespace vaultry::jmespath
