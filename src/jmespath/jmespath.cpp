#include "jmespath/jmespath.h"

#include "base/format.h"
#include "jmespath/ast.h"
#include "jmespath/interpreter.h"
#include "jmespath/parser.h"

namespace vaultry::jmespath {

Result<Json> Materialize(const Value& value) {
  if (value.json() != nullptr) return *value.json();
  Json json;
  size_t budget = kMaxBuiltValues;
  if (!value.ToJson(&json, &budget)) {
    return Error(Format("the result is too large (more than %d values)", kMaxBuiltValues),
                 kInvalidValue);
  }
  return json;
}

Result<Expression> Expression::Compile(std::string_view text) {
  Result<std::unique_ptr<Node>> root = Parse(text);
  if (!root.ok()) return root.error();
  return Expression(std::shared_ptr<const Node>(std::move(*root)));
}

Result<Value> Expression::Evaluate(const Json& document) const {
  Interpreter interpreter;
  Value result = interpreter.Eval(*root_, Value::Borrow(document));
  if (interpreter.failed()) return interpreter.error();
  return result;
}

Result<Json> Expression::Search(const Json& document) const {
  Result<Value> result = Evaluate(document);
  if (!result.ok()) return result.error();
  return Materialize(*result);
}

}  // namespace vaultry::jmespath
