// JMESPath: compile a query once, search any number of JSON documents with it.
//
//   Result<Expression> e = Expression::Compile("resources[?state=='active'].name");
//   Result<Json> names = e->Search(document);
//
// Large documents are searched as a JsonTree, without copying:
//
//   Result<JsonTree> names = e->Search(tree.root());
//
// Failures are Errors whose kind() is one of ErrorKind::kSyntax, kUnknownFunction and
// kInvalidArity (from Compile) or kInvalidType and kInvalidValue (from Search); the text
// names the position in the expression or the function. A compiled Expression is
// immutable and may be searched from several threads at once.
//
// A search works within a budget proportional to the size of the document (see
// interpreter.h): one that would take more time or memory than that fails
// (kInvalidValue) instead of running on, so any search that succeeds, its result
// written out included, takes time and memory linear in the document's size.
#pragma once

#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "base/json_tree.h"
#include "jmespath/value.h"

namespace vaultry::jmespath {

struct Node;

class Expression {
 public:
  static Result<Expression> Compile(std::string_view text);

  // The result as a new JSON value.
  Result<Json> Search(const Json& document) const;

  // The result as a tree that refers to (and keeps alive) what the evaluator made, and
  // shares the parts of `document` it selects instead of copying them: `document` must
  // outlive it.
  Result<JsonTree> Search(const JsonNode& document) const;

  // The evaluator's own result, before it is laid out as a tree (Value::ToTree): what
  // Search does first. It may refer into `document`, which must then outlive it.
  Result<Value> Evaluate(const JsonNode& document) const;

 private:
  explicit Expression(std::shared_ptr<const Node> root) : root_(std::move(root)) {}

  std::shared_ptr<const Node> root_;
};

}  // namespace vaultry::jmespath
