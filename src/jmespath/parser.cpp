/*
 * Builds the syntax tree of an expression by operator precedence. Parse limits the length, gets
 * the tokens and runs a Parser, whose Expression reads an operand with Nud and then lets Led
 * extend it for as long as the next token binds strongly enough. Projections take what follows
 * them as their right child through ProjectionRhs. Function names and argument counts are checked
 * here too, so an unknown function fails before any document is searched. The first error is kept
 * in error_, and a null node tells the callers to unwind.
 */
#include "jmespath/parser.h"

#include <utility>
#include <vector>

#include "base/error.h"
#include "base/format.h"
#include "jmespath/functions.h"
#include "jmespath/lexer.h"

namespace vaultry::jmespath {
namespace {

using NodePtr = std::unique_ptr<Node>;

// How strongly a token binds to the expression on its left.
int BindingPower(TokenType type) {
  // Only the order of these numbers matters. In "a || b && c" the right side of || is read with 2,
  // && has 3 and takes b first, giving a || (b && c). Tokens with 0 end an expression. "*", "!"
  // and "{" have a power although Led has no case for them, so after an operand they are reported
  // as unexpected.
  switch (type) {
    case TokenType::kPipe:
      return 1;
    case TokenType::kOr:
      return 2;
    case TokenType::kAnd:
      return 3;
    case TokenType::kEq:
    case TokenType::kNe:
    case TokenType::kLt:
    case TokenType::kLte:
    case TokenType::kGt:
    case TokenType::kGte:
      return 5;
    case TokenType::kFlatten:
      return 9;
    case TokenType::kStar:
      return 20;
    case TokenType::kFilter:
      return 21;
    case TokenType::kDot:
      return 40;
    case TokenType::kNot:
      return 45;
    case TokenType::kLbrace:
      return 50;
    case TokenType::kLbracket:
      return 55;
    case TokenType::kLparen:
      return 60;
    default:
      return 0;
  }
}

// Projections stop at tokens binding weaker than this.
constexpr int kProjectionStop = 10;

// A method that returns null has set error_ before, or was handed a null that came with one. Led
// relies on this: it is called only while error_ is unset, so its left operand is not null. The
// reverse does not hold, since Make can return a node and set error_, so error_ decides in the
// end.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Result<NodePtr> Run() {
    NodePtr root = Expression(0);
    // Expression stops at a token it cannot use, as at the b in "a b", and leaves it to this check
    // to reject the rest.
    if (error_.ok() && Current().type != TokenType::kEof) Unexpected();
    if (!error_.ok()) return error_;
    return root;
  }

 private:
  const Token& Current() const { return tokens_[pos_]; }
  TokenType Peek(size_t ahead) const {
    size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i].type : TokenType::kEof;
  }
  // Stays on the last token, which is kEof, so Current() is valid however often this is called.
  // References to tokens also stay valid, because tokens_ is not changed while parsing.
  void Advance() {
    if (pos_ + 1 < tokens_.size()) ++pos_;
  }

  NodePtr Fail(size_t position, std::string_view what) {
    // Later failures while unwinding are consequences of the first, so they do not replace it.
    if (error_.ok()) error_ = SyntaxError(position, what);
    return nullptr;
  }
  NodePtr Unexpected() {
    const Token& token = Current();
    if (token.type == TokenType::kEof) return Fail(token.position, "unexpected end of expression");
    return Fail(token.position, Format("unexpected token %q", token.text));
  }
  // Takes the expected token or records an error. After an earlier error it returns false without
  // moving, so callers need only one test.
  bool Match(TokenType type) {
    if (!error_.ok()) return false;
    if (Current().type != type) {
      Unexpected();
      return false;
    }
    Advance();
    return true;
  }

  // The height is one more than that of the tallest child. It has to be limited apart from depth_:
  // "a | a | a" is read by the loop in Expression without deeper calls, yet each pipe puts the
  // tree so far under a new node, and whoever walks the tree by recursion would need stack for all
  // of it.
  NodePtr Make(NodeKind kind, std::vector<NodePtr> children = {}) {
    auto node = std::make_unique<Node>();
    node->kind = kind;
    for (const NodePtr& child : children) {
      if (child && child->height + 1 > node->height) node->height = child->height + 1;
    }
    node->children = std::move(children);
    if (node->height > kMaxTreeHeight) {
      Fail(Current().position, "expression nested too deeply");
    }
    return node;
  }
  NodePtr Identity() { return Make(NodeKind::kIdentity); }

  // Nesting of Expression calls follows the nesting of the text; bounded so that a
  // hostile expression cannot exhaust the stack.
  NodePtr Expression(int rbp) {
    if (!error_.ok()) return nullptr;
    // Parentheses are why the tree's height is not enough here: "((a))" nests calls but yields
    // only the node for a. On this path and on other errors the count may stay raised, as no
    // parsing follows.
    if (++depth_ > kMaxTreeHeight) return Fail(Current().position, "expression nested too deeply");
    // The comparison in the loop is strict, so operators of equal power group to the left: in "a
    // || b || c" the right side of the first || stops at the second, and the loop then wraps a ||
    // b.
    NodePtr left = Nud();
    while (error_.ok() && rbp < BindingPower(Current().type)) left = Led(std::move(left));
    --depth_;
    if (!error_.ok()) return nullptr;
    return left;
  }

  // Reads what can stand at the start of an expression. Forms that normally apply to something on
  // their left, such as "[0]" or "[*]", apply to the current value here, written as an identity
  // node.
  NodePtr Nud() {
    const Token& token = Current();
    switch (token.type) {
      case TokenType::kLiteral: {
        NodePtr node = Make(NodeKind::kLiteral);
        node->literal = token.value;
        Advance();
        return node;
      }
      case TokenType::kUnquotedIdentifier: {
        NodePtr node = Make(NodeKind::kField);
        node->name = token.text;
        Advance();
        return node;
      }
      case TokenType::kQuotedIdentifier: {
        NodePtr node = Make(NodeKind::kField);
        node->name = token.text;
        Advance();
        // Without this check the quoted name would be an ordinary field node, and Function would
        // accept it as a function name.
        if (Current().type == TokenType::kLparen) {
          return Fail(token.position, "a function name cannot be quoted");
        }
        return node;
      }
      case TokenType::kStar: {
        Advance();
        NodePtr right = Current().type == TokenType::kRbracket
                            ? Identity()
                            : ProjectionRhs(BindingPower(TokenType::kStar));
        return Binary(NodeKind::kValueProjection, Identity(), std::move(right));
      }
      case TokenType::kFilter:
        Advance();
        return Filter(Identity());
      case TokenType::kLbrace:
        Advance();
        return MultiSelectHash();
      case TokenType::kLparen: {
        Advance();
        // Starts again from 0, so that weak operators such as a pipe are allowed inside. The
        // parentheses leave no node behind.
        NodePtr inner = Expression(0);
        if (!Match(TokenType::kRparen)) return nullptr;
        return inner;
      }
      case TokenType::kFlatten: {
        Advance();
        // The flattening is the left child and what follows is applied to each element of its
        // result.
        NodePtr left = Unary(NodeKind::kFlatten, Identity());
        NodePtr right = ProjectionRhs(BindingPower(TokenType::kFlatten));
        return Binary(NodeKind::kProjection, std::move(left), std::move(right));
      }
      case TokenType::kNot: {
        Advance();
        // With 45, an index or a call belongs to the operand, as in "!a[0]" and "!f(x)", while a
        // comparison does not: "!a == b" compares the negated a with b.
        return Unary(NodeKind::kNot, Expression(BindingPower(TokenType::kNot)));
      }
      case TokenType::kLbracket: {
        Advance();
        if (Current().type == TokenType::kNumber || Current().type == TokenType::kColon) {
          return ProjectIfSlice(Identity(), IndexExpression());
        }
        // Both tokens are needed to tell "[*]" from a list such as "[*.a, b]", whose first element
        // begins with a star.
        if (Current().type == TokenType::kStar && Peek(1) == TokenType::kRbracket) {
          Advance();
          Advance();
          NodePtr right = ProjectionRhs(BindingPower(TokenType::kStar));
          return Binary(NodeKind::kProjection, Identity(), std::move(right));
        }
        return MultiSelectList();
      }
      case TokenType::kCurrent:
        Advance();
        return Identity();
      case TokenType::kExpref: {
        Advance();
        // The reference takes everything up to the comma or parenthesis that ends the argument, so
        // "&a || b" is one expression.
        return Unary(NodeKind::kExpref, Expression(0));
      }
      default:
        return Unexpected();
    }
  }

  NodePtr Led(NodePtr left) {
    const Token& token = Current();
    const TokenType type = token.type;
    switch (type) {
      case TokenType::kDot: {
        Advance();
        if (Current().type == TokenType::kStar) {
          Advance();
          NodePtr right = ProjectionRhs(BindingPower(TokenType::kDot));
          return Binary(NodeKind::kValueProjection, std::move(left), std::move(right));
        }
        // Reads one step only: the next dot also has 40, which is not above 40, so in "a.b.c" this
        // returns b and the loop in Expression comes back for c.
        NodePtr right = DotRhs(BindingPower(TokenType::kDot));
        if (!right) return nullptr;
        if (left->kind == NodeKind::kSubexpression) {
          // Chains a.b.c stay one flat node so their evaluation does not recurse.
          left->height = std::max(left->height, right->height + 1);
          left->children.push_back(std::move(right));
          return left;
        }
        return Binary(NodeKind::kSubexpression, std::move(left), std::move(right));
      }
      case TokenType::kPipe:
      case TokenType::kOr:
      case TokenType::kAnd: {
        Advance();
        // Reading the right side with the operator's own power leaves a further operator of the
        // same kind to the caller's loop.
        NodePtr right = Expression(BindingPower(type));
        NodeKind kind = type == TokenType::kPipe ? NodeKind::kPipe
                        : type == TokenType::kOr ? NodeKind::kOr
                                                 : NodeKind::kAnd;
        return Binary(kind, std::move(left), std::move(right));
      }
      case TokenType::kEq:
      case TokenType::kNe:
      case TokenType::kLt:
      case TokenType::kLte:
      case TokenType::kGt:
      case TokenType::kGte: {
        Advance();
        NodePtr right = Expression(BindingPower(type));
        NodePtr node = Binary(NodeKind::kComparator, std::move(left), std::move(right));
        if (node) node->comparator = ComparatorOf(type);
        return node;
      }
      case TokenType::kLparen:
        // The position passed on is that of the opening parenthesis, which is the one an unknown
        // function is reported at.
        return Function(std::move(left), token.position);
      case TokenType::kFilter:
        Advance();
        return Filter(std::move(left));
      case TokenType::kFlatten: {
        Advance();
        // Flatten binds weaker than a projection's right side, so in "a[*].b[]" the left operand
        // here is the whole projection and its collected result is flattened, not each b.
        NodePtr flat = Unary(NodeKind::kFlatten, std::move(left));
        NodePtr right = ProjectionRhs(BindingPower(TokenType::kFlatten));
        return Binary(NodeKind::kProjection, std::move(flat), std::move(right));
      }
      case TokenType::kLbracket: {
        Advance();
        if (Current().type == TokenType::kNumber || Current().type == TokenType::kColon) {
          return ProjectIfSlice(std::move(left), IndexExpression());
        }
        // After an operand, brackets hold a number, a slice or a star. A list of expressions needs
        // a dot before it: "a.[b, c]".
        if (!Match(TokenType::kStar) || !Match(TokenType::kRbracket)) return nullptr;
        NodePtr right = ProjectionRhs(BindingPower(TokenType::kStar));
        return Binary(NodeKind::kProjection, std::move(left), std::move(right));
      }
      default:
        return Unexpected();
    }
  }

  // Called with the six comparison tokens only, so the default case stands for kEq.
  static Comparator ComparatorOf(TokenType type) {
    switch (type) {
      case TokenType::kNe:
        return Comparator::kNe;
      case TokenType::kLt:
        return Comparator::kLt;
      case TokenType::kLte:
        return Comparator::kLte;
      case TokenType::kGt:
        return Comparator::kGt;
      case TokenType::kGte:
        return Comparator::kGte;
      default:
        return Comparator::kEq;
    }
  }

  NodePtr Unary(NodeKind kind, NodePtr child) {
    if (!child) return nullptr;
    std::vector<NodePtr> children;
    children.push_back(std::move(child));
    return Make(kind, std::move(children));
  }
  NodePtr Binary(NodeKind kind, NodePtr left, NodePtr right) {
    if (!left || !right) return nullptr;
    std::vector<NodePtr> children;
    children.push_back(std::move(left));
    children.push_back(std::move(right));
    return Make(kind, std::move(children));
  }

  // What follows a projection: nothing (the projection ends), an index, a filter, or
  // a dotted expression.
  NodePtr ProjectionRhs(int rbp) {
    if (!error_.ok()) return nullptr;
    const TokenType type = Current().type;
    // The limit of 10 lies between flatten (9) and star (20). Pipes, comparisons, closing
    // brackets, commas and the end therefore finish the projection, whose right side becomes the
    // identity and passes elements on as they are.
    if (BindingPower(type) < kProjectionStop) return Identity();
    if (type == TokenType::kLbracket || type == TokenType::kFilter) return Expression(rbp);
    if (type == TokenType::kDot) {
      Advance();
      return DotRhs(rbp);
    }
    return Unexpected();
  }

  // After a dot only a name, a star, a list or a hash may follow; a number or a literal is an
  // error. Lists and hashes are returned as soon as they close, so what comes after them is left
  // to the calling loop.
  NodePtr DotRhs(int rbp) {
    switch (Current().type) {
      case TokenType::kQuotedIdentifier:
      case TokenType::kUnquotedIdentifier:
      case TokenType::kStar:
        return Expression(rbp);
      case TokenType::kLbracket:
        Advance();
        return MultiSelectList();
      case TokenType::kLbrace:
        Advance();
        return MultiSelectHash();
      default:
        return Unexpected();
    }
  }

  NodePtr Filter(NodePtr left) {
    NodePtr condition = Expression(0);
    if (!Match(TokenType::kRbracket)) return nullptr;
    // A "[]" straight after the filter is left to the calling loop, which flattens the filter's
    // whole result.
    NodePtr right = Current().type == TokenType::kFlatten
                        ? Identity()
                        : ProjectionRhs(BindingPower(TokenType::kFilter));
    if (!left || !condition || !right) return nullptr;
    // The order of the children is left, right, condition, although the condition is read before
    // the right side. Code that walks the tree has to use the same order.
    std::vector<NodePtr> children;
    children.push_back(std::move(left));
    children.push_back(std::move(right));
    children.push_back(std::move(condition));
    return Make(NodeKind::kFilterProjection, std::move(children));
  }

  // After "[": a number followed by "]", or a slice.
  NodePtr IndexExpression() {
    // The callers have made sure that a number or a colon comes next, so one more token is enough
    // to recognise a slice such as "[1:3]".
    if (Current().type == TokenType::kColon || Peek(1) == TokenType::kColon) return Slice();
    NodePtr node = Make(NodeKind::kIndex);
    node->index = Current().number;
    Advance();
    if (!Match(TokenType::kRbracket)) return nullptr;
    return node;
  }

  NodePtr Slice() {
    NodePtr node = Make(NodeKind::kSlice);
    int part = 0;
    while (error_.ok() && Current().type != TokenType::kRbracket) {
      if (Current().type == TokenType::kColon) {
        // `part` is the slot for the next number and goes up at each colon: in "[::-1]" the two
        // colons leave slots 0 and 1 unset and -1 goes to slot 2. Failing at the third colon also
        // keeps `part` inside the three slots.
        if (++part == 3) return Fail(Current().position, "too many colons in slice");
        Advance();
      } else if (Current().type == TokenType::kNumber) {
        // A slot that is already set means two numbers without a colon between them, as in "[:1
        // 2]".
        if (node->slice[part]) return Unexpected();
        node->slice[part] = Current().number;
        Advance();
      } else {
        return Unexpected();
      }
    }
    if (!Match(TokenType::kRbracket)) return nullptr;
    return node;
  }

  // A slice projects what follows it; an index does not.
  NodePtr ProjectIfSlice(NodePtr left, NodePtr right) {
    if (!left || !right) return nullptr;
    const bool is_slice = right->kind == NodeKind::kSlice;
    NodePtr index = Binary(NodeKind::kIndexExpression, std::move(left), std::move(right));
    if (!is_slice) return index;
    // Read after the slice is complete, so in "a[0:2].b" the field b is applied to each selected
    // element. In "a[0].b" the index returns above and b is applied to the one element.
    NodePtr rest = ProjectionRhs(BindingPower(TokenType::kStar));
    return Binary(NodeKind::kProjection, std::move(index), std::move(rest));
  }

  NodePtr MultiSelectList() {
    std::vector<NodePtr> elements;
    while (error_.ok()) {
      // An element is required on each round, so "[a,]" and "[ ]" fail at the closing bracket and
      // a list has at least one element.
      NodePtr element = Expression(0);
      if (!element) return nullptr;
      elements.push_back(std::move(element));
      if (Current().type == TokenType::kRbracket) break;
      if (!Match(TokenType::kComma)) return nullptr;
    }
    if (!Match(TokenType::kRbracket)) return nullptr;
    return Make(NodeKind::kMultiSelectList, std::move(elements));
  }

  NodePtr MultiSelectHash() {
    std::vector<NodePtr> values;
    std::vector<std::string> keys;
    while (error_.ok()) {
      const Token& key = Current();
      if (key.type != TokenType::kQuotedIdentifier && key.type != TokenType::kUnquotedIdentifier) {
        return Unexpected();
      }
      // keys[i] belongs to child i, so the two lists must grow together. Repeated names are kept
      // here, in the order written.
      keys.push_back(key.text);
      Advance();
      if (!Match(TokenType::kColon)) return nullptr;
      NodePtr value = Expression(0);
      if (!value) return nullptr;
      values.push_back(std::move(value));
      if (Current().type == TokenType::kRbrace) break;
      if (!Match(TokenType::kComma)) return nullptr;
    }
    if (!Match(TokenType::kRbrace)) return nullptr;
    NodePtr node = Make(NodeKind::kMultiSelectHash, std::move(values));
    if (node) node->keys = std::move(keys);
    return node;
  }

  NodePtr Function(NodePtr name, size_t position) {
    // Only a plain field can be a function name: "a[0](b)" fails at the parenthesis, which has not
    // been passed yet. In "a.f(b)" the call binds tighter than the dot, so the name is f alone.
    if (name->kind != NodeKind::kField) return Unexpected();
    Advance();
    std::vector<NodePtr> args;
    while (error_.ok() && Current().type != TokenType::kRparen) {
      NodePtr arg = Expression(0);
      if (!arg) return nullptr;
      args.push_back(std::move(arg));
      if (Current().type == TokenType::kComma) {
        Advance();
        // A comma promises another argument, so "f(a,)" is refused. "f()" does not enter the loop
        // and leaves the count to CheckArity.
        if (Current().type == TokenType::kRparen) return Unexpected();
      } else if (Current().type != TokenType::kRparen) {
        return Unexpected();
      }
    }
    if (!Match(TokenType::kRparen)) return nullptr;
    const FunctionDef* def = FindFunction(name->name);
    if (def == nullptr) {
      // Set directly because Fail makes syntax errors only. The Match above succeeded, so there is
      // no earlier error to overwrite.
      error_ = Error(Format("unknown function %s() at position %d", name->name, position),
                     ErrorKind::kUnknownFunction);
      return nullptr;
    }
    if (Error arity = CheckArity(*def, args.size()); !arity.ok()) {
      error_ = arity;
      return nullptr;
    }
    NodePtr node = Make(NodeKind::kFunction, std::move(args));
    if (node) {
      node->name = name->name;
      // The definition is kept in the node, so evaluating it needs no search by name.
      node->function = def;
    }
    return node;
  }

  std::vector<Token> tokens_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  // The first failure; parsing unwinds as soon as it is set.
  Error error_;
};

}  // namespace

Result<std::unique_ptr<Node>> Parse(std::string_view expression) {
  if (expression.size() > kMaxExpressionLength) {
    // The position is the first byte beyond the limit. The length is tested before any token is
    // made, which bounds the memory that tokens can take.
    return SyntaxError(kMaxExpressionLength, "expression too long");
  }
  Result<std::vector<Token>> tokens = Tokenize(expression);
  if (!tokens.ok()) return tokens.error();
  return Parser(std::move(*tokens)).Run();
}

}  // namespace vaultry::jmespath
