// JSON writing in the one form this program prints and sends everywhere:
//  - "<", ">" and "&" written as \u003c, \u003e, \u0026 (unless switched off), as are
//    U+2028 and U+2029; other C0 control characters as \n, \r, \t or \u00XX (and, in
//    text meant for a terminal, DEL and the C1 controls too); bytes that are not valid
//    UTF-8 as \ufffd;
//  - object members in the order of the value (ascending byte order for `Json`, the
//    insertion order for `OrderedJson`);
//  - numbers in the shortest form that reads back as the same double: integral values
//    without a fraction ("1", not "1.0"), exponent form only below 1e-6 and from 1e21 on
//    ("1e-7", "1e+21");
//  - compact, or indented with a given unit ("  ") and "key": value.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"

namespace vaultry {

// The generic JSON value: objects keep their members sorted by key.
using Json = nlohmann::json;
// A JSON value whose objects keep their members in insertion order (records written
// field by field).
using OrderedJson = nlohmann::ordered_json;

struct JSONWriteOptions {
  // Empty: compact. Otherwise the text of one level of indentation.
  std::string indent;
  bool escape_html = true;
  // DEL and the C1 controls (U+0080 to U+009F), which JSON allows unescaped, written as
  // \u007f and \u0080 and the like: some terminals obey C1 controls, so text printed for
  // a reader escapes them. Bytes sent to a service are left as they are.
  bool escape_terminal_controls = false;
};

std::string WriteJSON(const Json& value, const JSONWriteOptions& options = {});
std::string WriteJSON(const OrderedJson& value, const JSONWriteOptions& options = {});

// Indented with two blanks per level, the form results are printed in.
inline std::string WriteIndentedJSON(const Json& value) { return WriteJSON(value, {"  ", true}); }

// The number text described above. NaN and infinities have no JSON form; they are
// written as null.
std::string FormatJSONNumber(double value);

// Writes the frame of one array or object for the writers of every kind of value: the
// brackets, separators, indentation and keys. Call Next before each element or member
// and write its value after it; the closing bracket is written when it goes out of scope.
class JSONContainerWriter {
 public:
  // `empty`: no element or member will follow, and the brackets stay together ("[]").
  JSONContainerWriter(std::string& out, bool object, bool empty, const JSONWriteOptions& options,
                      int depth);
  ~JSONContainerWriter();
  JSONContainerWriter(const JSONContainerWriter&) = delete;
  JSONContainerWriter& operator=(const JSONContainerWriter&) = delete;

  // Starts the next element, or the next member named `key`.
  void Next(std::string_view key = {});

 private:
  void NewLine(int depth);

  std::string& out_;
  const JSONWriteOptions& options_;
  int depth_;
  bool object_;
  bool empty_;
  bool first_ = true;
};

// Appends `text` as a JSON string literal, quotes included.
void AppendJSONString(std::string& out, std::string_view text,
                      const JSONWriteOptions& options = {});

// The deepest nesting ParseJSON accepts by default. The JSON library copies and writes
// values recursively, so this bounds the stack any document can take; no answer of the
// service comes anywhere near it.
inline constexpr size_t kMaxJSONDepth = 1000;

// Parses a JSON text into the generic value by exactly the rules of ParseJsonTree
// (json_parser.h), with the same error texts. Never throws.
Result<Json> ParseJSON(std::string_view text, size_t max_depth = kMaxJSONDepth);

}  // namespace vaultry
