// The benchmark cases of the JMESPath compliance suite: "parse" compiles the
// expression, "interpret" searches the document with an expression compiled once,
// "full" does both.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/json.h"
#include "base/json_tree.h"
#include "jmespath/jmespath.h"

namespace {

using vaultry::Json;
using vaultry::jmespath::Expression;

// The expression is held by value because the benchmark runs after RegisterSuite has returned and
// its parsed file is gone.
void Parse(benchmark::State& state, std::string expression) {
  for (auto _ : state) {
    auto compiled = Expression::Compile(expression);
    // Keeps the compiler from dropping the otherwise unused result, and the work with it.
    benchmark::DoNotOptimize(compiled);
  }
}

void Interpret(benchmark::State& state, std::string expression, Json given) {
  auto compiled = Expression::Compile(expression);
  if (!compiled.ok()) {
    state.SkipWithError(compiled.error().message().c_str());
    return;
  }
  // Converted once, outside the timed loop, so only evaluation is measured. Full hands the generic
  // value to Search instead.
  const vaultry::JsonTree document = vaultry::ToJsonTree(given);
  for (auto _ : state) {
    auto result = compiled->Evaluate(document.root());
    benchmark::DoNotOptimize(result);
  }
}

void Full(benchmark::State& state, std::string expression, Json given) {
  for (auto _ : state) {
    auto compiled = Expression::Compile(expression);
    // An expression that does not compile is timed for its compilation alone.
    if (compiled.ok()) {
      auto result = compiled->Search(given);
      benchmark::DoNotOptimize(result);
    }
  }
}

// Registers one benchmark per case of the suite's benchmark file; false when it cannot
// be read.
bool RegisterSuite() {
  std::ifstream in(VAULTRY_SOURCE_DIR "/src/jmespath/testdata/compliance/benchmarks.json");
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened leaves the text empty, which does not parse, so both failures end
  // here.
  auto suites = vaultry::ParseJSON(text.str());
  if (!suites.ok()) return false;
  for (const Json& suite : *suites) {
    for (const Json& c : suite["cases"]) {
      // A case without a bench kind gets an empty one, matches no branch below and is passed over.
      const std::string kind = c.value("bench", "");
      const std::string expression = c["expression"].get<std::string>();
      // Without a comment the expression itself completes the name, as in parse/foo.bar.
      const std::string name = kind + "/" + c.value("comment", expression);
      if (kind == "parse") {
        benchmark::RegisterBenchmark(name.c_str(), Parse, expression);
      } else if (kind == "interpret") {
        benchmark::RegisterBenchmark(name.c_str(), Interpret, expression, suite["given"]);
      } else if (kind == "full") {
        benchmark::RegisterBenchmark(name.c_str(), Full, expression, suite["given"]);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!RegisterSuite()) return 1;
  // Initialize removes the library's own flags from argv, so it must run before the check for
  // unrecognized arguments.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
