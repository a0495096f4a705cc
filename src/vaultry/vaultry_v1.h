// VaultryV1: the typed client of the Vaultry REST interface, version 1.
//
// It wraps one core::BaseService. Each operation validates its options record, builds
// one request (method, path, query, headers, JSON body), sends it through the base
// service and decodes the JSON answer into its model. Every request carries the
// client's own "User-Agent" (headers.h); the caller's headers come first and are
// replaced by User-Agent, Accept and Content-Type of the same exact name.
//
// Each operation X exists as X(options) and XWithContext(context, options); the first
// never cancels. Operations keep no state; like the base service, one call at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/error.h"
#include "core/authenticator.h"
#include "core/base_service.h"
#include "core/config_utils.h"
#include "core/detailed_response.h"
#include "http/header.h"
#include "http/request_context.h"
#include "vaultry/models.h"
#include "vaultry/options.h"

namespace vaultry::vaultryv1 {

inline constexpr const char* kDefaultServiceName = "vaultry";

struct VaultryV1Options {
  // The name external configuration is looked up under; "" means "vaultry".
  std::string ServiceName;
  // "" keeps the default (or configured) URL.
  std::string URL;
  std::shared_ptr<core::Authenticator> Authenticator;
};

// The outcome of an operation with an answer model: the model (absent on failure),
// the response (absent when nothing was answered) and the error. On success the
// response's Result holds the model's JSON form; when only the decoding failed it
// still holds the undecoded answer.
template <typename M>
struct OperationResult {
  std::shared_ptr<M> result;
  std::shared_ptr<core::DetailedResponse> response;
  Error error;
};

// The outcome of an operation without an answer model.
using ResponseResult = core::ServiceCallResult;

using ContextPtr = std::shared_ptr<http::Context>;

class VaultryV1 {
 public:
  VaultryV1() = default;
  explicit VaultryV1(std::shared_ptr<core::BaseService> service) : service_(std::move(service)) {}

  // The base service every operation sends through; null only in a client made empty.
  core::BaseService* Service() const { return service_.get(); }

  // A new client around a clone of the base service; nullptr without a service.
  std::shared_ptr<VaultryV1> Clone() const;

  Error SetServiceURL(const std::string& url);
  std::string GetServiceURL() const;
  void SetDefaultHeaders(http::Header headers);
  void SetEnableGzipCompression(bool enable);
  bool GetEnableGzipCompression() const;
  void EnableRetries(int max_retries, std::chrono::nanoseconds max_retry_interval);
  // Whether operations return their answer's model (the default). Without, they return
  // only the response, whose Result holds the model's JSON form as always; the answer is
  // decoded just the same and fails the same way, but a listing's resources are decoded
  // and written one at a time instead of all being held as models.
  void SetReturnModels(bool return_models) { return_models_ = return_models; }
  bool GetReturnModels() const { return return_models_; }
  void DisableRetries();

  ResponseResult PutConfig(const std::shared_ptr<PutConfigOptions>& options);
  ResponseResult PutConfigWithContext(ContextPtr ctx,
                                      const std::shared_ptr<PutConfigOptions>& options);
  OperationResult<vaultryv1::GetConfig> GetConfig(const std::shared_ptr<GetConfigOptions>& options);
  OperationResult<vaultryv1::GetConfig> GetConfigWithContext(
      ContextPtr ctx, const std::shared_ptr<GetConfigOptions>& options);

  OperationResult<GetSecretPoliciesOneOfIntf> PutPolicy(
      const std::shared_ptr<PutPolicyOptions>& options);
  OperationResult<GetSecretPoliciesOneOfIntf> PutPolicyWithContext(
      ContextPtr ctx, const std::shared_ptr<PutPolicyOptions>& options);
  OperationResult<GetSecretPoliciesOneOfIntf> GetPolicy(
      const std::shared_ptr<GetPolicyOptions>& options);
  OperationResult<GetSecretPoliciesOneOfIntf> GetPolicyWithContext(
      ContextPtr ctx, const std::shared_ptr<GetPolicyOptions>& options);

  OperationResult<SecretGroupDef> CreateSecretGroup(
      const std::shared_ptr<CreateSecretGroupOptions>& options);
  OperationResult<SecretGroupDef> CreateSecretGroupWithContext(
      ContextPtr ctx, const std::shared_ptr<CreateSecretGroupOptions>& options);
  OperationResult<SecretGroupDef> ListSecretGroups(
      const std::shared_ptr<ListSecretGroupsOptions>& options);
  OperationResult<SecretGroupDef> ListSecretGroupsWithContext(
      ContextPtr ctx, const std::shared_ptr<ListSecretGroupsOptions>& options);
  OperationResult<SecretGroupDef> GetSecretGroup(
      const std::shared_ptr<GetSecretGroupOptions>& options);
  OperationResult<SecretGroupDef> GetSecretGroupWithContext(
      ContextPtr ctx, const std::shared_ptr<GetSecretGroupOptions>& options);
  OperationResult<SecretGroupDef> UpdateSecretGroupMetadata(
      const std::shared_ptr<UpdateSecretGroupMetadataOptions>& options);
  OperationResult<SecretGroupDef> UpdateSecretGroupMetadataWithContext(
      ContextPtr ctx, const std::shared_ptr<UpdateSecretGroupMetadataOptions>& options);
  ResponseResult DeleteSecretGroup(const std::shared_ptr<DeleteSecretGroupOptions>& options);
  ResponseResult DeleteSecretGroupWithContext(
      ContextPtr ctx, const std::shared_ptr<DeleteSecretGroupOptions>& options);

  OperationResult<vaultryv1::CreateSecret> CreateSecret(
      const std::shared_ptr<CreateSecretOptions>& options);
  OperationResult<vaultryv1::CreateSecret> CreateSecretWithContext(
      ContextPtr ctx, const std::shared_ptr<CreateSecretOptions>& options);
  OperationResult<vaultryv1::ListSecrets> ListSecrets(
      const std::shared_ptr<ListSecretsOptions>& options);
  OperationResult<vaultryv1::ListSecrets> ListSecretsWithContext(
      ContextPtr ctx, const std::shared_ptr<ListSecretsOptions>& options);
  OperationResult<vaultryv1::ListSecrets> ListAllSecrets(
      const std::shared_ptr<ListAllSecretsOptions>& options);
  OperationResult<vaultryv1::ListSecrets> ListAllSecretsWithContext(
      ContextPtr ctx, const std::shared_ptr<ListAllSecretsOptions>& options);
  OperationResult<vaultryv1::GetSecret> GetSecret(const std::shared_ptr<GetSecretOptions>& options);
  OperationResult<vaultryv1::GetSecret> GetSecretWithContext(
      ContextPtr ctx, const std::shared_ptr<GetSecretOptions>& options);
  OperationResult<vaultryv1::GetSecret> UpdateSecret(
      const std::shared_ptr<UpdateSecretOptions>& options);
  OperationResult<vaultryv1::GetSecret> UpdateSecretWithContext(
      ContextPtr ctx, const std::shared_ptr<UpdateSecretOptions>& options);
  ResponseResult DeleteSecret(const std::shared_ptr<DeleteSecretOptions>& options);
  ResponseResult DeleteSecretWithContext(ContextPtr ctx,
                                         const std::shared_ptr<DeleteSecretOptions>& options);

  OperationResult<SecretMetadataRequest> GetSecretMetadata(
      const std::shared_ptr<GetSecretMetadataOptions>& options);
  OperationResult<SecretMetadataRequest> GetSecretMetadataWithContext(
      ContextPtr ctx, const std::shared_ptr<GetSecretMetadataOptions>& options);
  OperationResult<SecretMetadataRequest> UpdateSecretMetadata(
      const std::shared_ptr<UpdateSecretMetadataOptions>& options);
  OperationResult<SecretMetadataRequest> UpdateSecretMetadataWithContext(
      ContextPtr ctx, const std::shared_ptr<UpdateSecretMetadataOptions>& options);

 private:
  std::shared_ptr<core::BaseService> service_;
  bool return_models_ = true;
};

// A client on the packaged default URL with the given authenticator (compression off);
// a non-empty URL replaces the default. Any failure gives no client.
Result<std::shared_ptr<VaultryV1>> NewVaultryV1(const VaultryV1Options& options);

// The client and the error of its creation; the client may be present with an error
// when only applying the external configuration failed.
struct VaultryV1AndError {
  std::shared_ptr<VaultryV1> client;
  Error error;
};

// Like NewVaultryV1, but the authenticator (when none is given) and the service
// settings come from the external configuration of the service name; an explicit URL
// still wins over a configured one.
VaultryV1AndError NewVaultryV1UsingExternalConfig(const VaultryV1Options& options,
                                                  const core::ConfigSources& sources);
VaultryV1AndError NewVaultryV1UsingExternalConfig(const VaultryV1Options& options);

}  // namespace vaultry::vaultryv1
