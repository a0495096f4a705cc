// One runner per service command: the parsed values of the command's options, bound to
// the options by the command's factory, the sender through which it calls its one
// service operation, and the utilities through which it reaches everything else. Its
// table `kOptions` lists the command's options (option_table.h): the factory defines
// them from it, and `Run` copies by it.
//
// `Run` is the command's action: it sets up the shared service client, prints the
// progress line, copies every option that was set into the operation's options record
// (decoding JSON options into models), sends the call and hands the answer to the
// utilities, which print it or end the process. Any failure on the way ends the process
// through the utilities; nothing after it runs.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/command.h"
#include "core/detailed_response.h"
#include "plugin/commands/option_table.h"
#include "plugin/utilities.h"
#include "vaultry/options.h"
#include "vaultry/vaultry_v1.h"

namespace vaultry::plugin {

// What a sender hands back: the operation's typed result (empty for the operations
// that answer only with a response), the response and the error, as the client
// returned them.
struct SendResult {
  std::any result;
  std::shared_ptr<core::DetailedResponse> response;
  Error error;
};

// Calls one service operation with its options record. Senders keep no state.
template <typename Options>
class RequestSender {
 public:
  virtual ~RequestSender() = default;
  virtual SendResult Send(const std::shared_ptr<Options>& options) = 0;
};

// The process's one service client, set by InitializeServiceInstance; empty before.
std::shared_ptr<vaultryv1::VaultryV1>& SharedServiceClient();

// The sender of operation `Operation` of the shared service client, with no deadline
// and no cancellation. The shared client must exist.
template <typename Options, auto Operation>
class OperationRequestSender : public RequestSender<Options> {
 public:
  SendResult Send(const std::shared_ptr<Options>& options) override {
    auto outcome = (SharedServiceClient().get()->*Operation)(options);
    if constexpr (requires { outcome.result; }) {
      return SendResult{std::any(outcome.result), std::move(outcome.response),
                        std::move(outcome.error)};
    } else {
      return SendResult{std::any(), std::move(outcome.response), std::move(outcome.error)};
    }
  }
};

// The senders, one per operation, named after it.
using VaultryClient = vaultryv1::VaultryV1;
using PutConfigRequestSender =
    OperationRequestSender<vaultryv1::PutConfigOptions, &VaultryClient::PutConfig>;
using GetConfigRequestSender =
    OperationRequestSender<vaultryv1::GetConfigOptions, &VaultryClient::GetConfig>;
using PutPolicyRequestSender =
    OperationRequestSender<vaultryv1::PutPolicyOptions, &VaultryClient::PutPolicy>;
using GetPolicyRequestSender =
    OperationRequestSender<vaultryv1::GetPolicyOptions, &VaultryClient::GetPolicy>;
using CreateSecretGroupRequestSender =
    OperationRequestSender<vaultryv1::CreateSecretGroupOptions, &VaultryClient::CreateSecretGroup>;
using ListSecretGroupsRequestSender =
    OperationRequestSender<vaultryv1::ListSecretGroupsOptions, &VaultryClient::ListSecretGroups>;
using GetSecretGroupRequestSender =
    OperationRequestSender<vaultryv1::GetSecretGroupOptions, &VaultryClient::GetSecretGroup>;
using UpdateSecretGroupMetadataRequestSender =
    OperationRequestSender<vaultryv1::UpdateSecretGroupMetadataOptions,
                           &VaultryClient::UpdateSecretGroupMetadata>;
using DeleteSecretGroupRequestSender =
    OperationRequestSender<vaultryv1::DeleteSecretGroupOptions, &VaultryClient::DeleteSecretGroup>;
using CreateSecretRequestSender =
    OperationRequestSender<vaultryv1::CreateSecretOptions, &VaultryClient::CreateSecret>;
using ListSecretsRequestSender =
    OperationRequestSender<vaultryv1::ListSecretsOptions, &VaultryClient::ListSecrets>;
using ListAllSecretsRequestSender =
    OperationRequestSender<vaultryv1::ListAllSecretsOptions, &VaultryClient::ListAllSecrets>;
using GetSecretRequestSender =
    OperationRequestSender<vaultryv1::GetSecretOptions, &VaultryClient::GetSecret>;
using UpdateSecretRequestSender =
    OperationRequestSender<vaultryv1::UpdateSecretOptions, &VaultryClient::UpdateSecret>;
using DeleteSecretRequestSender =
    OperationRequestSender<vaultryv1::DeleteSecretOptions, &VaultryClient::DeleteSecret>;
using GetSecretMetadataRequestSender =
    OperationRequestSender<vaultryv1::GetSecretMetadataOptions, &VaultryClient::GetSecretMetadata>;
using UpdateSecretMetadataRequestSender =
    OperationRequestSender<vaultryv1::UpdateSecretMetadataOptions,
                           &VaultryClient::UpdateSecretMetadata>;

// Creates the shared service client before every command's call: credentials for the
// service "vaultry" (none: the credentials failure), the client from the external
// configuration (a failure: the configuration failure), the host's certificate switch,
// and the one default header "X-Original-User-Agent: vaultry/<version>".
class ServiceCommandHelper {
 public:
  Utilities* utils = nullptr;
  void InitializeServiceInstance();
};

// The process's one helper; its utilities are those the namespace command was built with.
ServiceCommandHelper& CommandHelper();

// How a command ends once its call is over.
enum class Ending {
  kResult,  // the answer's result is printed
  kEmpty,   // only "OK" (or an empty text for JSON and YAML): the answer has no body
};

// The steps of every action around the runner's own copy rules.
void BeforeCall(Utilities& utils);
void AfterCall(Utilities& utils, const SendResult& sent, Ending ending);

// What every runner `Self` has after its option fields: the sender of its operation and
// the utilities, both set when the runner is built and never changed, and the action.
// `Self::kOptions` is the table of the command's options (option_table.h), bound to the
// runner's fields.
template <typename Self, typename OptionsRecord, typename Sender, Ending ending>
struct CommandRunner {
  using Runner = Self;
  using Options = OptionsRecord;
  std::shared_ptr<RequestSender<Options>> sender = std::make_shared<Sender>();
  Utilities* utils = nullptr;

  // The command's action; the words that are not options are not used.
  void Run(cli::Command& command, const std::vector<std::string>& /*args*/) {
    BeforeCall(*utils);
    auto options = std::make_shared<Options>();
    std::span<const OptionRow<Self>> table(Self::kOptions);
    if (!table.empty()) CopySetOptions(command, table, static_cast<Self&>(*this), *options);
    // What is printed is the response; the shared client returns no typed result.
    SendResult sent = sender->Send(options);
    AfterCall(*utils, sent, ending);
  }
};

// The runners. Each has a field per option, in the order of its table.

struct ListAllSecretsCommandRunner
    : CommandRunner<ListAllSecretsCommandRunner, vaultryv1::ListAllSecretsOptions,
                    ListAllSecretsRequestSender, Ending::kResult> {
  int64_t Limit = 0;
  int64_t Offset = 0;
  std::string Search;
  std::string SortBy;
  std::vector<std::string> Groups;

  static constexpr OptionRow<Runner> kOptions[] = {
      LimitOption<Runner>(),
      OffsetOption<Runner>(),
      {"search", kOptional, BySetter(&Runner::Search, &Options::SetSearch)},
      {"sort-by", kOptional, BySetter(&Runner::SortBy, &Options::SetSortBy)},
      {"groups", kOptional, BySetter(&Runner::Groups, &Options::SetGroups)}};
};

struct GetConfigCommandRunner : CommandRunner<GetConfigCommandRunner, vaultryv1::GetConfigOptions,
                                              GetConfigRequestSender, Ending::kResult> {
  std::string SecretType;

  static constexpr OptionRow<Runner> kOptions[] = {SecretTypeOption<Runner>()};
};

struct PutConfigCommandRunner : CommandRunner<PutConfigCommandRunner, vaultryv1::PutConfigOptions,
                                              PutConfigRequestSender, Ending::kEmpty> {
  std::string SecretType;
  std::string EngineConfigOneOf;  // JSON object text

  static constexpr OptionRow<Runner> kOptions[] = {
      SecretTypeOption<Runner>(),
      {"engine-config-one-of", kRequired,
       Decoded<&Options::EngineConfigOneOf, &vaultryv1::UnmarshalEngineConfigOneOf>(
           &Runner::EngineConfigOneOf, "EngineConfigOneOf")}};
};

struct GetPolicyCommandRunner : CommandRunner<GetPolicyCommandRunner, vaultryv1::GetPolicyOptions,
                                              GetPolicyRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string ID;
  std::string Policy;

  static constexpr OptionRow<Runner> kOptions[] = {SecretTypeOption<Runner>(), IDOption<Runner>(),
                                                   PolicyOption<Runner>()};
};

struct PutPolicyCommandRunner : CommandRunner<PutPolicyCommandRunner, vaultryv1::PutPolicyOptions,
                                              PutPolicyRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string ID;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text
  std::string Policy;

  static constexpr OptionRow<Runner> kOptions[] = {
      SecretTypeOption<Runner>(), IDOption<Runner>(), MetadataOption<Runner>(),
      ResourcesOption<Runner, &vaultryv1::UnmarshalSecretPolicyRotation>("SecretPolicyRotation"),
      PolicyOption<Runner>()};
};

struct GetSecretCommandRunner : CommandRunner<GetSecretCommandRunner, vaultryv1::GetSecretOptions,
                                              GetSecretRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string ID;

  static constexpr OptionRow<Runner> kOptions[] = {SecretTypeOption<Runner>(), IDOption<Runner>()};
};

struct CreateSecretCommandRunner
    : CommandRunner<CreateSecretCommandRunner, vaultryv1::CreateSecretOptions,
                    CreateSecretRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text

  static constexpr OptionRow<Runner> kOptions[] = {
      SecretTypeOption<Runner>(), MetadataOption<Runner>(),
      ResourcesOption<Runner, &vaultryv1::UnmarshalSecretResource>("SecretResource")};
};

struct DeleteSecretCommandRunner
    : CommandRunner<DeleteSecretCommandRunner, vaultryv1::DeleteSecretOptions,
                    DeleteSecretRequestSender, Ending::kEmpty> {
  std::string SecretType;
  std::string ID;

  static constexpr OptionRow<Runner> kOptions[] = {SecretTypeOption<Runner>(), IDOption<Runner>()};
};

struct GetSecretGroupCommandRunner
    : CommandRunner<GetSecretGroupCommandRunner, vaultryv1::GetSecretGroupOptions,
                    GetSecretGroupRequestSender, Ending::kResult> {
  std::string ID;

  static constexpr OptionRow<Runner> kOptions[] = {IDOption<Runner>()};
};

struct CreateSecretGroupCommandRunner
    : CommandRunner<CreateSecretGroupCommandRunner, vaultryv1::CreateSecretGroupOptions,
                    CreateSecretGroupRequestSender, Ending::kResult> {
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text

  static constexpr OptionRow<Runner> kOptions[] = {
      MetadataOption<Runner>(),
      ResourcesOption<Runner, &vaultryv1::UnmarshalSecretGroupResource>("SecretGroupResource")};
};

struct DeleteSecretGroupCommandRunner
    : CommandRunner<DeleteSecretGroupCommandRunner, vaultryv1::DeleteSecretGroupOptions,
                    DeleteSecretGroupRequestSender, Ending::kEmpty> {
  std::string ID;

  static constexpr OptionRow<Runner> kOptions[] = {IDOption<Runner>()};
};

struct UpdateSecretGroupMetadataCommandRunner
    : CommandRunner<UpdateSecretGroupMetadataCommandRunner,
                    vaultryv1::UpdateSecretGroupMetadataOptions,
                    UpdateSecretGroupMetadataRequestSender, Ending::kResult> {
  std::string ID;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text

  static constexpr OptionRow<Runner> kOptions[] = {
      IDOption<Runner>(), MetadataOption<Runner>(),
      ResourcesOption<Runner, &vaultryv1::UnmarshalSecretGroupMetadataUpdatable>(
          "SecretGroupMetadataUpdatable")};
};

// No options: nothing is copied.
struct ListSecretGroupsCommandRunner
    : CommandRunner<ListSecretGroupsCommandRunner, vaultryv1::ListSecretGroupsOptions,
                    ListSecretGroupsRequestSender, Ending::kResult> {
  static constexpr OptionTable<Runner> kOptions = {};
};

struct GetSecretMetadataCommandRunner
    : CommandRunner<GetSecretMetadataCommandRunner, vaultryv1::GetSecretMetadataOptions,
                    GetSecretMetadataRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string ID;

  static constexpr OptionRow<Runner> kOptions[] = {SecretTypeOption<Runner>(), IDOption<Runner>()};
};

struct UpdateSecretMetadataCommandRunner
    : CommandRunner<UpdateSecretMetadataCommandRunner, vaultryv1::UpdateSecretMetadataOptions,
                    UpdateSecretMetadataRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string ID;
  std::string Metadata;   // JSON object text
  std::string Resources;  // JSON array text

  static constexpr OptionRow<Runner> kOptions[] = {
      SecretTypeOption<Runner>(), IDOption<Runner>(), MetadataOption<Runner>(),
      ResourcesOption<Runner, &vaultryv1::UnmarshalSecretMetadata>("SecretMetadata")};
};

struct UpdateSecretCommandRunner
    : CommandRunner<UpdateSecretCommandRunner, vaultryv1::UpdateSecretOptions,
                    UpdateSecretRequestSender, Ending::kResult> {
  std::string SecretType;
  std::string ID;
  std::string Action;
  std::string SecretActionOneOf;  // JSON object text of the body option

  static constexpr OptionRow<Runner> kOptions[] = {
      SecretTypeOption<Runner>(),
      IDOption<Runner>(),
      {"action", kRequired, BySetter(&Runner::Action, &Options::SetAction)},
      {"body", kRequired,
       Decoded<&Options::SecretActionOneOf, &vaultryv1::UnmarshalSecretActionOneOf>(
           &Runner::SecretActionOneOf, "SecretActionOneOf")}};
};

struct ListSecretsCommandRunner
    : CommandRunner<ListSecretsCommandRunner, vaultryv1::ListSecretsOptions,
                    ListSecretsRequestSender, Ending::kResult> {
  std::string SecretType;
  int64_t Limit = 0;
  int64_t Offset = 0;

  static constexpr OptionRow<Runner> kOptions[] = {SecretTypeOption<Runner>(),
                                                   LimitOption<Runner>(), OffsetOption<Runner>()};
};

}  // namespace vaultry::plugin
