// Runs every case of the compliance suite in testdata/compliance: each case either
// gives a result (compared as a JSON value: members in any order, numbers by value) or
// names the kind of error the expression must end with. Benchmark cases are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/json.h"
#include "jmespath/jmespath.h"

namespace vaultry::jmespath {
namespace {

// The two literals are joined while compiling, so VAULTRY_SOURCE_DIR must be defined as a string
// literal.
const char kSuiteDir[] = VAULTRY_SOURCE_DIR "/src/jmespath/testdata/compliance";

Json ReadSuite(const std::string& name) {
  std::ifstream in(std::string(kSuiteDir) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  Result<Json> parsed = ParseJSON(text.str());
  EXPECT_TRUE(parsed.ok()) << name << ": " << parsed.error().message();
  // An empty array stands in for an unreadable file, so the loops over it simply find nothing.
  return parsed.ok() ? *parsed : Json::array();
}

// The suite's names of the kinds of error.
ErrorKind SuiteErrorKind(const std::string& name) {
  static const std::map<std::string, ErrorKind> kKinds = {
      {"syntax", ErrorKind::kSyntax},
      {"unknown-function", ErrorKind::kUnknownFunction},
      {"invalid-arity", ErrorKind::kInvalidArity},
      {"invalid-type", ErrorKind::kInvalidType},
      {"invalid-value", ErrorKind::kInvalidValue},
  };
  auto found = kKinds.find(name);
  EXPECT_NE(kKinds.end(), found) << "an error kind the suite names: " << name;
  // An unknown name has already failed the test above; kNone only lets the comparison go on.
  return found == kKinds.end() ? ErrorKind::kNone : found->second;
}

class ComplianceTest : public testing::TestWithParam<std::string> {};

TEST_P(ComplianceTest, EveryCasePasses) {
  const std::string file = GetParam();
  const Json suites = ReadSuite(file);
  int checked = 0;
  for (const Json& suite : suites) {
    // One input document serves all cases of its suite.
    const Json& given = suite["given"];
    for (const Json& c : suite["cases"]) {
      // Skipped before counting, so a file holding nothing but benchmarks ends with zero checked
      // cases; hence the exception for benchmarks.json at the end.
      if (c.contains("bench")) continue;
      ++checked;
      const std::string expression = c["expression"].get<std::string>();
      Result<Expression> compiled = Expression::Compile(expression);
      // Errors from compiling and from searching end up in the same result, so a case passes
      // whichever of the two steps reports the expected kind.
      Result<Json> actual = compiled.ok() ? compiled->Search(given) : compiled.error();
      if (c.contains("error")) {
        const std::string expected = c["error"].get<std::string>();
        if (actual.ok()) {
          // ADD_FAILURE does not leave the test, so one run lists all failing cases of a file.
          ADD_FAILURE() << file << ": " << expression << "\n  expected error: " << expected
                        << "\n  actual result:  " << WriteJSON(*actual);
        } else if (actual.error().kind() != SuiteErrorKind(expected)) {
          ADD_FAILURE() << file << ": " << expression << "\n  expected error: " << expected
                        << "\n  actual error:   " << actual.error().kind() << " ("
                        << actual.error().message() << ")";
        }
        continue;
      }
      const Json& expected = c["result"];
      if (!actual.ok()) {
        ADD_FAILURE() << file << ": " << expression << "\n  expected: " << WriteJSON(expected)
                      << "\n  error:    " << actual.error().kind() << " ("
                      << actual.error().message() << ")";
      } else if (*actual != expected) {
        ADD_FAILURE() << file << ": " << expression << "\n  expected: " << WriteJSON(expected)
                      << "\n  actual:   " << WriteJSON(*actual);
      }
    }
  }
  // A file that yields no case would pass silently; make that visible.
  if (file != "benchmarks.json") {
    EXPECT_GT(checked, 0) << file;
  }
}

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSuiteDir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order; sorting keeps the order of the tests the same
  // everywhere.
  std::sort(files.begin(), files.end());
  return files;
}

// The directory is listed when the tests are registered, so a new .json file becomes a test of its
// own without a change here.
INSTANTIATE_TEST_SUITE_P(Suite, ComplianceTest, testing::ValuesIn(SuiteFiles()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The test is named after the file up to its first dot, "a.json" giving
                           // "a". GoogleTest accepts only letters, digits and underscores there,
                           // and each name once, so file names must keep to that.
                           return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace
}  // namespace vaultry::jmespath
