// The namespace command `vaultry` (alias `vy`) with its global options and the
// seventeen service commands: one factory per command, taking the runner whose fields
// its options fill, and the wrappers that shorten a usage line and preset the hidden
// metadata option, or add the force option and the delete confirmation.
//
// A runner must outlive its command; the factories keep it alive by holding it in the
// command's action.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/command.h"
#include "plugin/commands/runners.h"
#include "plugin/utilities.h"

namespace vaultry::plugin {

// The version of this plug-in as shown on the version line and in the metadata.
inline constexpr int kPluginVersionMajor = 0;
inline constexpr int kPluginVersionMinor = 0;
inline constexpr int kPluginVersionBuild = 10;
inline constexpr const char* kPluginVersion = "0.0.10";

// Translates the force option's description once; part of the start-up sequence, after
// the plug-in's translate function is chosen.
void InitForceDescription();
const std::string& ForceDescription();

// The namespace command with the global options output (default "table"), jmes-query
// (-j) and quiet (-q), the pre-run hook that switches quiet mode, and the seventeen
// commands. `utilities` must outlive the tree; the text options write into it.
std::unique_ptr<cli::Command> GetVaultryV1Command(Utilities& utilities);

using CommandPtr = std::unique_ptr<cli::Command>;

// How option `name` reads in a usage line: "--name NAME", in brackets unless required.
std::string OptionUsage(std::string_view name, bool required);

CommandPtr GetListAllSecretsCommand(std::shared_ptr<ListAllSecretsCommandRunner> r);
CommandPtr GetGetConfigCommand(std::shared_ptr<GetConfigCommandRunner> r);
CommandPtr GetPutConfigCommand(std::shared_ptr<PutConfigCommandRunner> r);
CommandPtr GetGetPolicyCommand(std::shared_ptr<GetPolicyCommandRunner> r);
CommandPtr GetPutPolicyCommand(std::shared_ptr<PutPolicyCommandRunner> r);
CommandPtr GetGetSecretCommand(std::shared_ptr<GetSecretCommandRunner> r);
CommandPtr GetCreateSecretCommand(std::shared_ptr<CreateSecretCommandRunner> r);
CommandPtr GetDeleteSecretCommand(std::shared_ptr<DeleteSecretCommandRunner> r);
CommandPtr GetGetSecretGroupCommand(std::shared_ptr<GetSecretGroupCommandRunner> r);
CommandPtr GetCreateSecretGroupCommand(std::shared_ptr<CreateSecretGroupCommandRunner> r);
CommandPtr GetDeleteSecretGroupCommand(std::shared_ptr<DeleteSecretGroupCommandRunner> r);
CommandPtr GetUpdateSecretGroupMetadataCommand(
    std::shared_ptr<UpdateSecretGroupMetadataCommandRunner> r);
CommandPtr GetListSecretGroupsCommand(std::shared_ptr<ListSecretGroupsCommandRunner> r);
CommandPtr GetGetSecretMetadataCommand(std::shared_ptr<GetSecretMetadataCommandRunner> r);
CommandPtr GetUpdateSecretMetadataCommand(std::shared_ptr<UpdateSecretMetadataCommandRunner> r);
CommandPtr GetUpdateSecretCommand(std::shared_ptr<UpdateSecretCommandRunner> r);
CommandPtr GetListSecretsCommand(std::shared_ptr<ListSecretsCommandRunner> r);

// Delete wrappers: add --force/-f; without it the action first asks for confirmation
// (yes by default) and does nothing on no.
CommandPtr WrapGetDeleteSecretCommand(std::shared_ptr<DeleteSecretCommandRunner> r);
CommandPtr WrapGetDeleteSecretGroupCommand(std::shared_ptr<DeleteSecretGroupCommandRunner> r);

// Metadata wrappers: the usage line without --metadata, and the metadata option hidden
// and set to the fixed collection metadata as if given (a user's value replaces it).
CommandPtr WrapGetCreateSecretCommand(std::shared_ptr<CreateSecretCommandRunner> r);
CommandPtr WrapGetPutPolicyCommand(std::shared_ptr<PutPolicyCommandRunner> r);
CommandPtr WrapGetCreateSecretGroupCommand(std::shared_ptr<CreateSecretGroupCommandRunner> r);
CommandPtr WrapGetUpdateSecretGroupMetadataCommand(
    std::shared_ptr<UpdateSecretGroupMetadataCommandRunner> r);
CommandPtr WrapGetUpdateSecretMetadataCommand(std::shared_ptr<UpdateSecretMetadataCommandRunner> r);

}  // namespace vaultry::plugin
