// Test documents written as JSON text, for the tests of every layer.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_parser.h"
#include "base/json_tree.h"

namespace vaultry {

// The value of `text`. A text that does not parse is a mistake in the test, so it ends
// the test program with the parser's message rather than yielding some value.
inline Json Doc(std::string_view text) {
  Result<Json> doc = ParseJSON(text);
  if (!doc.ok()) {
    std::fprintf(stderr, "test document does not parse: %s\n", doc.error().message().c_str());
    std::abort();
  }
  return std::move(doc).value();
}

// The same document as a compact tree.
inline JsonTree Tree(std::string_view text) {
  Result<JsonTree> tree = ParseJsonTree(std::string(text));
  if (!tree.ok()) {
    std::fprintf(stderr, "test document does not parse: %s\n", tree.error().message().c_str());
    std::abort();
  }
  return std::move(tree).value();
}

}  // namespace vaultry
