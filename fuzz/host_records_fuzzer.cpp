// The host's files and the message catalogues, as the plug-in reads them.
//
// Host records: the input is the host's config.json, optionally followed by a NUL byte
// and the Cloud Foundry record. When a store reads both without error, a full write and
// a token-only write must succeed, and a second store over the files written must read
// them without error, see the same session and settings, and write the same bytes again:
// whatever the plug-in writes it can read back.
//
// Catalogues and templates: the input read as a catalogue file, each translation filled
// in as a template, and the input itself as a template and as a format text. None of
// these may fail other than with an error value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/base64.h"
#include "base/file.h"
#include "base/format.h"
#include "fuzz/fuzz_check.h"
#include "host/repository.h"
#include "host/token_info.h"
#include "i18n/catalogue.h"
#include "i18n/message_template.h"

namespace vaultry::fuzz {
namespace {

using host::DataInterface;
using host::Persistor;

// A file held in memory.
class MemoryPersistor final : public Persistor {
 public:
  explicit MemoryPersistor(std::optional<std::string>* file) : file_(file) {}
  bool Exists() const override { return file_->has_value(); }
  Error Load(DataInterface& data) override {
    if (!file_->has_value()) return Save(data);
    return data.Unmarshal(**file_);
  }
  Error Reread(DataInterface& data) override {
    if (!file_->has_value()) return Error("no file", ErrorKind::kFileNotFound);
    return data.Unmarshal(**file_);
  }
  Error Save(const DataInterface& data) override {
    Result<std::string> bytes = data.Marshal();
    if (!bytes.ok()) return bytes.error();
    *file_ = std::move(*bytes);
    return Error();
  }

 private:
  std::optional<std::string>* file_;
};

struct Files {
  std::optional<std::string> host;
  std::optional<std::string> cf;
};

struct Store {
  std::shared_ptr<host::Repository> repository;
  std::string errors;
};

Store Open(Files& files) {
  Store store;
  store.repository = host::NewCoreConfigFromPersistor(
      std::make_unique<MemoryPersistor>(&files.cf), std::make_unique<MemoryPersistor>(&files.host),
      [errors = &store.errors](const Error& error) { *errors += error.message() + "\n"; },
      [] {
        return host::Time{1700000000, 0, 0};
      });
  return store;
}

// Everything the store tells about the session and the settings, as one text.
std::string Describe(const host::Repository& r) {
  const host::CFConfig& cf = const_cast<host::Repository&>(r).CFConfig();
  std::string out;
  auto add = [&out](const std::string& text) { out += text + "\x1f"; };
  auto flag = [&add](bool b) { add(b ? "true" : "false"); };
  add(r.APIEndpoint());
  add(r.ConsoleEndpoint());
  add(r.CloudType());
  add(r.CloudName());
  add(r.IAMEndpoint());
  add(r.IAMToken());
  add(r.IAMRefreshToken());
  add(WriteJSON(host::ToJSON(r.CurrentAccount())));
  add(WriteJSON(host::ToJSON(r.CurrentResourceGroup())));
  add(host::FormatRFC3339(r.LoginAt()));
  add(WriteJSON(host::ToJSON(std::optional(r.PluginRepos()))));
  flag(r.IsSSLDisabled());
  add(r.Locale());
  add(r.Trace());
  add(r.ColorEnabled());
  add(std::to_string(r.HTTPTimeout()));
  add(r.CLIInfoEndpoint());
  flag(r.CheckCLIVersionDisabled());
  flag(r.UsageStatsDisabled());
  flag(r.UsageStatsEnabled());
  add(host::FormatRFC3339(r.UsageStatsEnabledLastUpdate()));
  add(r.SDKVersion());
  add(std::to_string(r.UpdateCheckInterval().count()));
  add(std::to_string(r.UpdateRetryCheckInterval().count()));
  add(std::to_string(r.UpdateNotificationInterval().count()));
  add(r.CurrentRegion().ID + "/" + r.CurrentRegion().Name);
  flag(r.IsLoggedIn());
  flag(r.IsLoggedInWithServiceID());
  add(r.IAMID());
  add(r.UserEmail());
  add(r.UserDisplayText());
  add(cf.APIEndpoint());
  add(cf.APIVersion());
  add(cf.AuthenticationEndpoint());
  add(cf.DopplerEndpoint());
  add(cf.UAAEndpoint());
  add(cf.RoutingAPIEndpoint());
  add(cf.SSHOAuthClient());
  add(cf.MinCFCLIVersion());
  add(cf.MinRecommendedCFCLIVersion());
  add(cf.UAAToken());
  add(cf.UAARefreshToken());
  add(WriteJSON(host::ToJSON(cf.CurrentOrganization())));
  add(WriteJSON(host::ToJSON(cf.CurrentSpace())));
  add(host::FormatRFC3339(cf.LoginAt()));
  flag(cf.IsLoggedIn());
  add(cf.UserEmail());
  add(cf.UserGUID());
  add(cf.Username());
  return out;
}

// Writes both records: a full write of each (the locale is kept in both), then token-only
// writes of the host record's two tokens.
void WriteBoth(host::Repository& r) {
  r.SetLocale(r.Locale());
  r.SetIAMToken(r.IAMToken());
  r.SetIAMRefreshToken(r.IAMRefreshToken());
}

void CheckHostRecords(std::string_view input) {
  Files files;
  const auto [host_file, cf_file] = SplitAt(input, '\0');
  files.host = std::string(host_file);
  if (input.find('\0') != std::string_view::npos) files.cf = std::string(cf_file);

  Store first = Open(files);
  Describe(*first.repository);
  if (!first.errors.empty()) return;  // files the store refuses
  WriteBoth(*first.repository);
  if (!first.errors.empty()) Fail("records read without error are written", first.errors);
  const std::string seen = Describe(*first.repository);
  const Files written = files;

  Store second = Open(files);
  const std::string seen_again = Describe(*second.repository);
  if (!second.errors.empty()) {
    Fail("records this program wrote read back", second.errors,
         written.host.value_or("") + "\n" + written.cf.value_or(""));
  }
  if (seen_again != seen) Fail("records read back describe the same session", seen, seen_again);
  WriteBoth(*second.repository);
  if (files.host != written.host || files.cf != written.cf) {
    Fail("records are written again unchanged",
         written.host.value_or("") + "\n" + written.cf.value_or(""),
         files.host.value_or("") + "\n" + files.cf.value_or(""));
  }
}

// The input as the claims of a token, as the store reads an access token.
void CheckTokenClaims(std::string_view input) {
  const std::string token = "Bearer e30." + EncodeBase64(input, Base64Alphabet::kURLSafe) + ".c2ln";
  host::NewIAMTokenInfo(token);
  host::NewUAATokenInfo(token);
  host::NewIAMTokenInfo(input);
}

void CheckCatalogue(std::string_view input) {
  const i18n::Values values = {
      {"Name", "vaultry"}, {"COUNT", 3}, {"Ratio", 0.5}, {"Flag", true}, {"None", nullptr}};
  Result<std::vector<i18n::CatalogueEntry>> entries = i18n::ParseCatalogue(std::string(input));
  if (entries.ok()) {
    // Any template of a catalogue that parses must fill in without crashing; whether it
    // fills in without an error is not the question here.
    for (const i18n::CatalogueEntry& entry : *entries) {
      (void)i18n::ExecuteTemplate(entry.translation, values);
    }
  }
  Result<std::string> filled = i18n::ExecuteTemplate(input, values);
  if (!filled.ok() && filled.error().message().rfind("template: ", 0) != 0) {
    Fail("a template error starts with \"template: \"", filled.error().message());
  }
  Format(input, "text", int64_t{-7}, uint64_t{7}, 2.5, true, nullptr);
}

}  // namespace
}  // namespace vaultry::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vaultry::fuzz;
  const std::string_view input = AsText(data, size);
  CheckHostRecords(input);
  CheckTokenClaims(input);
  CheckCatalogue(input);
  return 0;
}
