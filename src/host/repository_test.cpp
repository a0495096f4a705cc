#include "host/repository.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "host/paths.h"
#include "host/test_support.h"

namespace vaultry::host {
namespace {

using testing::Mode;
using testing::ReadFile;
using testing::TempDir;
using testing::UnsignedJwt;
using testing::Vars;
using testing::WriteFile;

// The expected file is compared byte for byte, so key order, two-space indentation and the missing
// final newline all count. Unset times appear as year 1 and an unset repository list as null, not
// as an empty array.
const char kDefaultHostFile[] = R"({
  "APIEndpoint": "",
  "ConsoleEndpoint": "",
  "CloudType": "",
  "CloudName": "",
  "Region": "",
  "RegionID": "",
  "IAMEndpoint": "",
  "IAMToken": "",
  "IAMRefreshToken": "",
  "Account": {
    "GUID": "",
    "Name": "",
    "Owner": ""
  },
  "ResourceGroup": {
    "GUID": "",
    "Name": "",
    "State": "",
    "Default": false,
    "QuotaID": ""
  },
  "LoginAt": "0001-01-01T00:00:00Z",
  "PluginRepos": null,
  "SSLDisabled": false,
  "Locale": "",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 0,
  "CLIInfoEndpoint": "",
  "CheckCLIVersionDisabled": false,
  "UsageStatsDisabled": false,
  "UsageStatsEnabled": false,
  "UsageStatsEnabledLastUpdate": "0001-01-01T00:00:00Z",
  "SDKVersion": "",
  "UpdateCheckInterval": 0,
  "UpdateRetryCheckInterval": 0,
  "UpdateNotificationInterval": 0
})";

// Each test gets its own directory, environment and error list, so files and errors do not carry
// over from one test to the next.
class RepositoryTest : public ::testing::Test {
 protected:
  // Reads dir_ while initialising env_, which works because dir_ is declared first and members are
  // built in declaration order. The cfg directory is only named here, not created.
  RepositoryTest() : env_(Vars{{"TARVEX_CONFIG_HOME", dir_ / "cfg"}}) {}

  // Gives a new repository over the same two files, so a second call acts like a new run of the
  // program. The callback captures the fixture and appends to errors_, which the tests count to
  // prove that a failure was reported once.
  std::shared_ptr<Repository> open() {
    return NewCoreConfig(env_, [this](const Error& err) { errors_.push_back(err.message()); });
  }
  std::string HostFile() const { return ConfigFilePath(env_); }
  std::string CfFile() const { return CFConfigFilePath(env_); }

  // Has to stay above env_, whose initialiser uses its path.
  TempDir dir_;
  MapEnvironment env_;
  std::vector<std::string> errors_;
};

// Loading is lazy and separate for the two records: building the repository touches nothing, and
// asking for the locale creates the host file but not the Cloud Foundry one.
TEST_F(RepositoryTest, FirstUseCreatesDirectoryAndDefaultFile) {
  auto repo = open();
  EXPECT_FALSE(testing::Exists(dir_ / "cfg"));  // nothing read before the first question
  EXPECT_EQ("", repo->Locale());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(kDefaultHostFile, ReadFile(HostFile()));
  EXPECT_EQ(0700u, Mode(dir_ / "cfg"));
  EXPECT_EQ(0600u, Mode(HostFile()));
  EXPECT_FALSE(testing::Exists(CfFile()));  // the Cloud Foundry side was not asked
}

TEST_F(RepositoryTest, CorvelleDirectoryIsCreatedUnderTheHome) {
  // With HOME alone set, the directory falls back to .corvelle below it.
  MapEnvironment env(Vars{{"HOME", dir_.path()}});
  auto repo = NewCoreConfig(env, nullptr);
  // The answer is dropped on purpose: the question itself triggers the load that creates the file.
  repo->IAMToken();
  EXPECT_TRUE(testing::Exists(dir_ / ".corvelle/config.json"));
}

// A token write is narrower than a full one: it changes the token key inside the existing object
// and adds no defaults.
TEST_F(RepositoryTest, TokenWriteKeepsEveryOtherKeyAndSortsThem) {
  // Big lies above 2^53 (9007199254740992), so a round trip through a double would turn
  // 12345678901234567 into 12345678901234568. The exact comparison below would catch that.
  WriteFile(HostFile(), R"({"Zeta": {"b": [1, 2.5, null]}, "IAMToken": "Bearer old",
    "Region": "us-south", "HostOnly": "kept", "IAMRefreshToken": "r0", "Big": 12345678901234567})");
  chmod(HostFile().c_str(), 0640);  // the host's choice, kept across the rewrite
  auto repo = open();
  repo->SetIAMToken("Bearer new");
  EXPECT_EQ(0640u, Mode(HostFile()));
  // Nothing such as Locale or SDKVersion appears here, since the file did not have them before.
  // Nested values are indented anew but keep their content.
  EXPECT_EQ(R"({
  "Big": 12345678901234567,
  "HostOnly": "kept",
  "IAMRefreshToken": "r0",
  "IAMToken": "Bearer new",
  "Region": "us-south",
  "Zeta": {
    "b": [
      1,
      2.5,
      null
    ]
  }
})",
            ReadFile(HostFile()));
  EXPECT_EQ("Bearer new", repo->IAMToken());
  // The other fields still load normally after a token write.
  EXPECT_EQ("us-south", repo->CurrentRegion().Name);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(RepositoryTest, TokenWriteKeepsWhatTheHostWroteMeanwhile) {
  WriteFile(HostFile(), R"({"IAMToken": "Bearer old", "IAMRefreshToken": "r0",
    "Region": "us-south", "Gone": 1})");
  auto repo = open();
  EXPECT_EQ("Bearer old", repo->IAMToken());
  // While this process renews, the host targets another region, adds a key of its own
  // and drops one.
  WriteFile(HostFile(), R"({"IAMToken": "Bearer old", "IAMRefreshToken": "r0",
    "Region": "eu-de", "Added": true})");
  repo->SetIAMToken("Bearer new");
  repo->SetIAMRefreshToken("r1");
  EXPECT_EQ(R"({
  "Added": true,
  "IAMRefreshToken": "r1",
  "IAMToken": "Bearer new",
  "Region": "eu-de"
})",
            ReadFile(HostFile()));
  EXPECT_EQ("eu-de", repo->CurrentRegion().Name);
  EXPECT_TRUE(errors_.empty());

  // A file that has gone is written from what the process holds; one that has turned
  // unreadable is reported and left as it is.
  std::filesystem::remove(HostFile());
  repo->SetIAMToken("Bearer newer");
  EXPECT_EQ("Bearer newer", Json::parse(ReadFile(HostFile())).value("IAMToken", ""));
  EXPECT_EQ("eu-de", Json::parse(ReadFile(HostFile())).value("Region", ""));
  WriteFile(HostFile(), "{broken");
  repo->SetIAMToken("Bearer newest");
  EXPECT_EQ("{broken", ReadFile(HostFile()));
  ASSERT_EQ(1u, errors_.size());
  EXPECT_NE(std::string::npos, errors_[0].find(HostFile())) << errors_[0];
}

TEST_F(RepositoryTest, RereadShowsWhatAnotherProcessStored) {
  WriteFile(HostFile(), R"({"IAMToken": "Bearer old", "IAMRefreshToken": "r0"})");
  auto repo = open();
  EXPECT_EQ("Bearer old", repo->IAMToken());
  WriteFile(HostFile(), R"({"IAMToken": "Bearer renewed", "IAMRefreshToken": "r1"})");
  EXPECT_EQ("Bearer old", repo->IAMToken());  // read once ...
  repo->Reread();                             // ... until asked
  EXPECT_EQ("Bearer renewed", repo->IAMToken());
  EXPECT_EQ("r1", repo->IAMRefreshToken());

  // A file that cannot be read now leaves the record as it was, and nothing is reported.
  WriteFile(HostFile(), "[]");
  repo->Reread();
  std::filesystem::remove(HostFile());
  repo->Reread();
  EXPECT_EQ("Bearer renewed", repo->IAMToken());
  EXPECT_FALSE(testing::Exists(HostFile()));
  EXPECT_TRUE(errors_.empty());
}

// Setting anything but a token rewrites the record in full, with the known keys in their fixed
// order and the unknown ones after them.
TEST_F(RepositoryTest, FullWriteStampsVersionAndKeepsUnknownKeys) {
  // The time has a fraction and an offset, so converting it to UTC or to whole seconds would
  // change its text and fail the LoginAt check.
  WriteFile(HostFile(), R"({"Region": "eu-de", "HostOnly": "<kept>", "AAA": 1,
    "LoginAt": "2024-01-02T03:04:05.5+01:00"})");
  auto repo = open();
  repo->SetLocale("fr_FR");
  std::string file = ReadFile(HostFile());
  // RegionID was not in the input. Its presence right after Region shows that a full write fills
  // in missing known keys.
  EXPECT_NE(std::string::npos, file.find("\"Region\": \"eu-de\",\n  \"RegionID\": \"\""));
  EXPECT_NE(std::string::npos, file.find("\"LoginAt\": \"2024-01-02T03:04:05.5+01:00\""));
  EXPECT_NE(std::string::npos, file.find("\"Locale\": \"fr_FR\""));
  EXPECT_NE(std::string::npos, file.find("\"SDKVersion\": \"0.5.0\""));
  // Unknown keys follow the known ones, in ascending order, written as JSON writes text.
  EXPECT_NE(std::string::npos,
            file.find("\"UpdateNotificationInterval\": 0,\n  \"AAA\": 1,\n  \"HostOnly\": "
                      "\"\\u003ckept\\u003e\"\n}"));
  // The locale goes to the Cloud Foundry file too.
  EXPECT_NE(std::string::npos, ReadFile(CfFile()).find("\"Locale\": \"fr_FR\""));
  // A token write after a full write still keeps the unknown keys.
  repo->SetIAMRefreshToken("r1");
  // Read again, because the string above holds the content from before the token write.
  file = ReadFile(HostFile());
  EXPECT_NE(std::string::npos, file.find("\"HostOnly\": \"\\u003ckept\\u003e\""));
  EXPECT_NE(std::string::npos, file.find("\"IAMRefreshToken\": \"r1\""));
  EXPECT_NE(std::string::npos, file.find("\"SDKVersion\": \"0.5.0\""));
}

TEST_F(RepositoryTest, LargeFilesAreReadWhole) {
  // Far beyond any single read: the locale sits after 100 KB of another member.
  WriteFile(HostFile(),
            R"({"HostOnly": ")" + std::string(100000, 'x') + R"(", "Locale": "ja_JP"})");
  auto repo = open();
  EXPECT_EQ("ja_JP", repo->Locale());
  EXPECT_TRUE(errors_.empty());
}

// A file that cannot be parsed stays as it is: the record reads as empty, the problem is reported,
// and later saves are held back so the user's content is not lost.
TEST_F(RepositoryTest, BrokenFilesAreReportedAndNeverOverwritten) {
  struct Case {
    std::string content;
    std::string errorPart;
  } cases[] = {
      {"not json", "invalid JSON at line 1, column 1: "},
      {"{\n  \"Locale\": \"en_US\",\n}", "invalid JSON at line 3, column 1: "},
      {"\xEF\xBB\xBF{}", "invalid JSON at line 1, column 1: unexpected byte-order mark"},
      {"[1]", "cannot unmarshal array"},
      {R"({"IAMToken": 5})", "IAMToken"},
      {R"({"LoginAt": "yesterday"})", "yesterday"},
      {"", "invalid JSON at line 1, column 1: "},
  };
  for (const auto& c : cases) {
    // The list belongs to the fixture, so it is emptied for each case to keep the count of one
    // meaningful.
    errors_.clear();
    WriteFile(HostFile(), c.content);
    auto repo = open();
    // The first question triggers the read, and with it the error. The answer is the empty default
    // even where the broken text holds a locale.
    EXPECT_EQ("", repo->Locale());
    ASSERT_EQ(1u, errors_.size()) << c.content;
    // The file is named, and the cause is told in the program's words.
    EXPECT_EQ(0u, errors_[0].find(HostFile() + ": ")) << errors_[0];
    EXPECT_NE(std::string::npos, errors_[0].find(c.errorPart)) << errors_[0];
    EXPECT_EQ(std::string::npos, errors_[0].find("json.exception")) << errors_[0];
    // One token write and one full write, because the two take different routes to the file and
    // both must leave it alone.
    repo->SetIAMToken("Bearer x");
    repo->SetTrace("true");
    EXPECT_EQ(c.content, ReadFile(HostFile()));
  }
}

TEST_F(RepositoryTest, UnreadableFileAndUncreatableDirectoryAreErrors) {
  // Creates the host file's path itself as a directory, along with its parents.
  std::filesystem::create_directories(HostFile());  // a directory where the file should be
  open()->Locale();
  ASSERT_EQ(1u, errors_.size());
  EXPECT_NE(std::string::npos, errors_[0].find(HostFile())) << errors_[0];

  errors_.clear();
  // A plain file stands where a parent directory is needed, so creating plain/sub fails whatever
  // the user's permissions are, even for root.
  WriteFile(dir_ / "plain", "x");
  MapEnvironment env(Vars{{"TARVEX_CONFIG_HOME", dir_ / "plain/sub"}});
  NewCoreConfig(env, [this](const Error& err) { errors_.push_back(err.message()); })->Trace();
  ASSERT_EQ(1u, errors_.size());
  EXPECT_NE(std::string::npos, errors_[0].find("mkdir")) << errors_[0];
}

TEST_F(RepositoryTest, OnlyBoundedRegularFilesAreRead) {
  // Whatever sits where the host file belongs, the first question comes back at once
  // with an error naming the file; nothing waits for a writer or reads without end.
  struct Case {
    // The name labels a failing case, make puts the object at the given path, and cause is the
    // exact tail of the expected message. An ASSERT inside make returns from that lambda alone,
    // not from the test.
    std::string name;
    std::function<void(const std::string&)> make;
    std::string cause;
  } cases[] = {
      {"fifo", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); },
       "not a regular file"},
      {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"directory", [](const std::string& p) { std::filesystem::create_directories(p); },
       "not a regular file"},
      {"huge",
       [](const std::string& p) {
         WriteFile(p, "{}");
         // 16 << 20 is 16777216 bytes, so this file is one byte past the largest size accepted.
         std::filesystem::resize_file(p, (size_t{16} << 20) + 1);  // sparse, nothing written
       },
       "the file is larger than 16 MiB"},
  };
  for (const auto& c : cases) {
    // A new directory per case, so the object made for one case is not in the way of the next.
    TempDir dir;
    MapEnvironment env(Vars{{"TARVEX_CONFIG_HOME", dir.path()}});
    const std::string path = ConfigFilePath(env);
    c.make(path);
    // Declared before the repository, whose callback holds a reference to it.
    std::vector<std::string> errors;
    auto repo = NewCoreConfig(env, [&](const Error& err) { errors.push_back(err.message()); });
    EXPECT_EQ("", repo->Locale());
    ASSERT_EQ(1u, errors.size()) << c.name;
    // Compares the whole message, so the path and the cause are each checked to appear once and in
    // this form.
    EXPECT_EQ("read " + path + ": " + c.cause, errors[0]) << c.name;
  }
}

// A save must follow the links to the real file, keep its mode and leave the links as links.
// Replacing config.json itself would cut the host's file off from its readers.
TEST_F(RepositoryTest, SymbolicLinkIsWrittenThrough) {
  // config.json leads through two links (one relative, one absolute) to the real file in
  // another directory, whose mode the host chose.
  const std::string real = dir_ / "store/host.json";
  WriteFile(real, R"({"IAMToken": "Bearer old", "Region": "eu-de"})");
  chmod(real.c_str(), 0644);
  std::filesystem::create_symlink(real, dir_ / "store/current.json");
  std::filesystem::create_directories(dir_ / "cfg");
  // A relative target is resolved from the directory of the link, cfg, and not from the working
  // directory.
  std::filesystem::create_symlink("../store/current.json", HostFile());
  // What saves interrupted earlier left behind, beside files of similar names that are
  // not ours and a temporary that may belong to a save going on right now.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  // A leftover has the name host.json.tmp- plus six characters. The name ending in toolong has
  // seven, and the last one belongs to another file, so neither may be removed.
  for (const char* name : {"host.json.tmp-Ab12Cd", "host.json.tmp-Zz99Yy", "host.json.tmp-fresh1",
                           "host.json.tmp-toolong", "other.json.tmp-Ab12Cd"}) {
    WriteFile(dir_ / (std::string("store/") + name), "{");
    // This one keeps its current modification time and so looks like a save in progress. The
    // others are set back an hour.
    if (std::string(name) != "host.json.tmp-fresh1") {
      std::filesystem::last_write_time(dir_ / (std::string("store/") + name), old);
    }
  }

  auto repo = open();
  repo->SetIAMToken("Bearer new");
  repo->SetRegion({"r", "us-south"});  // a full write too
  // Checked after both saves, so neither route through the links reported a problem.
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(std::filesystem::is_symlink(HostFile()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "store/current.json"));
  EXPECT_EQ(0644u, Mode(real));
  const std::string content = ReadFile(real);
  EXPECT_NE(std::string::npos, content.find("\"IAMToken\": \"Bearer new\"")) << content;
  EXPECT_NE(std::string::npos, content.find("\"Region\": \"us-south\"")) << content;

  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_ / "store")) {
    left.insert(entry.path().filename());
  }
  // Just the two old files with matching names are gone. The recent one, the one with a longer
  // suffix and the one for other.json remain.
  EXPECT_EQ((std::set<std::string>{"current.json", "host.json", "host.json.tmp-fresh1",
                                   "host.json.tmp-toolong", "other.json.tmp-Ab12Cd"}),
            left);
  // The directory of the link holds the link and nothing else, so no copy or temporary was left
  // beside it.
  EXPECT_EQ(std::vector<std::filesystem::path>{HostFile()},
            std::vector<std::filesystem::path>(std::filesystem::directory_iterator(dir_ / "cfg"),
                                               std::filesystem::directory_iterator()));
}

TEST_F(RepositoryTest, SaveThroughADanglingLinkCreatesItsTarget) {
  std::filesystem::create_directories(dir_ / "cfg");
  // The link exists but its target does not, which is treated like a first use: the defaults are
  // written to the target, with mode 0600, and the link survives.
  std::filesystem::create_symlink(dir_ / "elsewhere.json", HostFile());
  open()->Locale();
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(std::filesystem::is_symlink(HostFile()));
  EXPECT_EQ(kDefaultHostFile, ReadFile(dir_ / "elsewhere.json"));
  EXPECT_EQ(0600u, Mode(dir_ / "elsewhere.json"));
}

// A save that fails part-way must leave the previous file whole, report once and clean up after
// itself.
TEST_F(RepositoryTest, FailedSaveLeavesTheOldFile) {
  WriteFile(HostFile(), R"({"Region": "old"})");
  auto repo = open();
  // Forces the lazy load before the limit is set, so the save below is the one file operation
  // under test.
  ASSERT_EQ("old", repo->CurrentRegion().Name);
  // Let no file grow beyond a few bytes, so writing the new content fails half-way.
  struct sigaction ignore {
  }, previous{};
  // By default SIGXFSZ ends the process. When it is ignored, a write past the limit fails with
  // EFBIG and the save can report it.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Lowers the soft limit alone. A process without privileges cannot raise its hard limit again,
  // so changing that would make the restore fail.
  rlimit tiny = old;
  tiny.rlim_cur = 16;
  setrlimit(RLIMIT_FSIZE, &tiny);
  repo->SetRegion({"r", "new"});
  // Both settings apply to the whole process, so they are restored before the first ASSERT, which
  // could return early. The limit goes first, since restoring the signal while it is still in
  // force would let a write kill the process.
  setrlimit(RLIMIT_FSIZE, &old);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_EQ(1u, errors_.size());
  EXPECT_EQ(R"({"Region": "old"})", ReadFile(HostFile()));
  EXPECT_EQ("new", repo->CurrentRegion().Name);  // the record keeps the change
  // The one entry counted is the host file itself.
  EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(dir_ / "cfg"),
                              std::filesystem::directory_iterator()));  // no temporary left
}

TEST_F(RepositoryTest, FileIsReadOnlyOnce) {
  WriteFile(HostFile(), R"({"Trace": "true"})");
  auto repo = open();
  EXPECT_EQ("true", repo->Trace());
  // Changed behind the repository's back. The loaded record keeps answering, so the old value is
  // expected.
  WriteFile(HostFile(), R"({"Trace": "false"})");
  EXPECT_EQ("true", repo->Trace());
}

TEST_F(RepositoryTest, ReadWithoutErrorAndTheErrorCallbackCanBeReplaced) {
  WriteFile(HostFile(), R"({"Trace": "true"})");
  auto repo = NewCoreConfig(env_, nullptr);
  // False covers both "not read yet" and "read and failed". The end of this test shows the second
  // meaning.
  EXPECT_FALSE(repo->ReadWithoutError());  // nothing read yet
  EXPECT_EQ("true", repo->Trace());
  EXPECT_TRUE(repo->ReadWithoutError());

  // Failures from now on go to the new callback, those of the Cloud Foundry record too.
  repo->SetOnError([this](const Error& err) { errors_.push_back(err.message()); });
  // The Cloud Foundry record has not been asked for yet, so this text is still what its first
  // question finds.
  WriteFile(CfFile(), "not json");
  repo->CFConfig().APIEndpoint();
  ASSERT_EQ(1u, errors_.size());
  // The host record is already in memory, so swapping the file for a directory breaks the next
  // save and not the load.
  std::filesystem::remove(HostFile());
  std::filesystem::create_directories(HostFile());  // nowhere to save to
  repo->SetRegion({"r", "eu-de"});
  // The list was not cleared in between: one error from the Cloud Foundry read plus one from the
  // failed save.
  EXPECT_EQ(2u, errors_.size());

  // A record that could not be read was not read without error.
  std::filesystem::remove(HostFile());
  WriteFile(HostFile(), "not json");
  // Without a callback the failure is silent, and ReadWithoutError is how a caller learns of it.
  auto failed = NewCoreConfig(env_, nullptr);
  EXPECT_EQ("", failed->Locale());
  EXPECT_FALSE(failed->ReadWithoutError());
}

// Readers share the lock: while one of them makes the first load, others may ask whether
// it has run (a data race unless the answer is published safely; the thread sanitizer
// build sees it).
TEST_F(RepositoryTest, ReadWithoutErrorBesideTheFirstLoad) {
  WriteFile(HostFile(), R"({"Trace": "true"})");
  for (int round = 0; round < 5; ++round) {
    auto repo = NewCoreConfig(env_, nullptr);
    std::vector<std::thread> askers;
    for (int i = 0; i < 3; ++i) {
      askers.emplace_back([&repo] {
        while (!repo->ReadWithoutError()) std::this_thread::yield();
      });
    }
    EXPECT_EQ("true", repo->Trace());
    for (std::thread& asker : askers) asker.join();
  }
}

// The answers come from the claims inside the tokens, so changing a token changes them at once,
// without a reload.
TEST_F(RepositoryTest, SessionQuestionsDecodeTheTokens) {
  WriteFile(HostFile(),
            R"({"IAMToken": "Bearer )" +
                UnsignedJwt(R"({"iam_id":"iam-1","sub":"svc","sub_type":"ServiceId"})") + R"("})");
  auto repo = open();
  EXPECT_TRUE(repo->IsLoggedIn());
  EXPECT_TRUE(repo->IsLoggedInWithServiceID());
  EXPECT_EQ("iam-1", repo->IAMID());
  // This token has no name or e-mail claim, and the text shown is the value of sub.
  EXPECT_EQ("svc", repo->UserDisplayText());
  EXPECT_EQ("", repo->UserEmail());

  // A token that is not a JWT: logged in all the same, every claim empty.
  repo->SetIAMToken("Bearer abc.def");
  EXPECT_TRUE(repo->IsLoggedIn());
  EXPECT_FALSE(repo->IsLoggedInWithServiceID());
  EXPECT_EQ("", repo->IAMID());
  EXPECT_EQ("", repo->UserDisplayText());

  // Without a host token, the Cloud Foundry session counts, and its e-mail claim.
  repo->SetIAMToken("");
  // The Cloud Foundry record has no token yet either, so no session is left at this point.
  EXPECT_FALSE(repo->IsLoggedIn());
  // The e-mail and the user name come from different claims of one token, so each has its own
  // value here.
  repo->CFConfig().SetUAAToken("bearer " + UnsignedJwt(R"({"email":"cf@x.y","user_name":"cfu"})"));
  EXPECT_TRUE(repo->IsLoggedIn());
  EXPECT_EQ("cf@x.y", repo->UserEmail());
  EXPECT_EQ("cfu", repo->CFConfig().Username());
}

TEST_F(RepositoryTest, PluginReposAndUsageStats) {
  Time stamp;
  stamp.seconds = 1700000000;
  // The Cloud Foundry persistor comes first and the host one second. Both have the same type, so
  // swapping them would still compile. The clock is passed in to make the saved time predictable.
  auto repo = NewCoreConfigFromPersistor(std::make_unique<DiskPersistor>(CfFile()),
                                         std::make_unique<DiskPersistor>(HostFile()), nullptr,
                                         [&] { return stamp; });
  repo->SetPluginRepo({"CF-Community", "https://one"});
  repo->SetPluginRepo({"Other", "https://two"});
  // Names match without regard to case, for lookup here and for removal below: OTHER removes Other
  // and leaves one repository.
  ASSERT_TRUE(repo->PluginRepo("cf-community").has_value());
  EXPECT_EQ("https://one", repo->PluginRepo("cf-community")->URL);
  EXPECT_FALSE(repo->PluginRepo("none").has_value());
  repo->UnsetPluginRepo("OTHER");
  EXPECT_EQ(1u, repo->PluginRepos().size());

  EXPECT_FALSE(repo->UsageStatsEnabled());
  repo->SetUsageStatsEnabled(true);
  EXPECT_TRUE(repo->UsageStatsEnabled());
  EXPECT_EQ(stamp, repo->UsageStatsEnabledLastUpdate());
  // 1700000000 seconds after the epoch is 22:13:20 UTC on 14 November 2023.
  EXPECT_NE(std::string::npos,
            ReadFile(HostFile()).find("\"UsageStatsEnabledLastUpdate\": \"2023-11-14T22:13:20Z\""));

  // The flag is true but no time of last update goes with it, and statistics then count as
  // disabled.
  WriteFile(dir_ / "b/config.json", R"({"UsageStatsEnabled": true})");
  MapEnvironment other(Vars{{"TARVEX_CONFIG_HOME", dir_ / "b"}});
  EXPECT_FALSE(NewCoreConfig(other, nullptr)->UsageStatsEnabled());
}

TEST_F(RepositoryTest, CloudFoundryRecordDefaultsAndOldVersions) {
  auto repo = open();
  repo->CFConfig().SetAPIEndpoint("https://api.cf");
  std::string file = ReadFile(CfFile());
  // AccessToken stands before APIVersion, although plain byte order would put it after, so this is
  // not the sorting used for unknown keys.
  EXPECT_EQ(0u, file.find("{\n  \"AccessToken\": \"\",\n  \"APIVersion\": \"\",\n"));
  EXPECT_NE(std::string::npos, file.find("\"ConfigVersion\": 4,"));
  // A record created with no file present starts with this one repository.
  EXPECT_NE(std::string::npos, file.find(R"("PluginRepos": [
    {
      "Name": "CF-Community",
      "URL": "https://plugins.cloudfoundry.org"
    }
  ],)"));
  EXPECT_NE(std::string::npos, file.find(R"("QuotaDefinition": {
      "name": "",)"));  // "guid" left out when empty
  EXPECT_NE(std::string::npos, file.find("\"UAAOAuthClient\": \"cf\","));
  // What was written reads back: the next run finds the same record, numbers included.
  auto again = open();
  EXPECT_EQ("https://api.cf", again->CFConfig().APIEndpoint());
  // The streamed message is evaluated only if the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(errors_.empty()) << errors_.front();

  // A file of an older format reads as empty and is written back as version 4.
  TempDir other;
  MapEnvironment env(Vars{{"TARVEX_CONFIG_HOME", other.path()}});
  // The content of an old format is dropped as a whole: Target comes back empty and the unknown
  // key X is gone, unlike unknown keys in a host file.
  WriteFile(CFConfigFilePath(env), R"({"ConfigVersion": 2, "Target": "https://old", "X": 1})");
  auto old = NewCoreConfig(env, nullptr);
  EXPECT_EQ("", old->CFConfig().APIEndpoint());
  // Saves the record, which replaces the old file with the current format.
  old->CFConfig().SetAPIVersion("3.0");
  file = ReadFile(CFConfigFilePath(env));
  EXPECT_NE(std::string::npos, file.find("\"ConfigVersion\": 4,"));
  EXPECT_NE(std::string::npos, file.find("\"Target\": \"\","));
  EXPECT_EQ(std::string::npos, file.find("\"X\""));
  EXPECT_EQ(std::string::npos, file.find("CF-Community"));  // the file existed
}

// Clearing the session drops tokens, account and organization but keeps the API endpoint.
// Unsetting the API then clears the endpoint and region, along with the Cloud Foundry target.
TEST_F(RepositoryTest, ClearSessionAndUnsetAPITouchBothRecords) {
  auto repo = open();
  repo->SetAPIEndpoint("https://api");
  repo->SetRegion({"rid", "us-south"});
  repo->SetAccount({"g", "n", "o"});
  repo->SetIAMToken("Bearer t");
  repo->CFConfig().SetAPIEndpoint("https://cf");
  repo->CFConfig().SetAPIVersion("3");
  repo->CFConfig().SetUAAToken("bearer u");
  repo->CFConfig().SetOrganization({"og", "on", {}});
  // These show that the values were really set, so the false answers further down come from the
  // two clearing calls.
  EXPECT_TRUE(repo->HasTargetedCF());
  EXPECT_TRUE(repo->HasTargetedAccount());
  EXPECT_TRUE(repo->CFConfig().HasTargetedOrganization());

  repo->ClearSession();
  EXPECT_EQ("", repo->IAMToken());
  EXPECT_EQ(Account{}, repo->CurrentAccount());
  EXPECT_FALSE(repo->CFConfig().IsLoggedIn());
  EXPECT_FALSE(repo->CFConfig().HasTargetedOrganization());
  EXPECT_EQ("https://api", repo->APIEndpoint());

  repo->UnsetAPI();
  EXPECT_FALSE(repo->HasAPIEndpoint());
  EXPECT_FALSE(repo->HasTargetedRegion());
  EXPECT_FALSE(repo->HasTargetedCF());
  EXPECT_EQ("", repo->CFConfig().APIEndpoint());

  // And it is all on disk.
  auto again = NewCoreConfig(env_, nullptr);
  // A new repository has nothing in memory, so these answers come from the files.
  EXPECT_EQ("", again->APIEndpoint());
  EXPECT_EQ("", again->CFConfig().UAAToken());
}

}  // namespace
}  // namespace vaultry::host
