// vaultry-render: reads one JSON document and prints it exactly as a vaultry command
// prints a successful result (the same rendering, catalogues, colours, failure texts
// and exit statuses).
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/json_tree.h"
#include "i18n/i18n.h"
#include "plugin/output/print_output.h"
#include "plugin/startup.h"
#include "plugin/utils.h"
#include "render.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace {

using vaultry::Error;
using vaultry::Result;

// The failure message for input that is not one JSON document.
constexpr char kInvalidInputMessage[] = "Error reading the input as JSON";
constexpr char kUsageErrorMessage[] = "Incorrect usage";

// The whole document from `file`, or from standard input for none or "-". The file is
// opened directly by its name.
Result<std::string> ReadDocument(const std::optional<std::string>& file) {
  std::string text;
  if (!file || *file == "-") {
    text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    if (std::cin.bad()) return Error("cannot read standard input");
    return text;
  }
  errno = 0;
  std::ifstream in(*file, std::ios::binary | std::ios::ate);
  if (!in) return Error(errno != 0 ? std::strerror(errno) : "cannot open the file");
  // One read of the whole file; documents are read often and can be large.
  const std::streamoff size = in.tellg();
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(text.data(), size);
    if (in.gcount() != size) return Error("cannot read the file");
    return text;
  }
  // Not a regular file (a pipe, a device): read until its end.
  in.clear();
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return Error("cannot read the file");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  vaultry::plugin::StartUp();
  std::unique_ptr<vaultry::terminal::UI> ui = vaultry::terminal::NewStdUI();
  vaultry::plugin::Utils utils(*ui);

  Result<vaultry::render::RenderOptions> options =
      vaultry::render::ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  utils.HandleError(options.error(), kUsageErrorMessage);
  if (options->Help) {
    ui->Print(vaultry::render::kRenderUsage);
    vaultry::Exit(0);
  }
  utils.OutputFormat = options->OutputFormat;
  utils.JMESQuery = options->JMESQuery;

  Result<std::string> text = ReadDocument(options->File);
  utils.HandleError(text.error(), vaultry::i18n::T("file-reading-error",
                                                   {{"FILENAME", options->File.value_or("-")}}));
  // The tree keeps the text and reads its strings in place.
  Result<vaultry::JsonTree> document = vaultry::ParseJsonTree(std::move(*text));
  utils.HandleError(document.error(), kInvalidInputMessage);

  vaultry::plugin::PrintOutput(vaultry::plugin::OutputSettingsOf(utils), document->root(),
                               vaultry::terminal::Output());
  vaultry::Exit(0);
}
