// The syntax tree of a compiled expression. Nodes are immutable after parsing and may
// be evaluated from several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_tree.h"

namespace vaultry::jmespath {

struct FunctionDef;

enum class NodeKind {
  kIdentity,          // @, or the implicit right side of a projection
  kField,             // name
  kSubexpression,     // children evaluated left to right, each on the previous result
  kIndex,             // [number]
  kSlice,             // [start:stop:step]
  kIndexExpression,   // children[0] then children[1] (an index or a slice)
  kProjection,        // children[0] is an array; children[1] applied to each element
  kValueProjection,   // children[0] is an object; children[1] applied to each value
  kFilterProjection,  // children[0] array; children[2] the condition; children[1] the rest
  kFlatten,           // children[0] flattened one level
  kLiteral,           // value
  kMultiSelectList,   // [a, b]
  kMultiSelectHash,   // {k: a}: keys[i] names children[i]
  kOr,
  kAnd,
  kNot,
  kComparator,  // children[0] op children[1]
  kPipe,
  kFunction,  // function(children...)
  kExpref,    // &children[0]
};

enum class Comparator { kEq, kNe, kLt, kLte, kGt, kGte };

struct Node {
  NodeKind kind = NodeKind::kIdentity;
  std::vector<std::unique_ptr<Node>> children;
  std::string name;                         // field name or function name
  std::vector<std::string> keys;            // keys of a multi-select hash
  std::shared_ptr<const JsonTree> literal;  // shared with the Values that refer to it
  int64_t index = 0;                        // kIndex
  std::optional<int64_t> slice[3];
  Comparator comparator = Comparator::kEq;
  const FunctionDef* function = nullptr;  // resolved when parsed
  // Length of the longest path from this node to a leaf, kept to refuse trees whose
  // evaluation would recurse too deeply.
  size_t height = 1;
};

}  // namespace vaultry::jmespath
