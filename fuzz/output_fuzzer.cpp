// Printing a result: the JSON document of the input printed as JSON, YAML and a table,
// the way vaultry-render prints a document.
//  - JSON reads back as the same value.
//  - YAML, read back with yaml-cpp, is the same data: every text a quoted scalar or a
//    plain one that no YAML 1.1 or 1.2 reader would take for anything but text (the
//    resolver below is written from those schemas, independently of the writer), every
//    number a plain scalar of the same value, every key the same text.
//  - A table carries no control characters but line breaks: service data must not drive
//    the user's terminal.
#include <yaml-cpp/yaml.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "base/reader.h"
#include "base/writer.h"
#include "fuzz/fuzz_check.h"
#include "plugin/output/print_output.h"
#include "terminal/ui.h"

namespace vaultry::fuzz {
namespace {

// Plain scalars a YAML 1.1 reader (the forms of the 1.1 types, floats as readers apply
// them) or a 1.2 reader (core schema) resolves to something other than text.
const std::regex& NonTextPlainScalar() {
  static const std::regex pattern(
      // null
      "~|null|Null|NULL|"
      // booleans, 1.1 and 1.2
      "y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF|"
      // 1.1 integers: binary, octal, decimal, hexadecimal, sexagesimal
      "[-+]?0b[01_]+|[-+]?0[0-7_]+|[-+]?(0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|"
      "[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+|"
      // 1.2 integers
      "[-+]?[0-9]+|0o[0-7]+|0x[0-9a-fA-F]+|"
      // 1.1 floats
      "[-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+][0-9]+)?|\\.[0-9][0-9_]*([eE][-+][0-9]+)?|"
      "[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*|"
      // 1.2 floats
      "[-+]?(\\.[0-9]+|[0-9]+(\\.[0-9]*)?)([eE][-+]?[0-9]+)?|"
      // infinities and not-a-number, both versions
      "[-+]?\\.(inf|Inf|INF)|\\.(nan|NaN|NAN)|"
      // 1.1 timestamps
      "[0-9]{4}-[0-9]{2}-[0-9]{2}|"
      "[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}([Tt]|[ \\t]+)[0-9]{1,2}:[0-9]{2}:[0-9]{2}(\\.[0-9]*)?"
      "([ \\t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?))?|"
      // 1.1 merge and value keys
      "<<|=",
      std::regex::ECMAScript | std::regex::optimize);
  return pattern;
}

// `text` with every run of more than five equal bytes cut to five. The forms above repeat
// a character at most four times by count, so this changes no verdict, and it keeps the
// texts the matcher sees short: it recurses once per character.
std::string CutRuns(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < 5 || text.substr(i - 5, 5).find_first_not_of(text[i]) != std::string_view::npos) {
      out += text[i];
    }
  }
  return out;
}

bool ResolvesToNonText(std::string_view text) {
  const std::string cut = CutRuns(text);
  // Longer texts than the fuzzer's default input size are left unchecked rather than
  // risk the matcher's stack.
  if (cut.size() > 4096) return false;
  return std::regex_match(cut, NonTextPlainScalar());
}

bool IsPlain(const YAML::Node& node) { return node.Tag() == "?"; }

// The number a plain scalar holds, as the reader that reads it as a number sees it.
bool SameNumber(const Json& value, const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    int64_t read = 0;
    auto [ptr, ec] = std::from_chars(begin, end, read);
    return ec == std::errc() && ptr == end && read == value.get<int64_t>();
  }
  if (value.is_number_unsigned()) {
    uint64_t read = 0;
    auto [ptr, ec] = std::from_chars(begin, end, read);
    return ec == std::errc() && ptr == end && read == value.get<uint64_t>();
  }
  // A floating-point number: YAML's form allows a leading "+", from_chars does not.
  if (begin != end && *begin == '+') ++begin;
  double read = 0;
  auto [ptr, ec] = std::from_chars(begin, end, read);
  return ec == std::errc() && ptr == end && read == value.get<double>();
}

void CompareYAML(const Json& value, const YAML::Node& node, const std::string& yaml);

void CompareText(const std::string& text, const YAML::Node& node, const std::string& yaml) {
  if (!node.IsScalar() || node.Scalar() != text) Fail("a text reads back as that text", text, yaml);
  if (IsPlain(node) && ResolvesToNonText(text)) {
    Fail("a text that a YAML reader resolves to something else is quoted", text, yaml);
  }
}

void CompareYAML(const Json& value, const YAML::Node& node, const std::string& yaml) {
  switch (value.type()) {
    case Json::value_t::null:
      if (!node.IsNull()) Fail("null reads back as null", yaml);
      return;
    case Json::value_t::boolean:
      if (!node.IsScalar() || !IsPlain(node) ||
          node.Scalar() != (value.get<bool>() ? "true" : "false")) {
        Fail("a boolean reads back as that boolean", value.dump(), yaml);
      }
      return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      if (!node.IsScalar() || !IsPlain(node) || !SameNumber(value, node.Scalar()) ||
          !ResolvesToNonText(node.Scalar())) {
        Fail("a number reads back as the same number", value.dump(),
             node.IsScalar() ? node.Scalar() : yaml);
      }
      return;
    case Json::value_t::string:
      CompareText(value.get_ref<const std::string&>(), node, yaml);
      return;
    case Json::value_t::array:
      if (!node.IsSequence() || node.size() != value.size()) {
        Fail("an array reads back as a sequence of its length", yaml);
      }
      for (size_t i = 0; i < value.size(); ++i) CompareYAML(value[i], node[i], yaml);
      return;
    case Json::value_t::object:
      if (!node.IsMap() || node.size() != value.size()) {
        Fail("an object reads back as a mapping of its size", yaml);
      }
      for (const auto& member : node) {
        const YAML::Node& key = member.first;
        if (!key.IsScalar()) Fail("a key reads back as a scalar", yaml);
        auto found = value.find(key.Scalar());
        if (found == value.end())
          Fail("a key reads back as a key of the object", key.Scalar(), yaml);
        CompareText(found.key(), key, yaml);
        CompareYAML(*found, member.second, yaml);
      }
      return;
    default:
      Fail("a parsed document holds only JSON values");
  }
}

// Line breaks are the only control characters a table may hold: C0 controls, DEL and
// C1 controls (U+0080 to U+009F) would reach the terminal as commands.
void CheckNoControls(std::string_view table) {
  for (size_t i = 0; i < table.size(); ++i) {
    const auto c = static_cast<unsigned char>(table[i]);
    const bool c1 = c == 0xc2 && i + 1 < table.size() &&
                    static_cast<unsigned char>(table[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(table[i + 1]) <= 0x9f;
    if ((c < 0x20 && c != '\n') || c == 0x7f || c1) {
      Fail("a table holds no control characters but line breaks", table);
    }
  }
}

// The document printed in `format`, as a command prints it.
std::string Print(const JsonNode& document, const std::string& format) {
  StringReader in;
  StringWriter out, err;
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out, err);
  plugin::OutputSettings settings{*ui,
                                  format,
                                  "",
                                  [](const Error& error, std::string_view message) {
                                    if (!error.ok()) Fail(message, error.message());
                                  },
                                  {},
                                  {}};
  plugin::PrintOutput(settings, document, out);
  if (!err.str().empty()) Fail("printing a result writes nothing to the error stream", err.str());
  return out.str();
}

}  // namespace
}  // namespace vaultry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultry;
  using namespace vaultry::fuzz;
  Result<JsonTree> document = ParseJsonTree(std::string(AsText(data, size)));
  if (!document.ok()) return 0;
  const Json value = ToJson(document->root());

  const std::string json = Print(document->root(), "json");
  Result<Json> json_again = ParseJSON(json);
  if (!json_again.ok() || *json_again != value) Fail("JSON output reads back", json);

  const std::string yaml = Print(document->root(), "yaml");
  YAML::Node node;
  try {
    node = YAML::Load(yaml);
  } catch (const YAML::Exception& e) {
    Fail("YAML output loads", e.what(), yaml);
  }
  CompareYAML(value, node, yaml);

  CheckNoControls(Print(document->root(), "table"));
  return 0;
}
