// Reading the fields of a client's JSON document. Every reader fails with a 400 error
// (see ApiFailure) whose message names the field; a field that is missing or null is
// absent. Texts are counted in bytes against their limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::emulator {

// The longest name and description of a group or a secret, in bytes.
inline constexpr size_t kMaxNameLength = 256;
inline constexpr size_t kMaxDescriptionLength = 1024;

// An error that becomes an answer with this status and message.
Error ApiFailure(int status, const std::string& message);
// The status of an ApiFailure, 500 for any other error.
int FailureStatus(const Error& error);

// The single resource of a request document
//   {"metadata":{"collection_type":TYPE,"collection_total":1},"resources":[{...}]}
// after checking the collection type, that the total matches the list, and that the list
// holds exactly one object.
Result<Json> SingleResource(const std::optional<Json>& body, const std::string& collection_type);

// The request body itself as an object (an absent body reads as an empty object).
Result<Json> BodyObject(const std::optional<Json>& body);

Result<std::optional<std::string>> OptionalText(const Json& object, const char* key,
                                                size_t max_length);
// Present and not empty (after trimming blanks).
Result<std::string> RequiredText(const Json& object, const char* key, size_t max_length);
Result<std::optional<std::vector<std::string>>> OptionalTextList(const Json& object,
                                                                 const char* key);
Result<std::optional<bool>> OptionalBool(const Json& object, const char* key);
// An RFC 3339 date-time text, as milliseconds since the epoch.
Result<std::optional<int64_t>> OptionalTimestamp(const Json& object, const char* key);

}  // namespace vaultry::emulator
