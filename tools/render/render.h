// The command line of vaultry-render: options and where the document comes from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vaultry::render {

struct RenderOptions {
  std::string OutputFormat = "table";
  std::string JMESQuery;
  // The document's file; absent or "-" for standard input.
  std::optional<std::string> File;
  bool Help = false;
  bool Version = false;
};

// Reads --output/-o VALUE, --jmes-query/-j VALUE (also as --name=VALUE and -xVALUE),
// --help/-h, --version/-v, "--" and at most one file argument. Errors carry the text to show.
Result<RenderOptions> ParseRenderOptions(const std::vector<std::string>& args);

// The usage text printed for --help.
extern const char kRenderUsage[];

}  // namespace vaultry::render
