// The JSON text of a compact tree, in the form json.h describes: the same text as
// WriteJSON gives for the equal generic value, written from the nodes in place.
#pragma once

#include <string>

#include "base/json.h"
#include "base/json_tree.h"
#include "base/writer.h"

namespace vaultry {

// The same text as WriteJSON gives for the equal Json value.
std::string WriteJSON(const JsonNode& value, const JSONWriteOptions& options = {});
inline std::string WriteIndentedJSON(const JsonNode& value) {
  return WriteJSON(value, {"  ", true});
}
// The same text written to `out` piece by piece, for documents too large to hold twice.
void WriteJSON(const JsonNode& value, const JSONWriteOptions& options, Writer& out);

}  // namespace vaultry
