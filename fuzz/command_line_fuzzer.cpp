// The plug-in's command line: the input, split at line breaks, is the argument list after
// the program name, run through the namespace command with its seventeen commands, help
// set-up and global options. The commands' actions are replaced by ones that only note
// that they ran, so nothing is sent and no file is read: what runs is the selection of
// the command, option parsing, the required check, help and usage pages, suggestions and
// the translation of the parser's errors.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/exit.h"
#include "base/reader.h"
#include "base/writer.h"
#include "cli/command.h"
#include "fuzz/fuzz_check.h"
#include "plugin/plugin.h"
#include "plugin/root.h"
#include "terminal/ui.h"

namespace vaultry::fuzz {
namespace {

std::vector<std::string> Words(std::string_view input) {
  std::vector<std::string> words;
  size_t start = 0;
  while (true) {
    const size_t end = input.find('\n', start);
    words.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return words;
    start = end + 1;
  }
}

// Replaces every action but the help command's by one that notes the command ran. The
// new action holds on to the old one, never calling it: the old one owns the runner whose
// fields the command's options write to.
void DisarmActions(cli::Command& command, const cli::Command* help, int* ran) {
  if (&command != help && command.Runnable()) {
    command.set_action(
        [ran, kept = command.action()](cli::Command&, const std::vector<std::string>&) {
          ++*ran;
          return Error();
        });
  }
  command.set_pre_run([](cli::Command&, const std::vector<std::string>&) { return Error(); });
  for (cli::Command* child : command.Commands()) DisarmActions(*child, help, ran);
}

}  // namespace
}  // namespace vaultry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultry;
  using namespace vaultry::fuzz;
  const std::string_view input = AsText(data, size);
  if (input.empty()) return 0;

  StringReader in;
  StringWriter out, err;
  plugin::CommandLayer layer = plugin::BuildCommandLayer(terminal::NewUI(in, out, err), out, err);
  int ran = 0;
  DisarmActions(*layer.root, layer.root->help_command(), &ran);

  ExitRecorder exits;
  try {
    Error error = layer.root->Execute(Words(input));
    if (!error.ok()) {
      if (ran != 0) Fail("a failed command line runs no action", error.message());
      if (plugin::translateParserError(error).message().empty()) {
        Fail("a failed command line has a message", error.message());
      }
    }
  } catch (const ExitCalled& exit) {
    Fail("parsing a command line never ends the process", std::to_string(exit.status), err.str());
  }
  return 0;
}
