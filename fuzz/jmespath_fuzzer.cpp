// JMESPath: compiling any text and searching any document with it.
//
// The input is a query, a line break and a JSON document; without a document that
// parses, the query searches a small document of every kind of value. A query either
// compiles or fails with one of the compile kinds; a search either returns a value that
// is valid JSON or fails with one of the search kinds.
//
// A search must also return, within time and memory proportional to the document: the
// evaluator's work budget ends any search that would not. fuzz/run gives this harness a
// per-input time limit (-timeout) and a memory limit (-rss_limit_mb, which also bounds
// any one allocation), so a search that runs on or grows without bound is reported as a
// timeout or an out-of-memory crash with its input. Where the library states its budget, a search
// that succeeds must also have a result no heavier than that budget.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "fuzz/fuzz_check.h"
#include "jmespath/interpreter.h"
#include "jmespath/jmespath.h"

// The budget's figures where the library states them; otherwise these zeros, which
// switch the result check off. Qualified lookup finds the library's own declarations
// first and looks through the using-directive only when there are none.
namespace vaultry::jmespath {
namespace unstated_budget {
inline constexpr size_t kWorkPerDocumentUnit = 0;
inline constexpr size_t kMinDocumentWeight = 0;
}  // namespace unstated_budget
using namespace unstated_budget;
}  // namespace vaultry::jmespath

namespace vaultry::fuzz {
namespace {

constexpr std::string_view kDefaultDocument = R"({
  "resources": [
    {"name": "db", "id": 1, "labels": ["a", "b"], "state": "active", "ttl": 9007199254740993},
    {"name": "web", "id": 2.5, "labels": [], "state": null, "nested": {"x": [1, [2, [3]]]}},
    {"name": "", "id": -3, "labels": ["b"], "state": "destroyed", "flag": true}
  ],
  "metadata": {"collection_type": "application/json", "collection_total": 3},
  "numbers": [0, -0.5, 1e300, 18446744073709551615, -9223372036854775808],
  "text": "caf\u00e9 \u001b[0m", "empty": {}, "none": null, "yes": true, "no": false
})";

// The weight the budget is measured in: one per JSON value and one per byte of every
// text and key.
[[maybe_unused]] size_t Weight(const Json& value) {
  size_t weight = 1;
  if (value.is_string()) weight += value.get_ref<const std::string&>().size();
  if (value.is_object()) {
    for (auto member = value.begin(); member != value.end(); ++member) {
      weight += member.key().size() + Weight(*member);
    }
  } else if (value.is_array()) {
    for (const Json& element : value) weight += Weight(element);
  }
  return weight;
}

bool IsOneOf(ErrorKind kind, std::initializer_list<ErrorKind> kinds) {
  for (ErrorKind k : kinds) {
    if (kind == k) return true;
  }
  return false;
}

}  // namespace
}  // namespace vaultry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultry;
  using namespace vaultry::fuzz;
  static const Json kDefault = *ParseJSON(kDefaultDocument);

  const auto [query, document_text] = SplitAt(AsText(data, size), '\n');
  Result<Json> parsed = ParseJSON(document_text);
  const Json& document = parsed.ok() ? *parsed : kDefault;

  Result<jmespath::Expression> expression = jmespath::Expression::Compile(query);
  if (!expression.ok()) {
    const Error error = expression.error();
    if (!IsOneOf(error.kind(),
                 {ErrorKind::kSyntax, ErrorKind::kUnknownFunction, ErrorKind::kInvalidArity}) ||
        error.message().empty()) {
      Fail("a query that does not compile fails with a compile kind and a reason",
           ErrorKindName(error.kind()), error.message());
    }
    return 0;
  }
  Result<Json> result = expression->Search(document);
  if (!result.ok()) {
    const Error error = result.error();
    if (!IsOneOf(error.kind(), {ErrorKind::kInvalidType, ErrorKind::kInvalidValue,
                                ErrorKind::kInvalidArity, ErrorKind::kUnknownFunction}) ||
        error.message().empty()) {
      Fail("a failed search has a search kind and a reason", ErrorKindName(error.kind()),
           error.message());
    }
    return 0;
  }
  if constexpr (jmespath::kWorkPerDocumentUnit != 0) {
    const size_t budget =
        jmespath::kWorkPerDocumentUnit * std::max(Weight(document), jmespath::kMinDocumentWeight);
    if (const size_t weight = Weight(*result); weight > budget) {
      Fail("a search result stays within the work budget",
           "result weight " + std::to_string(weight), "budget " + std::to_string(budget));
    }
  }
  // The result as printed must be JSON. A query may carry bytes that are not UTF-8 in a
  // literal, which the writer shows as U+FFFD, so it is the printed value that must read
  // back as itself. A result may nest deeper than any document: the query's own brackets
  // add levels.
  constexpr size_t kMaxDepth = 16 * kMaxJSONDepth;
  const std::string written = WriteJSON(*result);
  Result<Json> printed = ParseJSON(written, kMaxDepth);
  if (!printed.ok()) Fail("a search result is written as JSON", written);
  Result<Json> again = ParseJSON(WriteJSON(*printed), kMaxDepth);
  if (!again.ok() || *again != *printed) Fail("a printed search result reads back", written);
  return 0;
}
