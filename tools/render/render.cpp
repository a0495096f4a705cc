#include "render.h"

#include "i18n/i18n.h"

namespace vaultry::render {

const char kRenderUsage[] =
    "Usage: vaultry-render [--output json|yaml|table] [--jmes-query QUERY] [FILE]\n"
    "Prints the JSON document in FILE (standard input when absent or \"-\") as a vaultry\n"
    "command prints its result.\n"
    "  -o, --output VALUE       json, yaml or table (the default)\n"
    "  -j, --jmes-query QUERY   narrow the document with a JMESPath query first\n"
    "  -h, --help               show this text\n"
    "  -v, --version            show the version";

namespace {

// Which option a name or shorthand selects; nullptr when none.
std::string* Target(RenderOptions& options, std::string_view name) {
  if (name == "--output" || name == "-o") return &options.OutputFormat;
  if (name == "--jmes-query" || name == "-j") return &options.JMESQuery;
  return nullptr;
}

}  // namespace

Result<RenderOptions> ParseRenderOptions(const std::vector<std::string>& args) {
  RenderOptions options;
  bool only_files = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool is_option = !only_files && arg.size() > 1 && arg[0] == '-';
    if (!is_option) {
      if (options.File) return Error("only one document can be rendered at a time: " + arg);
      options.File = arg;
      continue;
    }
    if (arg == "--") {
      only_files = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      options.Help = true;
      continue;
    }
    if (arg == "--version" || arg == "-v") {
      options.Version = true;
      continue;
    }
    // --name=VALUE, -xVALUE, or the value in the next argument.
    std::string name = arg;
    std::optional<std::string> value;
    if (arg.rfind("--", 0) == 0) {
      const size_t equals = arg.find('=');
      if (equals != std::string::npos) {
        name = arg.substr(0, equals);
        value = arg.substr(equals + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      value = arg.substr(2);
    }
    std::string* target = Target(options, name);
    if (target == nullptr) {
      if (name.rfind("--", 0) == 0) {
        return Error(i18n::T("unknown-flag-error", {{"FLAG", name}}));
      }
      return Error(i18n::T("unknown-flag-error", {{"FLAG", arg}}));
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        return Error(i18n::T("missing-flags-argument-error", {{"FLAG", arg}}));
      }
      value = args[++i];
    }
    *target = *value;
  }
  return options;
}

}  // namespace vaultry::render
