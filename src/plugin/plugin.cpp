#include "plugin/plugin.h"

#include <utility>

#include "host/env.h"
#include "i18n/i18n.h"
#include "i18n/localisation_startup.h"
#include "plugin/commands/service_commands.h"
#include "plugin/root.h"
#include "plugin/startup.h"
#include "terminal/streams.h"

namespace vaultry::plugin {
namespace {

constexpr const char* kPluginName = "vaultry";
constexpr const char* kMetadataRequest = "SendMetadata";

// Created once by Init and never destroyed: the process may end from inside a command
// that the tree is running, and nothing may be torn down under it.
CommandLayer*& ProcessLayerSlot() {
  static CommandLayer* layer = nullptr;
  return layer;
}

}  // namespace

CommandLayer BuildCommandLayer(std::unique_ptr<terminal::UI> ui, Writer& out, Writer& err) {
  CommandLayer layer;
  layer.ui = std::move(ui);
  layer.utils = std::make_unique<Utils>(*layer.ui);
  layer.root = GetVaultryV1Command(*layer.utils);
  // The parser writes no error text of its own; Execute reports every error.
  layer.root->set_version(kPluginVersion);
  layer.root->SetOutput(out, err);
  terminal::UI* failures = layer.ui.get();
  Utils* utils = layer.utils.get();
  SetupHelp(*layer.root,
            HelpReporter{[failures](const std::string& text) { failures->Failed(text); },
                         [utils](const std::string& text) { utils->UI().Verbose(text); }});
  return layer;
}

void Init() {
  ProcessLayerSlot() = new CommandLayer(
      BuildCommandLayer(terminal::NewStdUI(), terminal::Output(), terminal::ErrOutput()));
  ProcessCommandLayer().utils->ReportOutputFailures();
}

CommandLayer& ProcessCommandLayer() { return *ProcessLayerSlot(); }

PluginMetadata VaultryPlugin::GetMetadata() {
  return plugin::GetMetadata(*ProcessCommandLayer().root);
}

std::string VaultryPlugin::Name() { return kPluginName; }

void VaultryPlugin::Run(PluginContext& context, const std::vector<std::string>& args) {
  Execute(ProcessCommandLayer(), context, args);
}

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == kMetadataRequest) {
    PluginMetadata metadata = plugin.GetMetadata();
    metadata.SDKVersion = kSDKVersion;
    // A failed write is reported when the process ends, with status 1.
    terminal::Output().WriteAtOnce(EncodeMetadata(metadata));
    return;
  }
  // The context lives as long as the process, like the command layer that keeps a
  // pointer to it: the process may end inside the run, and nothing is torn down under it.
  PluginContext& context = *InitPluginContext(plugin.Name()).release();
  i18n::ChooseSdkLocale(context.Locale());
  plugin.Run(context, args);
}

PluginMetadata GetMetadata(const cli::Command& root) {
  PluginMetadata metadata;
  metadata.Name = kPluginName;
  metadata.Version = {kPluginVersionMajor, kPluginVersionMinor, kPluginVersionBuild};
  Namespace ns;
  ns.Name = kPluginName;
  ns.Aliases = {"vy"};
  ns.Description = i18n::T("vaultry-short-description");
  metadata.Namespaces.push_back(std::move(ns));
  metadata.Commands = GetCommands(root);
  return metadata;
}

std::vector<Command> GetCommands(const cli::Command& root) {
  const std::vector<cli::Command*> subs = root.Commands();
  std::vector<Command> commands;
  commands.reserve(subs.size() + 1);
  for (const cli::Command* sub : subs) {
    commands.push_back(getPluginCommand(*sub));
  }
  Command version;
  version.Namespace = root.Name();
  version.Name = "--version";
  version.Aliases = {"-v"};
  version.Hidden = true;
  commands.push_back(std::move(version));
  return commands;
}

Command getPluginCommand(const cli::Command& command) {
  Command out;
  const cli::Command* root = command.parent();
  out.Namespace = root != nullptr ? root->Name() : "";
  out.Name = command.Name();
  out.Description = command.short_description();
  out.Usage = command.usage_line();
  out.Aliases = command.aliases();
  out.Hidden = out.Name == "help";
  return out;
}

void Execute(CommandLayer& layer, PluginContext& context, const std::vector<std::string>& args) {
  layer.utils->SetContext(&context);
  Error error = translateParserError(layer.root->Execute(args));
  layer.utils->HandleError(error, i18n::T("root-command-error"));
}

std::unique_ptr<PluginContext> InitPluginContext(const std::string& pluginName) {
  return host::InitPluginContext(pluginName, std::make_shared<host::ProcessEnvironment>(),
                                 terminal::ErrOutput(), HostConfigReadAtStart());
}

}  // namespace vaultry::plugin
