// The session around a service call: which credentials it carries, which URL and
// certificate checks it uses, and where its HTTP exchange is traced.
//
// Credentials come from the service's external configuration first, because a user who
// wrote one means it for this service; the host session is the fallback that most users
// rely on. The host keeps its access token as "Bearer <JWT>" and only renews it when
// asked, so a token about to expire is renewed here before it is handed on.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/ascii.h"
#include "core/authenticator_factory.h"
#include "core/bearer_token_authenticator.h"
#include "core/dunmere_authenticator.h"
#include "core/iam_authenticator.h"
#include "core/log.h"
#include "host/session_lock.h"
#include "host/token_info.h"
#include "i18n/i18n.h"
#include "plugin/utilities.h"
#include "terminal/streams.h"

namespace vaultry::plugin {
namespace {

// How the host stores its access token; compared exactly, so "bearer " stays part of
// the token.
constexpr std::string_view kBearerPrefix = "Bearer ";
// A token with fewer seconds of validity left may expire before the service sees it.
constexpr int64_t kRefreshMarginSeconds = 30;

// External configuration properties read here (without the service prefix).
constexpr const char* kURLProperty = "URL";
constexpr const char* kDisableSSLProperty = "DISABLE_SSL";

std::string WithoutBearerPrefix(std::string token) {
  if (token.starts_with(kBearerPrefix)) token.erase(0, kBearerPrefix.size());
  return token;
}

int64_t SystemUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The expiry of a session token in Unix seconds. An undecodable token has the zero time
// as expiry, which counts as long past; so has one whose "exp" is not a 64-bit integer.
int64_t ExpiryOf(const std::string& token) {
  return host::NewIAMTokenInfo(token).Expiry.Time().seconds;
}

// Whether fewer than kRefreshMarginSeconds of the token's validity remain at `now`. An
// expiry at either end of the 64-bit range must not overflow the subtraction: one that
// is that far from now is long past or far ahead.
bool NeedsRenewal(const std::string& token, int64_t now) {
  const int64_t expiry = ExpiryOf(token);
  int64_t left = 0;
  if (__builtin_sub_overflow(expiry, now, &left)) return expiry < now;
  return left < kRefreshMarginSeconds;
}

// The token requests of an authenticator that fetches its own tokens follow the service's
// certificate switch. Its HTTP client is built on the first token request, so the flag
// set here governs all of them.
void DisableTokenRequestVerification(const std::shared_ptr<core::Authenticator>& authenticator) {
  if (authenticator == nullptr) return;
  const std::string type = authenticator->AuthenticationType();
  if (type == core::kAuthTypeIam) {
    if (auto iam = std::dynamic_pointer_cast<core::IamAuthenticator>(authenticator)) {
      iam->SetDisableSSLVerification(true);
    }
  } else if (type == core::kAuthTypeDunmere) {
    if (auto dunmere = std::dynamic_pointer_cast<core::DunmereAuthenticator>(authenticator)) {
      dunmere->SetDisableSSLVerification(true);
    }
  }
}

// The trace file, opened for appending (created owner-only, as a trace may describe the
// user's secrets even with their values masked). Never closed: the process-wide logger
// writes to it until the process ends.
Result<std::shared_ptr<Writer>> OpenTraceFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error("open " + path + ": " + std::strerror(errno));
  std::FILE* file = ::fdopen(fd, "a+");
  if (file == nullptr) {
    Error failure("open " + path + ": " + std::strerror(errno));
    ::close(fd);
    return failure;
  }
  return std::shared_ptr<Writer>(std::make_shared<FileWriter>(file));
}

}  // namespace

std::string Utils::getActiveIAMToken() {
  if (context_ == nullptr || !context_->IsLoggedIn()) return "";
  std::string token = WithoutBearerPrefix(context_->IAMToken());
  if (token.empty()) return "";
  if (!NeedsRenewal(token, CurrentUnixSeconds())) return token;

  // Other runs on this session may be renewing it right now, and the token service takes
  // a refresh token only once. Under the lock, a session another run renewed meanwhile is
  // used as it is; otherwise this run renews it, and the others wait and then find it.
  const host::SessionLock lock = context_->LockSession();
  token = WithoutBearerPrefix(context_->IAMToken());
  if (token.empty()) return "";
  const int64_t now = CurrentUnixSeconds();
  if (!NeedsRenewal(token, now)) return token;
  Result<std::string> renewed = context_->RefreshIAMToken();
  if (renewed.ok()) return WithoutBearerPrefix(std::move(*renewed));
  // A failed renewal is not reported here. A token that has not expired yet is still
  // worth sending: the service decides. Otherwise the caller sees no token and says so.
  if (now < ExpiryOf(token)) return token;
  return "";
}

bool Utils::HasSessionToken() const {
  return context_ != nullptr && context_->IsLoggedIn() &&
         !WithoutBearerPrefix(context_->IAMToken()).empty();
}

int64_t Utils::CurrentUnixSeconds() const { return now_ ? now_() : SystemUnixSeconds(); }

const core::ConfigSources& Utils::ExternalConfigSources() {
  if (!config_sources_) config_sources_ = core::ConfigSources::FromProcess();
  if (!config_sources_->on_untrusted_file) {
    config_sources_->on_untrusted_file = [this](const std::string& path,
                                                core::UntrustedFileReason reason) {
      if (!untrusted_files_.insert(path).second) return;
      const char* id = reason == core::UntrustedFileReason::kForeignOwner
                           ? "credentials-file-foreign-owner"
                           : "credentials-file-writable";
      ui_.Warn("%s", {i18n::T(id, {{"PATH", path}})});
    };
  }
  return *config_sources_;
}

Result<std::shared_ptr<core::Authenticator>> Utils::GetAuthenticator(
    const std::string& serviceName) {
  session_service_url_.clear();
  const core::ConfigSources& sources = ExternalConfigSources();
  Result<std::shared_ptr<core::Authenticator>> external =
      core::GetAuthenticatorFromEnvironment(serviceName, sources);
  if (external.ok() && *external != nullptr) return external;

  // The host session's token goes only to a URL the user chose. A credentials file in
  // the working directory may come with whatever was cloned or unpacked there; its URL
  // serves its own credentials, and is set aside for the session's token in favour of
  // the environment's. Without one the command stops before anything is sent.
  if (HasSessionToken()) {
    core::PropertiesOrigin origin;
    Result<std::optional<core::ServiceProperties>> loaded =
        core::getServiceProperties(serviceName, sources, &origin);
    if (loaded.ok() && *loaded && origin.working_directory &&
        !core::GetProperty(**loaded, kURLProperty).empty()) {
      std::optional<core::ServiceProperties> environment =
          core::parsePropertyStrings(serviceName, sources.environment);
      session_service_url_ = environment ? core::GetProperty(*environment, kURLProperty) : "";
      if (session_service_url_.empty()) {
        return Error(i18n::T("credentials-file-url-not-for-session", {{"PATH", origin.file}}));
      }
    }
  }

  // The host session outranks a broken external configuration: its error only matters
  // when there is nothing else to authenticate with.
  if (std::string token = getActiveIAMToken(); !token.empty()) {
    Result<std::shared_ptr<core::BearerTokenAuthenticator>> bearer =
        core::NewBearerTokenAuthenticator(std::move(token));
    if (!bearer.ok()) return bearer.error();
    return std::shared_ptr<core::Authenticator>(std::move(*bearer));
  }
  if (!external.ok()) return external.error();
  return Error(i18n::T("no-credentials"));
}

std::string Utils::GetRegionFromContext() {
  return context_ == nullptr ? "" : context_->CurrentRegion().Name;
}

Error Utils::PostProcessServiceConfiguration(core::BaseService& service,
                                             const std::string& serviceName) {
  const core::ConfigSources& sources = ExternalConfigSources();
  Result<std::optional<core::ServiceProperties>> loaded =
      core::getServiceProperties(serviceName, sources);
  if (!loaded.ok()) return loaded.error();
  const std::optional<core::ServiceProperties>& properties = *loaded;

  std::string url = session_service_url_;
  if (url.empty() && properties) url = core::GetProperty(*properties, kURLProperty);
  if (!url.empty()) {
    if (Error err = service.SetServiceURL(url); !err.ok()) return err;
  }
  // Any DISABLE_SSL entry, even "false" or empty, is the user's own choice and already
  // applied when the service was configured; the host's switch only fills the gap.
  const bool externallySet = properties && properties->count(kDisableSSLProperty) > 0;
  if (!externallySet && context_ != nullptr && context_->IsSSLDisabled()) {
    service.DisableSSLVerification();
    if (service.Options) DisableTokenRequestVerification(service.Options->Authenticator);
  }
  return Error();
}

void Utils::InitializeLogger(bool quiet) {
  if (quiet) ui_.SetQuiet(true);
  if (context_ == nullptr) return;

  // "true" traces to the terminal, any other text names a file; empty or "false" leaves
  // the request core's logger as the process started it, which traces nothing.
  const std::string trace = context_->Trace();
  const std::string setting = AsciiLower(trace);
  if (setting.empty() || setting == "false") return;

  Writer* terminal = trace_terminal_ != nullptr ? trace_terminal_ : &terminal::ErrOutput();
  std::shared_ptr<core::LineWriter> lines;
  if (setting == "true") {
    lines = std::make_shared<core::LineWriter>(terminal, "", /*with_time=*/true);
  } else if (Result<std::shared_ptr<Writer>> file = OpenTraceFile(trace); file.ok()) {
    lines = std::make_shared<core::LineWriter>(std::move(*file), "", /*with_time=*/true);
  } else {
    // The path and the cause may hold "%", so they are never read as a format.
    ui_.Warn("%s", {i18n::T("log-file-creation-error",
                            {{"PATH", trace}, {"ERROR", file.error().message()}})});
    lines = std::make_shared<core::LineWriter>(terminal, "", /*with_time=*/true);
  }
  core::SetLogger(std::make_shared<core::SDKLoggerImpl>(core::kLevelDebug, lines, lines));
}

}  // namespace vaultry::plugin
