// One runner per service command: the parsed values of the command's options, bound to
// the options by the command's factory, and the utilities the command reaches everything
// else through. `Run` is the command's action; it ends the process through the
// utilities on failure.
//
// The service calls are not wired in yet: until they are, every `Run` ends with the
// failure "the command ... is not available yet" instead of inventing a result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.h"
#include "plugin/utils.h"

namespace vaultry::plugin {

// The fields every runner ends with.
struct CommandRunnerBase {
  Utilities* utils = nullptr;

  // The action of `command`; the words that are not options are not used.
  void Run(cli::Command& command, const std::vector<std::string>& args);
};

struct ListAllSecretsCommandRunner : CommandRunnerBase {
  int64_t Limit = 0;
  int64_t Offset = 0;
  std::string Search;
  std::string SortBy;
  std::vector<std::string> Groups;
};

struct GetConfigCommandRunner : CommandRunnerBase {
  std::string SecretType;
};

struct PutConfigCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string EngineConfigOneOf;  // JSON object text, decoded when copied
};

struct GetPolicyCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
  std::string Policy;
};

struct PutPolicyCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text
  std::string Policy;
};

struct GetSecretCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
};

struct CreateSecretCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text
};

struct DeleteSecretCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
};

struct GetSecretGroupCommandRunner : CommandRunnerBase {
  std::string ID;
};

struct CreateSecretGroupCommandRunner : CommandRunnerBase {
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text
};

struct DeleteSecretGroupCommandRunner : CommandRunnerBase {
  std::string ID;
};

struct UpdateSecretGroupMetadataCommandRunner : CommandRunnerBase {
  std::string ID;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text
};

struct ListSecretGroupsCommandRunner : CommandRunnerBase {};

struct GetSecretMetadataCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
};

struct UpdateSecretMetadataCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text
};

struct UpdateSecretCommandRunner : CommandRunnerBase {
  std::string SecretType;
  std::string ID;
  std::string Action;
  std::string SecretActionOneOf;  // JSON object text of the body option
};

struct ListSecretsCommandRunner : CommandRunnerBase {
  std::string SecretType;
  int64_t Limit = 0;
  int64_t Offset = 0;
};

}  // namespace vaultry::plugin
