#include "jmespath/jmespath.h"

#include "base/format.h"
#include "jmespath/ast.h"
#include "jmespath/interpreter.h"
#include "jmespath/parser.h"

namespace vaultry::jmespath {

Result<JsonTree> Materialize(const Value& value) {
  JsonTree tree;
  size_t budget = kMaxBuiltValues;
  if (!value.ToTree(&tree, &budget)) {
    return Error(Format("the result is too large (more than %d values)", kMaxBuiltValues),
                 kInvalidValue);
  }
  return tree;
}

Result<Expression> Expression::Compile(std::string_view text) {
  Result<std::unique_ptr<Node>> root = Parse(text);
  if (!root.ok()) return root.error();
  return Expression(std::shared_ptr<const Node>(std::move(*root)));
}

Result<Value> Expression::Evaluate(const JsonNode& document) const {
  Interpreter interpreter;
  Value result = interpreter.Eval(*root_, Value::Borrow(document));
  if (interpreter.failed()) return interpreter.error();
  return result;
}

Result<Json> Expression::Search(const Json& document) const {
  const JsonTree tree = ToJsonTree(document);
  Result<Value> result = Evaluate(tree.root());
  if (!result.ok()) return result.error();
  Result<JsonTree> materialized = Materialize(*result);
  if (!materialized.ok()) return materialized.error();
  return ToJson(materialized->root());
}

}  // namespace vaultry::jmespath
