/*
 * Evaluates a syntax tree by recursion: Eval handles the simple node kinds itself and hands
 * projections, slices, comparisons and function calls to methods that call back into it. All of
 * them share two fields, the remaining budget and the first error. Work is charged through Spend
 * and its variants, and a failure makes every later Eval return null at once, so the recursion
 * unwinds without further work. Methods test failed() wherever a null or false left by a failure
 * could pass for a real result.
 */
#include "jmespath/interpreter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "jmespath/functions.h"

namespace vaultry::jmespath {

namespace {

constexpr char kWorkBudgetMessage[] =
    "the expression takes too much work for a document of this size";

}  // namespace

// A document of weight 1000 is raised to the minimum of 262144 and gets 16 * 262144 = 4194304
// units; one of weight 1000000 gets 16000000.
Interpreter::Interpreter(const JsonNode& document)
    : budget_(kWorkPerDocumentUnit * std::max(Weight(document), kMinDocumentWeight)) {}

// Once the budget is 0 every Check reports again, and keeping the first error stops those repeats
// from hiding the original cause.
void Interpreter::Fail(Error error) {
  if (error_.ok()) error_ = std::move(error);
}

// A budget of 0 is itself the mark of exhaustion, so no separate flag is kept and the failure is
// recorded from that value alone.
bool Interpreter::Check() {
  if (budget_ != 0) return true;
  Fail(Error(kWorkBudgetMessage, ErrorKind::kInvalidValue));
  return false;
}

bool Interpreter::Spend(size_t units) {
  // Strictly less, because 0 is reserved for "spent": with 10 units left, taking 9 succeeds and
  // taking 10 fails. Comparing first also keeps the unsigned subtraction from wrapping.
  if (units < budget_) {
    budget_ -= units;
    return true;
  }
  budget_ = 0;
  return Check();
}

// Fits draws on the budget through the pointer and cannot record a failure itself; when it gives
// false, Check does so if the budget is at 0.
bool Interpreter::SpendFits(const Value& value) { return value.Fits(&budget_) || Check(); }

bool Interpreter::Equal(const Value& a, const Value& b) {
  const bool equal = jmespath::Equal(a, b, &budget_);
  // Check comes first so that it runs even when the values differ; with the operands swapped, a
  // false result would skip it and leave a spent budget unreported.
  return Check() && equal;
}

bool Interpreter::Less(const Value& a, const Value& b) {
  const bool less = jmespath::Less(a, b, &budget_);
  return Check() && less;
}

Value Interpreter::Eval(const Node& node, const Value& current) {
  // Each node visited costs one unit, and testing failed() here lets callers evaluate further
  // children after a failure at almost no cost.
  if (failed() || !Spend(1)) return Value();
  switch (node.kind) {
    case NodeKind::kIdentity:
      return current;
    case NodeKind::kField:
      return current.Field(node.name);
    case NodeKind::kSubexpression: {
      // Each child is applied to the result of the one before. A null does not end the chain, as a
      // later child may still turn it into something else.
      Value result = current;
      for (const auto& child : node.children) {
        result = Eval(*child, result);
        if (failed()) return Value();
      }
      return result;
    }
    case NodeKind::kIndex: {
      if (!current.is_array()) return Value();
      const int64_t size = static_cast<int64_t>(current.size());
      // Negative indexes count from the end: with 5 elements -1 becomes 4, while -6 becomes -1 and
      // gives null like any index out of range.
      const int64_t i = node.index < 0 ? node.index + size : node.index;
      if (i < 0 || i >= size) return Value();
      return current.at(static_cast<size_t>(i));
    }
    case NodeKind::kSlice:
      return Slice(node, current);
    case NodeKind::kIndexExpression:
    case NodeKind::kPipe:
      // The second child runs on the result of the first. If the first fails, the outer Eval
      // returns null at once.
      return Eval(*node.children[1], Eval(*node.children[0], current));
    case NodeKind::kProjection:
      return Projection(node, current);
    case NodeKind::kValueProjection:
      return ValueProjection(node, current);
    case NodeKind::kFilterProjection:
      return FilterProjection(node, current);
    case NodeKind::kFlatten:
      return Flatten(node, current);
    case NodeKind::kLiteral:
      return Value::Share(node.literal);
    case NodeKind::kMultiSelectList: {
      // Applied to null the whole list is null, but null elements are kept: [a, b] on {"a": 1}
      // gives [1, null].
      if (current.is_null() || !SpendBuilt(node.children.size())) return Value();
      Value::Array elements;
      elements.reserve(node.children.size());
      for (const auto& child : node.children) elements.push_back(Eval(*child, current));
      return Value::FromArray(std::move(elements));
    }
    case NodeKind::kMultiSelectHash: {
      size_t key_bytes = 0;
      // The keys are copied into each object built, so under a projection their bytes are paid for
      // once per element.
      for (const std::string& key : node.keys) key_bytes += key.size();
      if (current.is_null() || !SpendBuilt(node.children.size()) || !Spend(key_bytes)) {
        return Value();
      }
      Value::Object members;
      members.reserve(node.children.size());
      for (size_t i = 0; i < node.children.size(); ++i) {
        members.emplace_back(node.keys[i], Eval(*node.children[i], current));
      }
      return Value::FromObject(std::move(members));
    }
    case NodeKind::kOr: {
      // Gives the deciding operand itself, not a boolean, and evaluates the right side only when
      // the left is not truthy.
      Value left = Eval(*node.children[0], current);
      return left.truthy() ? left : Eval(*node.children[1], current);
    }
    case NodeKind::kAnd: {
      // The mirror of the case above: a left side that is not truthy is returned as it is, and the
      // right side is then not evaluated.
      Value left = Eval(*node.children[0], current);
      return left.truthy() ? Eval(*node.children[1], current) : left;
    }
    case NodeKind::kNot:
      return Value::Boolean(!Eval(*node.children[0], current).truthy());
    case NodeKind::kComparator:
      return Compare(node, current);
    case NodeKind::kFunction:
      return CallFunction(node, current);
    case NodeKind::kExpref:
      // Only meaningful as a function argument, where CallFunction handles it.
      Fail(Error("an expression reference can only be a function argument",
                 ErrorKind::kInvalidType));
      return Value();
  }
  return Value();
}

// Applies the right child to each element of the left and drops null results: a field a over
// [{"a": 1}, {}, {"a": 3}] gives [1, 3]. A left side that is not an array gives null, not an empty
// array.
Value Interpreter::Projection(const Node& node, const Value& current) {
  Value left = Eval(*node.children[0], current);
  if (!left.is_array() || !SpendBuilt(left.size())) return Value();
  const Node& right = *node.children[1];
  Value::Array results;
  results.reserve(left.size());
  for (size_t i = 0, n = left.size(); i < n && !failed(); ++i) {
    Value result = Eval(right, left.at(i));
    if (!result.is_null()) results.push_back(std::move(result));
  }
  if (failed()) return Value();
  return Value::FromArray(std::move(results));
}

Value Interpreter::ValueProjection(const Node& node, const Value& current) {
  Value left = Eval(*node.children[0], current);
  if (!left.is_object() || !SpendBuilt(left.size())) return Value();
  const Node& right = *node.children[1];
  Value::Array results;
  results.reserve(left.size());
  // The callback has no way to end the walk, so after a failure the remaining members are still
  // visited, but Eval returns at once for each.
  left.ForEachMember([&](std::string_view, const Value& member) {
    Value result = Eval(right, member);
    if (!result.is_null()) results.push_back(std::move(result));
  });
  if (failed()) return Value();
  return Value::FromArray(std::move(results));
}

Value Interpreter::FilterProjection(const Node& node, const Value& current) {
  Value left = Eval(*node.children[0], current);
  if (!left.is_array() || !SpendBuilt(left.size())) return Value();
  const Node& right = *node.children[1];
  const Node& condition = *node.children[2];
  Value::Array results;
  // The condition sees the element itself, before the right child is applied. The charge above is
  // for all elements, even those the condition rejects.
  for (size_t i = 0, n = left.size(); i < n && !failed(); ++i) {
    Value element = left.at(i);
    if (!Eval(condition, element).truthy()) continue;
    Value result = Eval(right, element);
    if (!result.is_null()) results.push_back(std::move(result));
  }
  if (failed()) return Value();
  return Value::FromArray(std::move(results));
}

// Removes one level only: [1, [2, [3]]] becomes [1, 2, [3]]. The first pass counts the result,
// here 1 + 2 = 3 elements, so that it is paid for before it is allocated.
Value Interpreter::Flatten(const Node& node, const Value& current) {
  Value value = Eval(*node.children[0], current);
  if (!value.is_array() || !Spend(value.size())) return Value();
  size_t count = 0;
  for (size_t i = 0, n = value.size(); i < n; ++i) {
    const Value element = value.at(i);
    count += element.is_array() ? element.size() : 1;
  }
  if (!SpendBuilt(count)) return Value();
  Value::Array flat;
  flat.reserve(count);
  for (size_t i = 0, n = value.size(); i < n; ++i) {
    Value element = value.at(i);
    if (element.is_array()) {
      for (size_t j = 0, m = element.size(); j < m; ++j) flat.push_back(element.at(j));
    } else {
      flat.push_back(std::move(element));
    }
  }
  return Value::FromArray(std::move(flat));
}

Value Interpreter::Slice(const Node& node, const Value& current) {
  const int64_t step = node.slice[2].value_or(1);
  // Tested before the type of the current value, so a step of 0 fails even where the slice would
  // otherwise give null.
  if (step == 0) {
    Fail(Error("invalid slice: the step cannot be 0", ErrorKind::kInvalidValue));
    return Value();
  }
  if (!current.is_array()) return Value();
  const int64_t size = static_cast<int64_t>(current.size());
  // Bounds are clamped into [-1, size] first, so the loops below cannot overflow
  // whatever numbers the expression holds.
  auto clamp = [&](std::optional<int64_t> bound, int64_t fallback) {
    // With 5 elements, -2 becomes 3. A bound of -9 becomes 0 going forward and -1 going backward;
    // 9 becomes 5 or 4. The addition cannot overflow, as it joins a negative number and a size.
    if (!bound) return fallback;
    int64_t b = *bound;
    if (b < 0) {
      b += size;
      if (b < 0) b = step < 0 ? -1 : 0;
    } else if (b >= size) {
      b = step < 0 ? size - 1 : size;
    }
    return b;
  };
  // A missing stop going backward is -1, just before the first element, and skips the adjustment
  // that would turn a written -1 into the last index. With 5 elements and step -1 this walks from
  // 4 down to 0.
  const int64_t start = clamp(node.slice[0], step < 0 ? size - 1 : 0);
  const int64_t stop = clamp(node.slice[1], step < 0 ? -1 : size);
  Value::Array elements;
  if (step > 0) {
    for (int64_t i = start; i < stop;) {
      elements.push_back(current.at(static_cast<size_t>(i)));
      // Compares the step with the distance left before adding it, since i + step could overflow
      // for a huge step. From 0 to 5 by 2 it takes 0, 2 and 4, then ends as 2 >= 1.
      if (step >= stop - i) break;
      i += step;
    }
  } else {
    for (int64_t i = start; i > stop;) {
      elements.push_back(current.at(static_cast<size_t>(i)));
      // The same test with both sides negative: from 4 to -1 by -2 it takes 4, 2 and 0, then ends
      // as -2 <= -1.
      if (step <= stop - i) break;
      i += step;
    }
  }
  if (!SpendBuilt(elements.size())) return Value();
  return Value::FromArray(std::move(elements));
}

Value Interpreter::Compare(const Node& node, const Value& current) {
  Value left = Eval(*node.children[0], current);
  Value right = Eval(*node.children[1], current);
  if (failed()) return Value();
  switch (node.comparator) {
    case Comparator::kEq:
    case Comparator::kNe: {
      const bool equal = Equal(left, right);
      // Equal gives false when the budget runs out, which kNe would turn into true; a failure has
      // to leave before that.
      if (failed()) return Value();
      return Value::Boolean(node.comparator == Comparator::kEq ? equal : !equal);
    }
    default:
      break;
  }
  // Ordering is defined for numbers only; anything else compares to null.
  if (!left.is_number() || !right.is_number()) return Value();
  const int order = CompareNumbers(*left.node(), *right.node());
  switch (node.comparator) {
    case Comparator::kLt:
      return Value::Boolean(order < 0);
    case Comparator::kLte:
      return Value::Boolean(order <= 0);
    case Comparator::kGt:
      return Value::Boolean(order > 0);
    // Equality and inequality returned above, so what remains here is greater than or equal.
    default:
      return Value::Boolean(order >= 0);
  }
}

Value Interpreter::CallFunction(const Node& node, const Value& current) {
  std::vector<Argument> args(node.children.size());
  for (size_t i = 0; i < node.children.size(); ++i) {
    const Node& child = *node.children[i];
    if (child.kind == NodeKind::kExpref) {
      // The reference is not evaluated: the function gets a pointer to the expression inside it,
      // owned by the tree, and applies it to values of its own choosing.
      args[i].expref = child.children[0].get();
    } else {
      args[i].value = Eval(child, current);
    }
  }
  // Keeps a function from running on the nulls that a failed argument leaves behind.
  if (failed()) return Value();
  return Call(*this, *node.function, args);
}

}  // namespace vaultry::jmespath
