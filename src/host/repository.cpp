/*
 * Keeps two configuration records in memory, each backed by its own file, and answers getters and
 * setters for both. A getter or setter goes through RecordStore, which takes the record's lock,
 * makes the first load if none has run, then reads, or changes and saves. The repository class
 * owns the host record's store and the cfConfig object that owns the other one; settings common to
 * both are written to the host record first, then to the other. The two locks are never held
 * together, so no lock order is needed, but another thread may see one record changed before the
 * other. The factories at the end wire in the persistors, the error callback and the clock.
 */
#include "host/repository.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "base/ascii.h"
#include "base/file.h"
#include "host/cf_config.h"
#include "host/cv_config.h"
#include "host/paths.h"
#include "host/token_info.h"

namespace vaultry::host {
namespace {

// One record with its file, its run-once first load and its readers-writer lock.
template <typename Data>
class RecordStore {
 public:
  // Reads nothing: `data` holds the values the record starts from, and the file is touched at the
  // first Read, Write, WriteToken or Reread.
  RecordStore(Data data, std::unique_ptr<Persistor> persistor, OnError onError)
      : data_(std::move(data)), persistor_(std::move(persistor)), onError_(std::move(onError)) {}

  // The plain `auto` return type drops references, so the result is copied out before the lock is
  // released. A callback must not return a pointer into the record.
  template <typename F>
  auto Read(F&& f) const {
    // A shared lock is enough even though the first load changes data_: every reader passes the
    // once flag in EnsureLoaded before it touches the record, and waits there while another thread
    // loads.
    std::shared_lock lock(lock_);
    EnsureLoaded();
    return f(static_cast<const Data&>(data_));
  }

  // A full write: change, stamp (`beforeSave`), refresh the key map, save the fields.
  template <typename F>
  void Write(F&& change, const std::function<void(Data&)>& beforeSave = nullptr) {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    // The record is changed before the save is tried and is not rolled back. After a failed save
    // the getters show the new value while the file keeps the old one.
    change(data_);
    if (beforeSave) beforeSave(data_);
    // Must follow the stamp and precede the save. A later token-only write may save the key map
    // alone, so the map has to hold this change and the stamp too.
    data_.RefreshRaw();
    report(save(data_));
  }

  // A token-only write: the file is read again, so that what the host changed since this
  // process read it (another region, a key of its own) stays as the host left it; then
  // the field and its key in the key map are set, and the key map alone is saved. A file
  // that has gone is written from what this process holds; one that can no longer be read
  // is reported and left alone.
  template <typename F>
  void WriteToken(const char* key, const std::string& value, F&& set_field) {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    // When the file is missing the code goes on with data_, which reread() left untouched. Any
    // other error returns before the token is set, so the getters also keep the old token.
    if (Error err = reread(); !err.ok() && err.kind() != ErrorKind::kFileNotFound) {
      report(err);
      return;
    }
    // Both steps are needed: the field serves the getters, the key map is what gets saved. With
    // one of them left out, memory and file would disagree on the token.
    set_field(data_);
    data_.raw.values[key] = value;
    report(save(data_.raw));
  }

  // Reads the file again, for a decision that must see what other processes stored
  // since the first load. A file that cannot be read now leaves the record as it was.
  void Reread() {
    std::unique_lock lock(lock_);
    EnsureLoaded();
    // The record read at first use stays in force; a later write reports the failure.
    (void)reread();
  }

  // Whether the first load has run and succeeded. Asks without loading, so it cannot wait
  // for the once flag: the flag `loaded_` publishes `load_error_`, which is never written
  // again.
  bool LoadedWithoutError() const {
    return loaded_.load(std::memory_order_acquire) && load_error_.ok();
  }

  // Takes the write lock because report() reads onError_ under either kind of lock. Does not
  // trigger the first load.
  void SetOnError(OnError onError) {
    std::unique_lock lock(lock_);
    onError_ = std::move(onError);
  }

 private:
  void EnsureLoaded() const {
    // Callers hold lock_, shared or exclusive. Two getters may arrive here together under the
    // shared lock; one runs the load and the other blocks until it is done.
    std::call_once(initOnce_, [this] {
      load_error_ = persistor_->Load(data_);
      // Must come after load_error_ is assigned: the release store pairs with the acquire load in
      // LoadedWithoutError, which reads load_error_ without taking the lock.
      loaded_.store(true, std::memory_order_release);
      // A file that was just created (or held no keys) still holds the record's keys for
      // later token-only writes to keep.
      if (data_.raw.values.empty()) data_.RefreshRaw();
      report(load_error_);
    });
  }

  // The record as the file holds it now, or the error and the record unchanged.
  Error reread() {
    // A failed first load is final for this store. Even if the file is repaired later, token
    // writes report the same error again and Reread changes nothing.
    if (!load_error_.ok()) return load_error_;
    // Works on a copy, so a read that fails part-way cannot leave data_ half replaced. The caller
    // must hold the exclusive lock, because data_ is assigned below.
    Data fresh = data_;
    if (Error err = persistor_->Reread(fresh); !err.ok()) return err;
    if (fresh.raw.values.empty()) fresh.RefreshRaw();
    data_ = std::move(fresh);
    return Error();
  }

  // A file that could not be read is never replaced: what it holds is not known, and
  // writing the record over it would lose it.
  Error save(const DataInterface& data) {
    if (!load_error_.ok()) return load_error_;
    return persistor_->Save(data);
  }

  // Runs with lock_ held, and during the first load inside the once call as well. The callback
  // must therefore not call back into the same record, or it would block on itself. Without a
  // callback the error is dropped.
  void report(const Error& err) const {
    if (!err.ok() && onError_) onError_(err);
  }

  // Loading on first use happens inside a getter's read lock, guarded by the once flag.
  mutable Data data_;
  std::unique_ptr<Persistor> persistor_;
  mutable std::once_flag initOnce_;
  mutable Error load_error_;  // set once by the first load
  // The first load has run. Readers of the shared lock may make that load while others
  // ask, so it is atomic.
  mutable std::atomic<bool> loaded_{false};
  // Guards data_ and onError_. It is mutable so that const getters can take it.
  mutable std::shared_mutex lock_;
  OnError onError_;
};

// The Cloud Foundry record behind the CFConfig interface. Beyond that interface it offers
// SetOnError and Update, which the repository class below uses. Its setters are full writes
// stamped by StampVersion, except the two token setters.
class cfConfig : public CFConfig {
 public:
  cfConfig(CFConfigData data, std::unique_ptr<Persistor> persistor, OnError onError)
      : store_(std::move(data), std::move(persistor), std::move(onError)) {}

  void SetOnError(OnError onError) { store_.SetOnError(std::move(onError)); }

// Makes a getter and a full-write setter for one text field. The setter's lambda may capture `v`
// by reference because Write runs it before returning.
#define VAULTRY_CF_TEXT(Getter, Setter, field)                         \
  std::string Getter() const override {                                \
    return store_.Read([](const CFConfigData& d) { return d.field; }); \
  }                                                                    \
  void Setter(const std::string& v) override {                         \
    store_.Write([&](CFConfigData& d) { d.field = v; }, StampVersion); \
  }
  VAULTRY_CF_TEXT(APIEndpoint, SetAPIEndpoint, Target)
  VAULTRY_CF_TEXT(APIVersion, SetAPIVersion, APIVersion)
  VAULTRY_CF_TEXT(AuthenticationEndpoint, SetAuthenticationEndpoint, AuthorizationEndpoint)
  VAULTRY_CF_TEXT(DopplerEndpoint, SetDopplerEndpoint, DopplerEndpoint)
  VAULTRY_CF_TEXT(UAAEndpoint, SetUAAEndpoint, UaaEndpoint)
  VAULTRY_CF_TEXT(RoutingAPIEndpoint, SetRoutingAPIEndpoint, RoutingAPIEndpoint)
  VAULTRY_CF_TEXT(SSHOAuthClient, SetSSHOAuthClient, SSHOAuthClient)
  VAULTRY_CF_TEXT(MinCFCLIVersion, SetMinCFCLIVersion, MinCLIVersion)
  VAULTRY_CF_TEXT(MinRecommendedCFCLIVersion, SetMinRecommendedCFCLIVersion,
                  MinRecommendedCLIVersion)
#undef VAULTRY_CF_TEXT

  std::string UAAToken() const override {
    return store_.Read([](const CFConfigData& d) { return d.AccessToken; });
  }
  void SetUAAToken(const std::string& v) override {
    // The string must be the exact key used in the file: only the key map is saved here, so a
    // misspelt key would add a new entry and leave the old token in place.
    store_.WriteToken("AccessToken", v, [&](CFConfigData& d) { d.AccessToken = v; });
  }
  std::string UAARefreshToken() const override {
    return store_.Read([](const CFConfigData& d) { return d.RefreshToken; });
  }
  void SetUAARefreshToken(const std::string& v) override {
    store_.WriteToken("RefreshToken", v, [&](CFConfigData& d) { d.RefreshToken = v; });
  }
  OrganizationFields CurrentOrganization() const override {
    return store_.Read([](const CFConfigData& d) { return d.OrganizationFields; });
  }
  void SetOrganization(const OrganizationFields& v) override {
    store_.Write([&](CFConfigData& d) { d.OrganizationFields = v; }, StampVersion);
  }
  SpaceFields CurrentSpace() const override {
    return store_.Read([](const CFConfigData& d) { return d.SpaceFields; });
  }
  void SetSpace(const SpaceFields& v) override {
    store_.Write([&](CFConfigData& d) { d.SpaceFields = v; }, StampVersion);
  }
  Time LoginAt() const override {
    return store_.Read([](const CFConfigData& d) { return d.LoginAt; });
  }
  void SetLoginAt(const Time& v) override {
    store_.Write([&](CFConfigData& d) { d.LoginAt = v; }, StampVersion);
  }

  bool HasAPIEndpoint() const override {
    return store_.Read(
        [](const CFConfigData& d) { return !d.APIVersion.empty() && !d.Target.empty(); });
  }
  bool HasTargetedOrganization() const override {
    return store_.Read([](const CFConfigData& d) {
      return !d.OrganizationFields.GUID.empty() && !d.OrganizationFields.Name.empty();
    });
  }
  bool HasTargetedSpace() const override {
    return store_.Read([](const CFConfigData& d) {
      return !d.SpaceFields.GUID.empty() && !d.SpaceFields.Name.empty();
    });
  }
  bool IsLoggedIn() const override {
    return store_.Read([](const CFConfigData& d) { return !d.AccessToken.empty(); });
  }
  std::string UserEmail() const override {
    // The token is decoded anew on each call and no claim is cached, so a token change needs no
    // further step to show up here.
    return store_.Read([](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Email; });
  }
  std::string UserGUID() const override {
    return store_.Read(
        [](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).UserGUID; });
  }
  std::string Username() const override {
    return store_.Read(
        [](const CFConfigData& d) { return NewUAATokenInfo(d.AccessToken).Username; });
  }
  void ClearSession() override {
    // One Write for all five fields: readers see the session either whole or gone, and the file is
    // saved once.
    store_.Write(
        [](CFConfigData& d) {
          d.AccessToken.clear();
          d.RefreshToken.clear();
          d.OrganizationFields = {};
          d.SpaceFields = {};
          d.LoginAt = {};
        },
        StampVersion);
  }
  void UnsetAPI() override {
    store_.Write(
        [](CFConfigData& d) {
          d.APIVersion.clear();
          d.Target.clear();
          d.AuthorizationEndpoint.clear();
          d.UaaEndpoint.clear();
          d.RoutingAPIEndpoint.clear();
          d.DopplerEndpoint.clear();
        },
        StampVersion);
  }

  // The settings the host record shares with this one.
  template <typename F>
  void Update(F&& change) {
    // `change` runs under this record's write lock, so it must not call this object's getters or
    // setters.
    store_.Write(std::forward<F>(change), StampVersion);
  }

 private:
  // Keeps version 3 as it is and turns any other value into 4: 0 becomes 4, 2 becomes 4, 3 stays
  // 3. Runs before the key map is refreshed, so the map carries the version too.
  static void StampVersion(CFConfigData& d) {
    if (d.ConfigVersion != 3) d.ConfigVersion = 4;
  }

  RecordStore<CFConfigData> store_;
};

// The host record plus the Cloud Foundry record. Methods that need both finish with store_ before
// they call cf_, and new ones should keep to that, so that the two locks never nest.
class repository : public Repository {
 public:
  repository(std::unique_ptr<Persistor> cvPersistor, OnError onError, std::unique_ptr<cfConfig> cf,
             Clock now)
      : store_(CVConfigData(), std::move(cvPersistor), std::move(onError)),
        cf_(std::move(cf)),
        now_(std::move(now)) {}

// `expr` is evaluated under the read lock with the record named `d`. An expression with a comma
// inside braces needs parentheses around it, as in CurrentRegion, or the preprocessor would split
// it into two arguments.
#define VAULTRY_CV_GET(Type, Getter, expr)                          \
  Type Getter() const override {                                    \
    return store_.Read([](const CVConfigData& d) { return expr; }); \
  }
// `Type` is the whole parameter type: plain for numbers and flags, while VAULTRY_CV_FIELD passes a
// const reference.
#define VAULTRY_CV_SET(Type, Setter, field)       \
  void Setter(Type v) override {                  \
    write([&](CVConfigData& d) { d.field = v; }); \
  }
#define VAULTRY_CV_FIELD(Type, Getter, Setter, field) \
  VAULTRY_CV_GET(Type, Getter, d.field)               \
  VAULTRY_CV_SET(const Type&, Setter, field)

  VAULTRY_CV_FIELD(std::string, APIEndpoint, SetAPIEndpoint, APIEndpoint)
  VAULTRY_CV_FIELD(std::string, ConsoleEndpoint, SetConsoleEndpoint, ConsoleEndpoint)
  VAULTRY_CV_FIELD(std::string, CloudType, SetCloudType, CloudType)
  VAULTRY_CV_FIELD(std::string, CloudName, SetCloudName, CloudName)
  VAULTRY_CV_FIELD(std::string, IAMEndpoint, SetIAMEndpoint, IAMEndpoint)
  VAULTRY_CV_FIELD(Account, CurrentAccount, SetAccount, Account)
  VAULTRY_CV_FIELD(ResourceGroup, CurrentResourceGroup, SetResourceGroup, ResourceGroup)
  VAULTRY_CV_FIELD(Time, LoginAt, SetLoginAt, LoginAt)
  VAULTRY_CV_FIELD(std::string, CLIInfoEndpoint, SetCLIInfoEndpoint, CLIInfoEndpoint)
  VAULTRY_CV_GET(bool, IsSSLDisabled, d.SSLDisabled)
  VAULTRY_CV_GET(std::string, Locale, d.Locale)
  VAULTRY_CV_GET(std::string, Trace, d.Trace)
  VAULTRY_CV_GET(std::string, ColorEnabled, d.ColorEnabled)
  VAULTRY_CV_GET(int64_t, HTTPTimeout, d.HTTPTimeout)
  VAULTRY_CV_SET(int64_t, SetHTTPTimeout, HTTPTimeout)
  VAULTRY_CV_GET(bool, CheckCLIVersionDisabled, d.CheckCLIVersionDisabled)
  VAULTRY_CV_SET(bool, SetCheckCLIVersionDisabled, CheckCLIVersionDisabled)
  VAULTRY_CV_GET(bool, UsageStatsDisabled, d.UsageStatsDisabled)
  VAULTRY_CV_SET(bool, SetUsageStatsDisabled, UsageStatsDisabled)
  VAULTRY_CV_GET(Time, UsageStatsEnabledLastUpdate, d.UsageStatsEnabledLastUpdate)
  VAULTRY_CV_GET(std::string, SDKVersion, d.SDKVersion)
  VAULTRY_CV_GET(std::chrono::nanoseconds, UpdateCheckInterval,
                 std::chrono::nanoseconds(d.UpdateCheckInterval))
  VAULTRY_CV_GET(std::chrono::nanoseconds, UpdateRetryCheckInterval,
                 std::chrono::nanoseconds(d.UpdateRetryCheckInterval))
  VAULTRY_CV_GET(std::chrono::nanoseconds, UpdateNotificationInterval,
                 std::chrono::nanoseconds(d.UpdateNotificationInterval))
  VAULTRY_CV_GET(std::string, IAMToken, d.IAMToken)
  VAULTRY_CV_GET(std::string, IAMRefreshToken, d.IAMRefreshToken)
  VAULTRY_CV_GET(Region, CurrentRegion, (Region{d.RegionID, d.Region}))
  VAULTRY_CV_GET(bool, HasAPIEndpoint, !d.APIEndpoint.empty())
  VAULTRY_CV_GET(bool, HasTargetedRegion, !d.Region.empty())
  VAULTRY_CV_GET(bool, HasTargetedAccount, !d.Account.GUID.empty())
  VAULTRY_CV_GET(bool, HasTargetedResourceGroup,
                 !d.ResourceGroup.GUID.empty() && !d.ResourceGroup.Name.empty())
  VAULTRY_CV_GET(bool, IsLoggedInWithServiceID,
                 !d.IAMToken.empty() && NewIAMTokenInfo(d.IAMToken).SubjectType == "ServiceId")
  VAULTRY_CV_GET(std::string, IAMID, NewIAMTokenInfo(d.IAMToken).IAMID)
  VAULTRY_CV_GET(std::vector<host::PluginRepo>, PluginRepos,
                 d.PluginRepos.value_or(std::vector<host::PluginRepo>{}))
#undef VAULTRY_CV_FIELD
#undef VAULTRY_CV_SET
#undef VAULTRY_CV_GET

  void SetUpdateCheckInterval(std::chrono::nanoseconds v) override {
    // Stored as a bare count of nanoseconds, the unit the getter assumes when it rebuilds the
    // duration: one second is held as 1000000000.
    write([&](CVConfigData& d) { d.UpdateCheckInterval = v.count(); });
  }
  void SetUpdateRetryCheckInterval(std::chrono::nanoseconds v) override {
    write([&](CVConfigData& d) { d.UpdateRetryCheckInterval = v.count(); });
  }
  void SetUpdateNotificationInterval(std::chrono::nanoseconds v) override {
    write([&](CVConfigData& d) { d.UpdateNotificationInterval = v.count(); });
  }

  void SetIAMToken(const std::string& v) override {
    // Bypasses write() below, so SDKVersion is not stamped: the other keys must stay as the file
    // has them.
    store_.WriteToken("IAMToken", v, [&](CVConfigData& d) { d.IAMToken = v; });
  }
  void SetIAMRefreshToken(const std::string& v) override {
    store_.WriteToken("IAMRefreshToken", v, [&](CVConfigData& d) { d.IAMRefreshToken = v; });
  }

  void SetSSLDisabled(bool v) override {
    // Two separate saves to two files. A failure of the first is reported but does not stop the
    // second, so the records can end up with different values; the same holds for the three
    // setters that follow.
    write([&](CVConfigData& d) { d.SSLDisabled = v; });
    cf_->Update([&](CFConfigData& d) { d.SSLDisabled = v; });
  }
  void SetLocale(const std::string& v) override {
    write([&](CVConfigData& d) { d.Locale = v; });
    cf_->Update([&](CFConfigData& d) { d.Locale = v; });
  }
  void SetTrace(const std::string& v) override {
    write([&](CVConfigData& d) { d.Trace = v; });
    cf_->Update([&](CFConfigData& d) { d.Trace = v; });
  }
  void SetColorEnabled(const std::string& v) override {
    write([&](CVConfigData& d) { d.ColorEnabled = v; });
    cf_->Update([&](CFConfigData& d) { d.ColorEnabled = v; });
  }

  bool UsageStatsEnabled() const override {
    // A file that says UsageStatsEnabled true but has no time stamp gives false; the flag counts
    // once SetUsageStatsEnabled has stamped it.
    return store_.Read([](const CVConfigData& d) {
      return !d.UsageStatsEnabledLastUpdate.IsZero() && d.UsageStatsEnabled;
    });
  }
  void SetUsageStatsEnabled(bool v) override {
    // The clock is supplied by the caller, so it is called before the lock is taken and cannot
    // block on the record.
    Time stamp = now_();
    write([&](CVConfigData& d) {
      d.UsageStatsEnabled = v;
      d.UsageStatsEnabledLastUpdate = stamp;
    });
  }

  void SetRegion(const Region& v) override {
    // ID and name change in one write, so CurrentRegion cannot pair the ID of one region with the
    // name of another.
    write([&](CVConfigData& d) {
      d.RegionID = v.ID;
      d.Region = v.Name;
    });
  }

  bool IsLoggedIn() const override {
    bool host = store_.Read([](const CVConfigData& d) { return !d.IAMToken.empty(); });
    // The Cloud Foundry record is asked only when the host token is empty. Asking it triggers its
    // first load, which a host login makes unnecessary.
    return host || cf_->IsLoggedIn();
  }

  std::string UserEmail() const override {
    std::string email =
        store_.Read([](const CVConfigData& d) { return NewIAMTokenInfo(d.IAMToken).UserEmail; });
    // The e-mail is empty both without a token and with a token that lacks the claim; either way
    // the other record's token is tried.
    return email.empty() ? cf_->UserEmail() : email;
  }

  std::string UserDisplayText() const override {
    // Unlike UserEmail this does not fall back to the other record: a token with no e-mail and the
    // subject "svc" gives "svc", and no token gives an empty text.
    return store_.Read([](const CVConfigData& d) {
      IAMTokenInfo info = NewIAMTokenInfo(d.IAMToken);
      return info.UserEmail.empty() ? info.Subject : info.UserEmail;
    });
  }

  std::optional<host::PluginRepo> PluginRepo(const std::string& name) const override {
    // Returns a copy, so the result stays valid after the list changes. With duplicate names the
    // earliest entry wins; an absent list counts as no match.
    return store_.Read([&](const CVConfigData& d) -> std::optional<host::PluginRepo> {
      if (d.PluginRepos) {
        for (const auto& repo : *d.PluginRepos) {
          if (EqualsIgnoringAsciiCase(repo.Name, name)) return repo;
        }
      }
      return std::nullopt;
    });
  }

  void SetPluginRepo(const host::PluginRepo& repo) override {
    write([&](CVConfigData& d) {
      // The list is optional and may be absent; it has to exist before push_back, as dereferencing
      // an empty optional is undefined.
      if (!d.PluginRepos) d.PluginRepos.emplace();
      d.PluginRepos->push_back(repo);
    });
  }

  void UnsetPluginRepo(const std::string& name) override {
    write([&](CVConfigData& d) {
      if (!d.PluginRepos) return;
      auto& repos = *d.PluginRepos;
      for (auto it = repos.begin(); it != repos.end(); ++it) {
        if (EqualsIgnoringAsciiCase(it->Name, name)) {
          // Erasing invalidates the iterator, so the loop must end here. Later entries with the
          // same name stay. When nothing matches, the record is still stamped and saved.
          repos.erase(it);
          return;
        }
      }
    });
  }

  void ClearSession() override {
    write([](CVConfigData& d) {
      d.IAMToken.clear();
      d.IAMRefreshToken.clear();
      d.Account = {};
      d.ResourceGroup = {};
      d.LoginAt = {};
    });
    cf_->ClearSession();
  }

  void UnsetAPI() override {
    write([](CVConfigData& d) {
      d.APIEndpoint.clear();
      d.Region.clear();
      d.RegionID.clear();
      d.ConsoleEndpoint.clear();
      d.IAMEndpoint.clear();
      d.CloudName.clear();
      d.CloudType.clear();
    });
    cf_->UnsetAPI();
  }

  // The reference stays valid only as long as this object. The `host::` prefix is needed because
  // the method's own name hides the type inside the class.
  host::CFConfig& CFConfig() override { return *cf_; }
  bool HasTargetedCF() const override { return cf_->HasAPIEndpoint(); }

  bool ReadWithoutError() const override { return store_.LoadedWithoutError(); }
  void Reread() override { store_.Reread(); }
  void SetOnError(OnError onError) override {
    // Copies the callback first and moves it second; in the other order the Cloud Foundry record
    // would receive a moved-from function.
    cf_->SetOnError(onError);
    store_.SetOnError(std::move(onError));
  }

 private:
  // The route for full writes of the host record, which puts the SDKVersion stamp on each of them.
  // A new setter that called store_.Write directly would miss it.
  template <typename F>
  void write(F&& change) {
    store_.Write(std::forward<F>(change),
                 [](CVConfigData& d) { d.SDKVersion = kConfigSDKVersion; });
  }

  RecordStore<CVConfigData> store_;
  // Held as the concrete class, not as CFConfig, because Update and SetOnError are not part of
  // that interface.
  std::unique_ptr<cfConfig> cf_;
  Clock now_;
};

}  // namespace

// Both persistors have the same type, so swapping the two arguments would compile and attach each
// record to the wrong file. The Cloud Foundry one comes first.
std::shared_ptr<Repository> NewCoreConfig(const Environment& env, OnError onError) {
  return NewCoreConfigFromPersistor(std::make_unique<DiskPersistor>(CFConfigFilePath(env)),
                                    std::make_unique<DiskPersistor>(ConfigFilePath(env)),
                                    std::move(onError));
}

std::shared_ptr<Repository> NewCoreConfigFromPersistor(std::unique_ptr<Persistor> cfPersistor,
                                                       std::unique_ptr<Persistor> cvPersistor,
                                                       OnError onError, Clock now) {
  CFConfigData cfData;
  // Has to be asked here, before the persistor is moved away and before the first load can create
  // the file. An existing file without the community repository does not gain it.
  if (!cfPersistor->Exists()) {
    cfData.PluginRepos = std::vector<PluginRepo>{{kCFCommunityRepoName, kCFCommunityRepoURL}};
  }
  // `onError` is copied here and moved in the next statement, so both records report to the same
  // callback.
  auto cf = std::make_unique<cfConfig>(std::move(cfData), std::move(cfPersistor), onError);
  return std::make_shared<repository>(std::move(cvPersistor), std::move(onError), std::move(cf),
                                      std::move(now));
}

}  // namespace vaultry::host
