// vaultry-render: reads one JSON document and prints it exactly as a vaultry command
// prints a successful result (the same rendering, catalogues, colours, failure texts
// and exit statuses).
#include <vaultry/settings.h>

#include <string>
#include <vector>

#include "base/exit.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "i18n/i18n.h"
#include "plugin/output/print_output.h"
#include "plugin/startup.h"
#include "plugin/utilities.h"
#include "read_document.h"
#include "render.h"
#include "terminal/streams.h"
#include "terminal/ui.h"

namespace {

using vaultry::Result;

// The failure message for input that is not one JSON document.
constexpr char kInvalidInputMessage[] = "Error reading the input as JSON";
constexpr char kUsageErrorMessage[] = "Incorrect usage";

}  // namespace

int main(int argc, char** argv) {
  vaultry::plugin::StartUp();
  std::unique_ptr<vaultry::terminal::UI> ui = vaultry::terminal::NewStdUI();
  vaultry::plugin::Utils utils(*ui);
  utils.ReportOutputFailures();

  Result<vaultry::render::RenderOptions> options =
      vaultry::render::ParseRenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  utils.HandleError(options.error(), kUsageErrorMessage);
  if (options->Help) {
    ui->Print(vaultry::render::kRenderUsage);
    vaultry::Exit(0);
  }
  if (options->Version) {
    ui->Print(std::string("vaultry-render version ") + vaultry::settings::kVersion);
    vaultry::Exit(0);
  }
  utils.OutputFormat = options->OutputFormat;
  utils.JMESQuery = options->JMESQuery;

  Result<std::string> text = vaultry::render::ReadDocumentFile(options->File);
  utils.HandleError(text.error(), vaultry::i18n::T("file-reading-error",
                                                   {{"FILENAME", options->File.value_or("-")}}));
  // The tree keeps the text and reads its strings in place.
  Result<vaultry::JsonTree> document = vaultry::ParseJsonTree(std::move(*text));
  utils.HandleError(document.error(), kInvalidInputMessage);

  vaultry::plugin::PrintOutput(vaultry::plugin::OutputSettingsOf(utils), document->root(),
                               vaultry::terminal::Output());
  vaultry::Exit(0);
}
