// Finding values in a JSON text without parsing it into a tree: for reading the elements
// of a long list one at a time, so that the parsed list need not be held while they are
// read.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vaultry {

// The texts of the elements of the member `key` of the object that `text` holds, when
// that member is an array; nothing when it is not, or absent, or when the document is
// not an object. As in a tree, the last member of a name counts and names are compared
// with their escapes decoded. `text` must be a document that ParseJsonTree accepts.
std::optional<std::vector<std::string_view>> ArrayMemberElements(std::string_view text,
                                                                 std::string_view key);

}  // namespace vaultry
