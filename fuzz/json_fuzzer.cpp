// The two JSON parsers against each other, and the writers against both.
//
// The generic parser (ParseJSON) and the compact tree (ParseJsonTree) must accept the
// same documents and read them to equal values. Whatever they accept must be written to
// the same text from either form, compact and indented, streamed or whole, and that text
// must read back as the same value and be written again unchanged. The elements of an
// object's list members, read from its text, must be the tree's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/json_events.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "base/json_writer.h"
#include "base/writer.h"
#include "fuzz/fuzz_check.h"

namespace vaultry::fuzz {
namespace {

void CheckWriters(const Json& value, const JsonNode& node, const JSONWriteOptions& options) {
  const std::string text = WriteJSON(value, options);
  if (const std::string from_tree = WriteJSON(node, options); from_tree != text) {
    Fail("the generic value and the tree are written alike", text, from_tree);
  }
  StringWriter streamed;
  WriteJSON(node, options, streamed);
  if (streamed.str() != text)
    Fail("a streamed tree is written as a whole one", text, streamed.str());

  Result<Json> again = ParseJSON(text);
  if (!again.ok()) Fail("written JSON reads back", text, again.error().message());
  if (*again != value) Fail("written JSON reads back as the same value", text, WriteJSON(*again));
  if (const std::string rewritten = WriteJSON(*again, options); rewritten != text) {
    Fail("written JSON is written again unchanged", text, rewritten);
  }
  Result<JsonTree> tree_again = ParseJsonTree(text);
  if (!tree_again.ok())
    Fail("written JSON reads back as a tree", text, tree_again.error().message());
  if (!(tree_again->root() == node)) Fail("written JSON reads back as the same tree", text);
}

// Whether some object in `node` has more members than a JsonMatchSink compares.
bool HasLargeObject(const JsonNode& node) {
  if (node.is_object() && node.size() > 64) return true;
  for (const JsonNode& child : node.children()) {
    if (HasLargeObject(child)) return true;
  }
  return false;
}

// The events of the generic value describe the tree read from the same text.
void CheckMatch(const Json& value, const JsonNode& node) {
  JsonMatchSink same(node);
  WriteJsonEvents(value, same);
  Check(same.matched() != HasLargeObject(node), "a value's events match its tree");
}

}  // namespace
}  // namespace vaultry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultry;
  using namespace vaultry::fuzz;
  const std::string text(AsText(data, size));
  Result<Json> generic = ParseJSON(text);
  // The tree reads the fuzzer's own bytes where they stand, with nothing after them, as
  // it reads an answer's body: a read past the end is caught.
  const std::string_view bytes = AsText(data, size);
  Result<JsonTree> tree = ParseJsonTree(SharedText(nullptr, bytes));
  if (tree.ok() && (tree->text().data() != bytes.data() || tree->text() != text)) {
    Fail("the tree keeps its text where it stands", text, tree->text());
  }
  if (generic.ok() != tree.ok()) {
    Fail("both parsers accept or both refuse",
         generic.ok() ? "generic parser: accepted" : generic.error().message(),
         tree.ok() ? "tree parser: accepted" : tree.error().message());
  }
  if (!generic.ok()) {
    Check(!generic.error().message().empty() && !tree.error().message().empty(),
          "a refused document has a reason");
    return 0;
  }
  if (ToJson(tree->root()) != *generic) {
    Fail("both parsers read the same value", WriteJSON(*generic), WriteJSON(tree->root()));
  }
  if (!(ToJsonTree(*generic).root() == tree->root())) {
    Fail("the converted value equals the tree", WriteJSON(*generic), WriteJSON(tree->root()));
  }
  CheckWriters(*generic, tree->root(), {});
  CheckWriters(*generic, tree->root(), {"  ", true});
  CheckWriters(*generic, tree->root(), {"\t", false});
  CheckMatch(*generic, tree->root());
  return 0;
}
