#include "jmespath/jmespath.h"

#include "jmespath/ast.h"
#include "jmespath/interpreter.h"
#include "jmespath/parser.h"

namespace vaultry::jmespath {

Result<Expression> Expression::Compile(std::string_view text) {
  Result<std::unique_ptr<Node>> root = Parse(text);
  if (!root.ok()) return root.error();
  return Expression(std::shared_ptr<const Node>(std::move(*root)));
}

Result<Value> Expression::Evaluate(const JsonNode& document) const {
  Interpreter interpreter(document);
  Value result = interpreter.Eval(*root_, Value::Borrow(document));
  // Writing the result out is part of the work: a built result may repeat parts of the
  // document many times over. A node is written as it is.
  if (!interpreter.failed() && result.node() == nullptr) interpreter.SpendFits(result);
  if (interpreter.failed()) return interpreter.error();
  return result;
}

Result<JsonTree> Expression::Search(const JsonNode& document) const {
  Result<Value> result = Evaluate(document);
  if (!result.ok()) return result.error();
  // The evaluator counted the size of the result against its budget.
  return result->ToTree();
}

Result<Json> Expression::Search(const Json& document) const {
  const JsonTree tree = ToJsonTree(document);
  Result<JsonTree> result = Search(tree.root());
  if (!result.ok()) return result.error();
  return ToJson(result->root());
}

}  // namespace vaultry::jmespath
