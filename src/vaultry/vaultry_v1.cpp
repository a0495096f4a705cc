/*
 * Turns service operations into HTTP requests and their answers into models. An operation checks
 * its options, fills a RequestPlan and hands it to BuildRequest, whose Result goes straight to
 * SendAndDecode or SendWithoutAnswer, so a failed build is reported there and nothing is sent.
 * SendAndDecode passes the parsed answer to DecodeAnswer, which puts the model's JSON form in its
 * place and returns the model itself only when return_models_ is set. URL, default headers, gzip
 * and retries live in the client's BaseService, so changing them affects the operations that
 * follow. The methods without a context call their WithContext twin with a null one.
 */
#include "vaultry/vaultry_v1.h"

#include <vaultry/settings.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/authenticator_factory.h"
#include "core/request_builder.h"
#include "core/unmarshal_v2.h"
#include "core/validation.h"
#include "vaultry/headers.h"

namespace vaultry::vaultryv1 {
namespace {

using CallerHeaders = std::optional<std::map<std::string, std::string>>;

// Everything that distinguishes one operation's request from another's.
// Built with designated initialisers; the members with defaults may be left out.
struct RequestPlan {
  const char* method;
  // May hold {name} placeholders, which are filled from path_parameters by name, so each
  // placeholder needs an entry of the same spelling there.
  const char* path_template;
  std::map<std::string, std::string> path_parameters = {};
  // Added in this order, only the present ones.
  std::vector<std::pair<std::string, std::string>> query = {};
  // A reference into the caller's options and not a copy, so a plan must not outlive them. The
  // operations meet this by building the plan and using it up within one call. Having no default,
  // it must be named in each initialiser.
  const CallerHeaders& headers;
  // Whether the request asks for a JSON answer ("Accept: application/json").
  bool accept_json;
  // Absent for a request without body (and then without Content-Type).
  std::optional<OrderedJson> body = std::nullopt;
};

// Builds the request in a fixed order and returns the first error met. It only reads from the
// service, and sending is left to the caller.
Result<http::Request> BuildRequest(const core::BaseService& service, const ContextPtr& ctx,
                                   const RequestPlan& plan) {
  core::RequestBuilder builder = core::NewRequestBuilder(plan.method);
  builder.WithContext(ctx);
  // Read anew for each request, so switching compression on the client takes effect with the next
  // operation.
  builder.EnableGzipCompression = service.GetEnableGzipCompression();
  // Comes before the headers and the body, so a URL that cannot be resolved ends the work before
  // anything else is assembled.
  if (Error err = builder.ResolveRequestURL(service.GetServiceURL(), plan.path_template,
                                            &plan.path_parameters);
      !err.ok()) {
    return err;
  }
  // The caller's headers go in first, then the SDK's, then Accept and Content-Type. Where a name
  // occurs twice, the outcome depends on this order, so keep it when adding headers.
  if (plan.headers) {
    for (const auto& [name, value] : *plan.headers) builder.AddHeader(name, value);
  }
  for (const auto& [name, value] : GetSdkHeaders()) builder.AddHeader(name, value);
  if (plan.accept_json) builder.AddHeader("Accept", "application/json");
  if (plan.body) builder.AddHeader("Content-Type", "application/json");
  for (const auto& [name, value] : plan.query) builder.AddQuery(name, value);
  if (plan.body) {
    // Tested separately from the header above because turning the body into content can fail, and
    // a request without its body must not be built.
    if (Error err = builder.SetBodyContentJSON(*plan.body); !err.ok()) return err;
  }
  return builder.Build();
}

// The body of the collection operations: "metadata" and "resources" when present, in
// ascending key order.
template <typename Options>
OrderedJson CollectionBody(const Options& options) {
  OrderedJson body = OrderedJson::object();
  // An absent member is left out altogether and never written as null, so the service can tell
  // "not given" from "given as null".
  if (options.Metadata) body["metadata"] = options.Metadata->ToJSON();
  if (options.Resources) {
    OrderedJson list = OrderedJson::array();
    for (const auto& item : *options.Resources) {
      // Some collections hold pointers and others plain values. The requires expression picks the
      // arrow form where the element supports it, so one template serves both; a plain if would
      // not compile for value elements.
      if constexpr (requires { item->ToJSON(); }) {
        // A null element is written as null and not skipped, which keeps the number and positions
        // of the others.
        list.push_back(item ? item->ToJSON() : OrderedJson(nullptr));
      } else {
        list.push_back(item.ToJSON());
      }
    }
    // Reached also for a list that is present but empty, which gives "resources":[]; only an
    // absent list leaves the key out.
    body["resources"] = std::move(list);
  }
  return body;
}

// Validates: the record must be present and pass its rules under `name`.
template <typename Options>
Error CheckOptions(const std::shared_ptr<Options>& options, const std::string& name) {
  // Must come first, since the next line dereferences the pointer. For a null record named
  // "getSecretOptions" the message is "getSecretOptions cannot be nil".
  if (Error err = core::ValidateNotNil(options, name + " cannot be nil"); !err.ok()) return err;
  // The operations read fields such as *options->SecretType and *options->ID right after this
  // check and do not test them again. Those fields therefore have to be required by the record's
  // own rules.
  return core::ValidateStruct(*options, name);
}

// Decodes the parsed answer with `decoder`, leaves its JSON form as the response's result
// and returns the model when `keep` is set. After a failure, the response holds the
// answer as it came.
template <typename R, typename D>
Error DecodeAnswer(core::ModelDecoder<D> decoder, bool keep, OperationResult<R>& out) {
  // Points into the response itself, and is null if the response holds something other than a
  // parsed tree. It must not be used once Result has been given a new value.
  auto* answer = std::get_if<std::shared_ptr<const JsonTree>>(&out.response->Result);
  // A collection's form can be made while it is decoded, one resource at a time.
  if constexpr (requires { &R::Metadata, &R::Resources; }) {
    // Taken only when the caller does not want the model, because this route never makes one.
    // Other calls go on to the general route below.
    if (!keep && answer != nullptr) {
      Result<JsonTree> form = DecodeCollectionForm<R>(*answer);
      // Returns before Result is touched, and that is how the answer stays in the response after a
      // failure.
      if (!form.ok()) return form.error();
      // The form is complete before it replaces the answer. A listing's form may share nodes with
      // the answer and then keeps that tree alive itself, so dropping the response's hold on it
      // here is allowed.
      out.response->Result = std::make_shared<const JsonTree>(std::move(*form));
      return Error();
    }
  }
  // The answer is an object, or null for a JSON null answer. Null is no input at all,
  // so decoding fails rather than the operation returning neither model nor error.
  const JsonNode* root = answer != nullptr && *answer ? &(*answer)->root() : nullptr;
  std::shared_ptr<R> model;
  // An error leaves here while Result still holds the answer, as on the shorter route above.
  if (Error err = core::UnmarshalModel(core::RawInput::Document(root), "", model, decoder);
      !err.ok()) {
    return err;
  }
  // The models hold copies of what they keep, so the parsed answer goes first: an
  // answer, its models and its form need not all fit at once.
  out.response->Result = std::monostate();
  // From here on `answer` and `root` must not be used, as what they pointed to may be gone; only
  // the model is left to work from. The form has to be written before the next line moves the
  // model away.
  if (model) out.response->Result = std::make_shared<const JsonTree>(TreeForm(*model));
  // With keep unset, a successful operation leaves out.result null, and the caller reads the form
  // from the response instead.
  if (keep) out.result = std::move(model);
  return Error();
}

// Sends a request whose answer is read as JSON and decoded by `decoder`.
template <typename R, typename D>
OperationResult<R> SendAndDecode(core::BaseService& service, Result<http::Request> request,
                                 bool keep_model, core::ModelDecoder<D> decoder) {
  // Starts without response, model or error; each step below fills in what it has, and the first
  // failure returns the rest as it stands.
  OperationResult<R> out;
  // The build result is taken as it is so that the operations need not test it. After a failed
  // build the service is not called and the response stays null.
  if (!request.ok()) {
    out.error = request.error();
    return out;
  }
  core::ServiceCallResult call = service.Request(*request, core::ResultKind::kJSONObject);
  // Handed on before the error is looked at, so a caller also gets whatever response came with a
  // failed call.
  out.response = std::move(call.response);
  if (!call.error.ok() || !out.response) {
    out.error = std::move(call.error);
    return out;
  }
  // From success on, the response shows the model's own JSON form: the members it
  // knows, written as it writes them.
  out.error = DecodeAnswer(decoder, keep_model, out);
  return out;
}

// Used by the operations that return no model. A failed build gives a null response and its error;
// otherwise the service's own outcome is passed on unchanged, with no JSON result asked for.
ResponseResult SendWithoutAnswer(core::BaseService& service, Result<http::Request> request) {
  if (!request.ok()) return {nullptr, request.error()};
  return service.Request(*request, core::ResultKind::kNone);
}

// The outcome for options that did not pass their check: only the error is set, and both response
// and model stay null because nothing was sent.
template <typename R>
OperationResult<R> Failed(Error err) {
  OperationResult<R> out;
  out.error = std::move(err);
  return out;
}

}  // namespace

// Creation and settings

Result<std::shared_ptr<VaultryV1>> NewVaultryV1(const VaultryV1Options& options) {
  core::ServiceOptions service_options;
  // The default URL goes in first, so the client has an address even if the options name none.
  service_options.URL = settings::kDefaultServiceURL;
  service_options.Authenticator = options.Authenticator;
  Result<std::shared_ptr<core::BaseService>> service =
      core::NewBaseService(std::move(service_options));
  if (!service.ok()) return service.error();
  auto client = std::make_shared<VaultryV1>(std::move(*service));
  // Set through the client so that the URL goes through the same call as later changes and its
  // error can be returned. An empty URL means "keep the default". After an error here the new
  // client is dropped and the caller gets only the error.
  if (!options.URL.empty()) {
    if (Error err = client->SetServiceURL(options.URL); !err.ok()) return err;
  }
  return client;
}

// Settles the service URL in three layers, each overriding the one before: the default, what
// ConfigureService finds in the sources, and the URL in the options. An authenticator given in the
// options likewise wins over one from the sources.
VaultryV1AndError NewVaultryV1UsingExternalConfig(const VaultryV1Options& options,
                                                  const core::ConfigSources& sources) {
  VaultryV1Options resolved = options;
  // Must be settled before the two lookups below, since both the authenticator and the service
  // settings are searched for under this name.
  if (resolved.ServiceName.empty()) resolved.ServiceName = kDefaultServiceName;
  if (!resolved.Authenticator) {
    Result<std::shared_ptr<core::Authenticator>> authenticator =
        core::GetAuthenticatorFromEnvironment(resolved.ServiceName, sources);
    // Up to the point where the client exists, errors come with a null client.
    if (!authenticator.ok()) return {nullptr, authenticator.error()};
    resolved.Authenticator = std::move(*authenticator);
  }
  Result<std::shared_ptr<VaultryV1>> client = NewVaultryV1(resolved);
  if (!client.ok()) return {nullptr, client.error()};
  // Runs after NewVaultryV1 has already applied the options' URL, and the sources may replace that
  // URL.
  if (Error err = (*client)->Service()->ConfigureService(resolved.ServiceName, sources);
      !err.ok()) {
    // From here on the client is returned together with the error, so a non-null client does not
    // mean success; the error has to be looked at.
    return {*client, err};
  }
  // Applies the options' URL a second time, because the configuration step may have overwritten
  // it. Without this, a URL from the sources would win over the caller's.
  if (!resolved.URL.empty()) {
    if (Error err = (*client)->SetServiceURL(resolved.URL); !err.ok()) return {*client, err};
  }
  return {*client, Error()};
}

// Same steps with the sources of the running process; the other overload lets a caller supply its
// own.
VaultryV1AndError NewVaultryV1UsingExternalConfig(const VaultryV1Options& options) {
  return NewVaultryV1UsingExternalConfig(options, core::ConfigSources::FromProcess());
}

// Gives a new client around a clone of the service, or null when this client has none.
std::shared_ptr<VaultryV1> VaultryV1::Clone() const {
  if (!service_) return nullptr;
  auto clone = std::make_shared<VaultryV1>(service_->Clone());
  // The flag belongs to the client and not to the service, so cloning the service does not carry
  // it over. Any further field of the client has to be copied here as well.
  clone->return_models_ = return_models_;
  return clone;
}

// This and the methods down to DisableRetries pass straight on to the service and keep nothing in
// the client. They need a client that holds a service; Clone is the one method that tests for it.
Error VaultryV1::SetServiceURL(const std::string& url) { return service_->SetServiceURL(url); }
std::string VaultryV1::GetServiceURL() const { return service_->GetServiceURL(); }
void VaultryV1::SetDefaultHeaders(http::Header headers) {
  service_->SetDefaultHeaders(std::move(headers));
}
void VaultryV1::SetEnableGzipCompression(bool enable) {
  service_->SetEnableGzipCompression(enable);
}
bool VaultryV1::GetEnableGzipCompression() const { return service_->GetEnableGzipCompression(); }
void VaultryV1::EnableRetries(int max_retries, std::chrono::nanoseconds max_retry_interval) {
  service_->EnableRetries(max_retries, max_retry_interval);
}
void VaultryV1::DisableRetries() { service_->DisableRetries(); }

// Engine configuration

ResponseResult VaultryV1::PutConfig(const std::shared_ptr<PutConfigOptions>& options) {
  return PutConfigWithContext(nullptr, options);
}
ResponseResult VaultryV1::PutConfigWithContext(ContextPtr ctx,
                                               const std::shared_ptr<PutConfigOptions>& options) {
  // The name passed here is the record's spelling in error messages and has no effect on the
  // request.
  if (Error err = CheckOptions(options, "putConfigOptions"); !err.ok()) return {nullptr, err};
  // The body is the engine configuration itself, without the "metadata" and "resources" wrapper
  // that CollectionBody makes. No JSON is asked for, in keeping with SendWithoutAnswer below.
  RequestPlan plan{.method = "PUT",
                   .path_template = "/api/v1/config/{secret_type}",
                   .path_parameters = {{"secret_type", *options->SecretType}},
                   .headers = options->Headers,
                   .accept_json = false,
                   .body = options->EngineConfigOneOf->ToJSON()};
  // Building and sending are one expression: a build error travels inside the Result and comes
  // back from SendWithoutAnswer as the operation's error.
  return SendWithoutAnswer(*service_, BuildRequest(*service_, ctx, plan));
}

OperationResult<vaultryv1::GetConfig> VaultryV1::GetConfig(
    const std::shared_ptr<GetConfigOptions>& options) {
  return GetConfigWithContext(nullptr, options);
}
// Within the class, GetConfig names the method, so the model of the same name needs its namespace
// in front; the alias M keeps the rest short. The other operations that share a name with their
// model do the same.
OperationResult<vaultryv1::GetConfig> VaultryV1::GetConfigWithContext(
    ContextPtr ctx, const std::shared_ptr<GetConfigOptions>& options) {
  using M = vaultryv1::GetConfig;
  if (Error err = CheckOptions(options, "getConfigOptions"); !err.ok()) return Failed<M>(err);
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/config/{secret_type}",
                   .path_parameters = {{"secret_type", *options->SecretType}},
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalGetConfig);
}

// Policies

OperationResult<GetSecretPoliciesOneOfIntf> VaultryV1::PutPolicy(
    const std::shared_ptr<PutPolicyOptions>& options) {
  return PutPolicyWithContext(nullptr, options);
}
OperationResult<GetSecretPoliciesOneOfIntf> VaultryV1::PutPolicyWithContext(
    ContextPtr ctx, const std::shared_ptr<PutPolicyOptions>& options) {
  using M = GetSecretPoliciesOneOfIntf;
  // M is an interface here, so a caller that keeps models gets the policies through a base pointer
  // and not as the concrete record.
  if (Error err = CheckOptions(options, "putPolicyOptions"); !err.ok()) return Failed<M>(err);
  std::vector<std::pair<std::string, std::string>> query;
  // Sent only when given; without it the request has no query at all.
  if (options->Policy) query.emplace_back("policy", *options->Policy);
  // The secret type and id come from the options by dereference, which the check above has to have
  // made valid. The body is the metadata and resources of the same options.
  RequestPlan plan{.method = "PUT",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}/policies",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .query = std::move(query),
                   .headers = options->Headers,
                   .accept_json = true,
                   .body = CollectionBody(*options)};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalGetSecretPoliciesOneOf);
}

OperationResult<GetSecretPoliciesOneOfIntf> VaultryV1::GetPolicy(
    const std::shared_ptr<GetPolicyOptions>& options) {
  return GetPolicyWithContext(nullptr, options);
}
OperationResult<GetSecretPoliciesOneOfIntf> VaultryV1::GetPolicyWithContext(
    ContextPtr ctx, const std::shared_ptr<GetPolicyOptions>& options) {
  using M = GetSecretPoliciesOneOfIntf;
  if (Error err = CheckOptions(options, "getPolicyOptions"); !err.ok()) return Failed<M>(err);
  std::vector<std::pair<std::string, std::string>> query;
  if (options->Policy) query.emplace_back("policy", *options->Policy);
  // Same path and query as PutPolicyWithContext. Only the method and the missing body differ, so a
  // change to the path has to be made in both.
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}/policies",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .query = std::move(query),
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalGetSecretPoliciesOneOf);
}

// Secret groups

OperationResult<SecretGroupDef> VaultryV1::CreateSecretGroup(
    const std::shared_ptr<CreateSecretGroupOptions>& options) {
  return CreateSecretGroupWithContext(nullptr, options);
}
OperationResult<SecretGroupDef> VaultryV1::CreateSecretGroupWithContext(
    ContextPtr ctx, const std::shared_ptr<CreateSecretGroupOptions>& options) {
  if (Error err = CheckOptions(options, "createSecretGroupOptions"); !err.ok()) {
    return Failed<SecretGroupDef>(err);
  }
  // The path has no placeholders, so path_parameters is left to its empty default.
  RequestPlan plan{.method = "POST",
                   .path_template = "/api/v1/secret_groups",
                   .headers = options->Headers,
                   .accept_json = true,
                   .body = CollectionBody(*options)};
  return SendAndDecode<SecretGroupDef>(*service_, BuildRequest(*service_, ctx, plan),
                                       return_models_, UnmarshalSecretGroupDef);
}

OperationResult<SecretGroupDef> VaultryV1::ListSecretGroups(
    const std::shared_ptr<ListSecretGroupsOptions>& options) {
  return ListSecretGroupsWithContext(nullptr, options);
}
OperationResult<SecretGroupDef> VaultryV1::ListSecretGroupsWithContext(
    ContextPtr ctx, const std::shared_ptr<ListSecretGroupsOptions>& options) {
  // The record supplies nothing but headers, yet a null one is refused like in the other
  // operations, because the plan binds a reference to its Headers.
  if (Error err = CheckOptions(options, "listSecretGroupsOptions"); !err.ok()) {
    return Failed<SecretGroupDef>(err);
  }
  // Creating and listing share one path, and the method tells them apart. The answer has the same
  // shape in both cases, hence the same model and decoder.
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secret_groups",
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<SecretGroupDef>(*service_, BuildRequest(*service_, ctx, plan),
                                       return_models_, UnmarshalSecretGroupDef);
}

OperationResult<SecretGroupDef> VaultryV1::GetSecretGroup(
    const std::shared_ptr<GetSecretGroupOptions>& options) {
  return GetSecretGroupWithContext(nullptr, options);
}
OperationResult<SecretGroupDef> VaultryV1::GetSecretGroupWithContext(
    ContextPtr ctx, const std::shared_ptr<GetSecretGroupOptions>& options) {
  if (Error err = CheckOptions(options, "getSecretGroupOptions"); !err.ok()) {
    return Failed<SecretGroupDef>(err);
  }
  // A single group is decoded as the same collection model as a listing, so its caller also finds
  // it in the list of resources.
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secret_groups/{id}",
                   .path_parameters = {{"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<SecretGroupDef>(*service_, BuildRequest(*service_, ctx, plan),
                                       return_models_, UnmarshalSecretGroupDef);
}

OperationResult<SecretGroupDef> VaultryV1::UpdateSecretGroupMetadata(
    const std::shared_ptr<UpdateSecretGroupMetadataOptions>& options) {
  return UpdateSecretGroupMetadataWithContext(nullptr, options);
}
OperationResult<SecretGroupDef> VaultryV1::UpdateSecretGroupMetadataWithContext(
    ContextPtr ctx, const std::shared_ptr<UpdateSecretGroupMetadataOptions>& options) {
  if (Error err = CheckOptions(options, "updateSecretGroupMetadataOptions"); !err.ok()) {
    return Failed<SecretGroupDef>(err);
  }
  // Replaces nothing in the path but the id; the new values travel in the body, built like the one
  // for creating a group.
  RequestPlan plan{.method = "PUT",
                   .path_template = "/api/v1/secret_groups/{id}",
                   .path_parameters = {{"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = true,
                   .body = CollectionBody(*options)};
  return SendAndDecode<SecretGroupDef>(*service_, BuildRequest(*service_, ctx, plan),
                                       return_models_, UnmarshalSecretGroupDef);
}

ResponseResult VaultryV1::DeleteSecretGroup(
    const std::shared_ptr<DeleteSecretGroupOptions>& options) {
  return DeleteSecretGroupWithContext(nullptr, options);
}
ResponseResult VaultryV1::DeleteSecretGroupWithContext(
    ContextPtr ctx, const std::shared_ptr<DeleteSecretGroupOptions>& options) {
  if (Error err = CheckOptions(options, "deleteSecretGroupOptions"); !err.ok())
    return {nullptr, err};
  // accept_json is false because no answer is decoded, and the outcome carries only the response
  // and the error.
  RequestPlan plan{.method = "DELETE",
                   .path_template = "/api/v1/secret_groups/{id}",
                   .path_parameters = {{"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = false};
  return SendWithoutAnswer(*service_, BuildRequest(*service_, ctx, plan));
}

// Secrets

OperationResult<vaultryv1::CreateSecret> VaultryV1::CreateSecret(
    const std::shared_ptr<CreateSecretOptions>& options) {
  return CreateSecretWithContext(nullptr, options);
}
OperationResult<vaultryv1::CreateSecret> VaultryV1::CreateSecretWithContext(
    ContextPtr ctx, const std::shared_ptr<CreateSecretOptions>& options) {
  using M = vaultryv1::CreateSecret;
  if (Error err = CheckOptions(options, "createSecretOptions"); !err.ok()) return Failed<M>(err);
  // The secret type is part of the path. The body holds only metadata and resources, and a null
  // resource among them would be sent as null.
  RequestPlan plan{.method = "POST",
                   .path_template = "/api/v1/secrets/{secret_type}",
                   .path_parameters = {{"secret_type", *options->SecretType}},
                   .headers = options->Headers,
                   .accept_json = true,
                   .body = CollectionBody(*options)};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalCreateSecret);
}

OperationResult<vaultryv1::ListSecrets> VaultryV1::ListSecrets(
    const std::shared_ptr<ListSecretsOptions>& options) {
  return ListSecretsWithContext(nullptr, options);
}
OperationResult<vaultryv1::ListSecrets> VaultryV1::ListSecretsWithContext(
    ContextPtr ctx, const std::shared_ptr<ListSecretsOptions>& options) {
  using M = vaultryv1::ListSecrets;
  if (Error err = CheckOptions(options, "listSecretsOptions"); !err.ok()) return Failed<M>(err);
  std::vector<std::pair<std::string, std::string>> query;
  // Tests whether the value is present and not whether it is zero: an offset of 0 that the caller
  // set is sent as offset=0. The numbers are turned into decimal text because query values are
  // strings.
  if (options->Limit) query.emplace_back("limit", std::to_string(*options->Limit));
  if (options->Offset) query.emplace_back("offset", std::to_string(*options->Offset));
  // Same path as CreateSecretWithContext, with GET in place of POST and the query in place of the
  // body.
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secrets/{secret_type}",
                   .path_parameters = {{"secret_type", *options->SecretType}},
                   .query = std::move(query),
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalListSecrets);
}

OperationResult<vaultryv1::ListSecrets> VaultryV1::ListAllSecrets(
    const std::shared_ptr<ListAllSecretsOptions>& options) {
  return ListAllSecretsWithContext(nullptr, options);
}
// Lists without a secret type in the path, unlike ListSecretsWithContext, and takes more filters.
// The answer is decoded into the same model. Parameters are added in the order written here, and
// those not given are left out.
OperationResult<vaultryv1::ListSecrets> VaultryV1::ListAllSecretsWithContext(
    ContextPtr ctx, const std::shared_ptr<ListAllSecretsOptions>& options) {
  using M = vaultryv1::ListSecrets;
  if (Error err = CheckOptions(options, "listAllSecretsOptions"); !err.ok()) return Failed<M>(err);
  std::vector<std::pair<std::string, std::string>> query;
  if (options->Limit) query.emplace_back("limit", std::to_string(*options->Limit));
  if (options->Offset) query.emplace_back("offset", std::to_string(*options->Offset));
  if (options->Search) query.emplace_back("search", *options->Search);
  if (options->SortBy) query.emplace_back("sort_by", *options->SortBy);
  // All groups go into one parameter and not one each: "g1" and "g2" become groups=g1,g2. A list
  // that is present but empty still adds the parameter, with an empty value.
  if (options->Groups) {
    std::string joined;
    for (size_t i = 0; i < options->Groups->size(); ++i) {
      if (i > 0) joined += ",";
      joined += (*options->Groups)[i];
    }
    query.emplace_back("groups", joined);
  }
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secrets",
                   .query = std::move(query),
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalListSecrets);
}

OperationResult<vaultryv1::GetSecret> VaultryV1::GetSecret(
    const std::shared_ptr<GetSecretOptions>& options) {
  return GetSecretWithContext(nullptr, options);
}
OperationResult<vaultryv1::GetSecret> VaultryV1::GetSecretWithContext(
    ContextPtr ctx, const std::shared_ptr<GetSecretOptions>& options) {
  using M = vaultryv1::GetSecret;
  if (Error err = CheckOptions(options, "getSecretOptions"); !err.ok()) return Failed<M>(err);
  // The answer is a collection here too, with the secret among its resources.
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalGetSecret);
}

OperationResult<vaultryv1::GetSecret> VaultryV1::UpdateSecret(
    const std::shared_ptr<UpdateSecretOptions>& options) {
  return UpdateSecretWithContext(nullptr, options);
}
OperationResult<vaultryv1::GetSecret> VaultryV1::UpdateSecretWithContext(
    ContextPtr ctx, const std::shared_ptr<UpdateSecretOptions>& options) {
  using M = vaultryv1::GetSecret;
  if (Error err = CheckOptions(options, "updateSecretOptions"); !err.ok()) return Failed<M>(err);
  // Uses POST on the path that GetSecretWithContext reads. The action always goes into the query,
  // so it must be present after the check, and the body is the action's own JSON without the
  // collection wrapper.
  RequestPlan plan{.method = "POST",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .query = {{"action", *options->Action}},
                   .headers = options->Headers,
                   .accept_json = true,
                   .body = options->SecretActionOneOf->ToJSON()};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalGetSecret);
}

ResponseResult VaultryV1::DeleteSecret(const std::shared_ptr<DeleteSecretOptions>& options) {
  return DeleteSecretWithContext(nullptr, options);
}
ResponseResult VaultryV1::DeleteSecretWithContext(
    ContextPtr ctx, const std::shared_ptr<DeleteSecretOptions>& options) {
  if (Error err = CheckOptions(options, "deleteSecretOptions"); !err.ok()) return {nullptr, err};
  // Path and parameters match GetSecretWithContext; without a body, the request gets no
  // Content-Type header either.
  RequestPlan plan{.method = "DELETE",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = false};
  return SendWithoutAnswer(*service_, BuildRequest(*service_, ctx, plan));
}

// Secret metadata

OperationResult<SecretMetadataRequest> VaultryV1::GetSecretMetadata(
    const std::shared_ptr<GetSecretMetadataOptions>& options) {
  return GetSecretMetadataWithContext(nullptr, options);
}
OperationResult<SecretMetadataRequest> VaultryV1::GetSecretMetadataWithContext(
    ContextPtr ctx, const std::shared_ptr<GetSecretMetadataOptions>& options) {
  using M = SecretMetadataRequest;
  if (Error err = CheckOptions(options, "getSecretMetadataOptions"); !err.ok())
    return Failed<M>(err);
  // Addresses the metadata below the secret's own path and decodes it with a model of its own, not
  // with the one for whole secrets.
  RequestPlan plan{.method = "GET",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}/metadata",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = true};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalSecretMetadataRequest);
}

OperationResult<SecretMetadataRequest> VaultryV1::UpdateSecretMetadata(
    const std::shared_ptr<UpdateSecretMetadataOptions>& options) {
  return UpdateSecretMetadataWithContext(nullptr, options);
}
OperationResult<SecretMetadataRequest> VaultryV1::UpdateSecretMetadataWithContext(
    ContextPtr ctx, const std::shared_ptr<UpdateSecretMetadataOptions>& options) {
  using M = SecretMetadataRequest;
  if (Error err = CheckOptions(options, "updateSecretMetadataOptions"); !err.ok())
    return Failed<M>(err);
  // Sends metadata and resources with PUT to the path that GetSecretMetadataWithContext reads, and
  // decodes the answer with the same model. UpdateSecretWithContext, by contrast, posts an action
  // to the secret itself.
  RequestPlan plan{.method = "PUT",
                   .path_template = "/api/v1/secrets/{secret_type}/{id}/metadata",
                   .path_parameters = {{"secret_type", *options->SecretType}, {"id", *options->ID}},
                   .headers = options->Headers,
                   .accept_json = true,
                   .body = CollectionBody(*options)};
  return SendAndDecode<M>(*service_, BuildRequest(*service_, ctx, plan), return_models_,
                          UnmarshalSecretMetadataRequest);
}

}  // namespace vaultry::vaultryv1
