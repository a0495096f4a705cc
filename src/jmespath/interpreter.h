// Walks a syntax tree over a Value. One Interpreter serves one evaluation; it is not
// shared between threads (the tree is).
#pragma once

#include <cstddef>

#include "base/error.h"
#include "base/json_tree.h"
#include "jmespath/ast.h"
#include "jmespath/value.h"

namespace vaultry::jmespath {

// The work budget of one search. Built values share their parts, so a short expression
// can describe, walk or compare exponentially many values. Every value visited or built
// and every byte of text read or written is counted against a budget proportional to the
// document's weight (Weight()), so a search that succeeds takes time and memory linear in
// the document's size, and any other ends with an error instead of running for minutes.
//
// Units per unit of the document's weight. Real queries over a service answer take a
// fraction of one (a filter, a projection or a sort_by 0.05 to 0.5) and at most two or
// three: writing out the whole document once, as to_string(@) or as the result, is one.
inline constexpr size_t kWorkPerDocumentUnit = 16;
// Small documents are searched as if they weighed this much, so that no query over them
// is starved: about 4 million units, well under a second of work.
inline constexpr size_t kMinDocumentWeight = size_t{1} << 18;
// What one element or member of a built array or object costs: a Value takes several
// times the memory of a document's value, and the budget bounds memory as well as time.
inline constexpr size_t kBuiltElementCost = 4;

class Interpreter {
 public:
  // The budget is set by the weight of `document`, the value searched.
  explicit Interpreter(const JsonNode& document);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // The value of `node` applied to `current`. After a failure it returns null and
  // failed() is true; callers stop at the first failure.
  Value Eval(const Node& node, const Value& current);

  bool failed() const { return !error_.ok(); }
  const Error& error() const { return error_; }
  // Records a failure; the first one is kept.
  void Fail(Error error);

  // Takes `units` from the budget; false, with a failure, when the budget is spent.
  bool Spend(size_t units);
  // Spend for an array or object of `count` elements about to be built.
  bool SpendBuilt(size_t count) { return Spend(count * kBuiltElementCost); }
  // Spend for `value` written out in full (Value::Fits).
  bool SpendFits(const Value& value);

  // Deep equality; numbers by value. A failure when the budget runs out.
  bool Equal(const Value& a, const Value& b);
  // Orders two numbers or two texts (both of one type). Once the budget has run out
  // every pair compares equal, so that a sort in progress ends quickly.
  bool Less(const Value& a, const Value& b);

 private:
  Value Projection(const Node& node, const Value& current);
  Value ValueProjection(const Node& node, const Value& current);
  Value FilterProjection(const Node& node, const Value& current);
  Value Flatten(const Node& node, const Value& current);
  Value Slice(const Node& node, const Value& current);
  Value Compare(const Node& node, const Value& current);
  Value CallFunction(const Node& node, const Value& current);

  // Records the failure of a budget that an operation on Values has left at 0.
  bool Check();

  Error error_;
  // Units left; 0 once spent.
  size_t budget_;
};

}  // namespace vaultry::jmespath
