// What a service client reads before it sends anything: URLs and form texts, the external
// configuration (credentials lines, environment, VCAP_SERVICES) with the authenticator it
// asks for, and the models decoded from the user's JSON options and the service's
// answers. The whole input goes to each of them.
//  - A URL that parses is written to a text that parses to the same parts and is written
//    again unchanged; form and query escaping round-trip.
//  - A model decoded from a document is written to JSON that decodes to a model written
//    the same way; validation of any decoded model returns.
// Configuration is read from the input only: no file is named and none is read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/json_parser.h"
#include "base/json_tree.h"
#include "base/json_writer.h"
#include "core/authenticator_factory.h"
#include "core/config_utils.h"
#include "core/unmarshal_v2.h"
#include "core/validation.h"
#include "fuzz/fuzz_check.h"
#include "http/url.h"
#include "vaultry/models.h"

namespace vaultry::fuzz {
namespace {

// The parts of a URL. A leading "/." before "//" is dropped from the paths: it is how a
// path starting with "//" is written without a host (so that it is not read as one), and
// it names the same path.
std::string Describe(const http::URL& u) {
  auto path = [](std::string_view p) {
    return std::string(p.starts_with("/.//") ? p.substr(2) : p);
  };
  return u.scheme + "|" + u.user + "|" + u.host + "|" + path(u.path) + "|" + u.raw_query + "|" +
         u.fragment + "|" + path(u.EscapedPath()) + "|" + path(u.RequestURI());
}

void CheckURL(std::string_view text) {
  Result<http::URL> url = http::ParseURL(text);
  if (url.ok()) {
    const std::string written = url->String();
    Result<http::URL> again = http::ParseURL(written);
    if (!again.ok()) Fail("a written URL parses", written, again.error().message());
    if (Describe(*again) != Describe(*url)) {
      Fail("a written URL parses to the same parts", Describe(*url), Describe(*again));
    }
    if (again->String() != written)
      Fail("a URL is written again unchanged", written, again->String());
  }

  const std::string escaped = http::QueryEscape(text);
  Result<std::string> unescaped = http::QueryUnescape(escaped);
  if (!unescaped.ok() || *unescaped != text) Fail("form escaping round-trips", text, escaped);
  http::PathEscape(text);
  const http::Values values = http::ParseQuery(text);
  const std::string encoded = http::EncodeValues(values);
  if (http::ParseQuery(encoded) != values) Fail("encoded query values read back", text, encoded);
}

std::vector<std::string> Lines(std::string_view input) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = input.find('\n', start);
    lines.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

void CheckConfiguration(std::string_view input) {
  const std::vector<std::string> lines = Lines(input);
  core::parsePropertyStrings("vaultry", lines);
  core::GetServicePropertiesFromVCAP("vaultry", std::string(input));

  // The input as the environment, without a credentials file to read.
  core::ConfigSources sources;
  sources.working_directory = "/nonexistent/vaultry-fuzz";
  sources.home_directory = "/nonexistent/vaultry-fuzz";
  for (const std::string& line : lines) {
    if (line.rfind(core::kCredentialsFileEnvVar, 0) != 0) sources.environment.push_back(line);
  }
  sources.environment.push_back("VCAP_SERVICES=" + std::string(input));
  // Any configuration must be read without crashing; most are rightly refused.
  (void)core::getServiceProperties("vaultry", sources);
  (void)core::GetAuthenticatorFromEnvironment("vaultry", sources);
}

// Decodes `document` into M, writes it, decodes what was written and writes that.
template <typename M>
void CheckModel(const JsonNode& document, core::ModelDecoder<M> decoder) {
  std::shared_ptr<M> first;
  if (!core::UnmarshalModel(document, "", first, decoder).ok() || !first) return;
  if constexpr (requires(core::FieldValidator & v) { first->ValidateFields(v); }) {
    (void)core::ValidateStruct(first, "model");  // a decoded model may well be invalid
  }
  const std::string written = WriteJSON(first->ToJSON());
  Result<JsonTree> second_input = ParseJsonTree(written);
  if (!second_input.ok()) Fail("a written model is JSON", written, second_input.error().message());
  std::shared_ptr<M> second;
  if (Error error = core::UnmarshalModel(second_input->root(), "", second, decoder);
      !error.ok() || !second) {
    Fail(std::string("a written model decodes: ") + M::kModelName, written, error.message());
  }
  if (const std::string again = WriteJSON(second->ToJSON()); again != written) {
    Fail(std::string("a decoded model is written again unchanged: ") + M::kModelName, written,
         again);
  }
}

// A list of models, as the JSON options that take resources decode them.
template <typename M>
void CheckModelList(const JsonNode& document, core::ModelDecoder<M> decoder) {
  std::optional<std::vector<std::shared_ptr<M>>> list;
  (void)core::UnmarshalModel(document, "", list, decoder);  // only crashes matter here
}

void CheckModels(std::string_view input) {
  Result<JsonTree> document = ParseJsonTree(std::string(input));
  if (!document.ok()) return;
  const JsonNode& root = document->root();
  using namespace vaultryv1;
  if (root.is_array()) {
    CheckModelList(root, &UnmarshalSecretResource);
    CheckModelList(root, &UnmarshalSecretPolicyRotation);
    CheckModelList(root, &UnmarshalSecretMetadata);
    CheckModelList(root, &UnmarshalSecretGroupResource);
    return;
  }
  CheckModel(root, &UnmarshalCollectionMetadata);
  CheckModel(root, &UnmarshalSecretVersion);
  CheckModel(root, &UnmarshalSecretResource);
  CheckModel(root, &UnmarshalSecretMetadata);
  CheckModel(root, &UnmarshalSecretGroupResource);
  CheckModel(root, &UnmarshalSecretGroupMetadataUpdatable);
  CheckModel(root, &UnmarshalSecretPolicyRotationRotation);
  CheckModel(root, &UnmarshalSecretPolicyRotation);
  CheckModel(root, &UnmarshalGetSecretPoliciesOneOf);
  CheckModel(root, &UnmarshalSecretActionOneOf);
  CheckModel(root, &UnmarshalEngineConfigOneOf);
  CheckModel(root, &UnmarshalIamSecretEngineRootConfig);
  CheckModel(root, &UnmarshalCreateSecret);
  CheckModel(root, &UnmarshalGetSecret);
  CheckModel(root, &UnmarshalListSecrets);
  CheckModel(root, &UnmarshalGetConfig);
  CheckModel(root, &UnmarshalSecretGroupDef);
  CheckModel(root, &UnmarshalSecretMetadataRequest);
}

}  // namespace
}  // namespace vaultry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultry::fuzz;
  const std::string_view input = AsText(data, size);
  CheckURL(input);
  CheckConfiguration(input);
  CheckModels(input);
  return 0;
}
