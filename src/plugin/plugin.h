// The plug-in entry: the process-wide command layer, the two ways the host starts the
// plug-in (the metadata request and a command run) and the metadata record.
//
// Everything here runs once per process on the main thread: the start-up sequence, then
// Init, then StartWithArgs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/writer.h"
#include "cli/command.h"
#include "plugin/context.h"
#include "plugin/metadata.h"
#include "plugin/utilities.h"

namespace vaultry::plugin {

// The host SDK version reported in the metadata answer.
inline constexpr VersionType kSDKVersion{0, 5, 0};

// What the host starts.
class Plugin {
 public:
  virtual ~Plugin() = default;
  // The record without SDKVersion, which StartWithArgs fills in.
  virtual PluginMetadata GetMetadata() = 0;
  // The record's Name, which a command run needs for the plug-in context. A plug-in that
  // knows its name without building the whole record answers here.
  virtual std::string Name() { return GetMetadata().Name; }
  // Runs one command line (the words after the program name).
  virtual void Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

// The vaultry plug-in over the process-wide command layer; Init must have run.
class VaultryPlugin : public Plugin {
 public:
  PluginMetadata GetMetadata() override;
  std::string Name() override;
  void Run(PluginContext& context, const std::vector<std::string>& args) override;
};

// The process-wide command layer.
struct CommandLayer {
  std::unique_ptr<terminal::UI> ui;
  std::unique_ptr<Utils> utils;
  std::unique_ptr<cli::Command> root;  // the namespace command
};

// Builds a command layer: the utilities over `ui`, the namespace command with its
// seventeen commands, the version text and the help set-up. Pages go to `out`, usage
// pages after errors to `err`; all must outlive the layer.
CommandLayer BuildCommandLayer(std::unique_ptr<terminal::UI> ui, Writer& out, Writer& err);

// Builds the process-wide layer over the standard UI and the terminal's streams. Call
// once, after the start-up sequence.
void Init();
// The process-wide layer; Init must have run.
CommandLayer& ProcessCommandLayer();

// The host-SDK entry. The single argument "SendMetadata" (exactly) writes the metadata,
// with SDKVersion filled in, to standard output in one write and without a line break;
// anything else builds the plug-in context for the plug-in's Name, chooses the host-SDK
// language from its locale and runs the command line through the plug-in.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

// The metadata of the plug-in whose namespace command is `root`.
PluginMetadata GetMetadata(const cli::Command& root);
// One entry per sub-command of `root` in name order (the hidden help command included),
// then the hidden "--version" entry.
std::vector<Command> GetCommands(const cli::Command& root);
Command getPluginCommand(const cli::Command& command);

// Stores the context, runs the command line through the layer's tree and reports a
// failure (translated when it is a parser error) as "root-command-error", ending the
// process with status 1.
void Execute(CommandLayer& layer, PluginContext& context, const std::vector<std::string>& args);

// The plug-in context for the plug-in's name over the process environment. It reads the
// host files on the first question; a file that cannot be read or written ends the
// process with status 2.
std::unique_ptr<PluginContext> InitPluginContext(const std::string& pluginName);

}  // namespace vaultry::plugin
