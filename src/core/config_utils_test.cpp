#include "core/config_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/temp_dir.h"

namespace vaultry::core {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOwn = static_cast<uid_t>(-1);
// A user no test machine has.
constexpr uid_t kOtherUser = 54321;

// A scratch directory with a working directory and a home directory inside.
class ConfigDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "work");
    fs::create_directories(root_ / "home");
    sources_.working_directory = (root_ / "work").string();
    sources_.home_directory = (root_ / "home").string();
  }

  // Owner-only whatever the umask, so that the file is trusted.
  std::string Write(const fs::path& path, const std::string& text, mode_t mode = 0600) {
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(0, chmod(path.c_str(), mode)) << path;
    return path.string();
  }

  TempDir scratch_{"vaultry-config"};
  const fs::path root_ = scratch_.path();
  ConfigSources sources_;
};

TEST(ParsePropertyStrings, LineRules) {
  // The lines cover, in order: a comment after leading blanks, an empty line, a value containing
  // "=", a line without "=", the bare prefix, a name in the wrong case, another service, blanks
  // around "=", and a repeated name ending in a carriage return.
  auto props = parsePropertyStrings(
      "my-service", {"  # MY_SERVICE_URL=commented", "", "MY_SERVICE_APIKEY=  k=e=y  ",
                     "MY_SERVICE_URL", "MY_SERVICE_=bare prefix", "my_service_URL=wrong case",
                     "OTHER_URL=x", "  MY_SERVICE_AUTH_TYPE = iam", "MY_SERVICE_APIKEY=later\r"});
  ASSERT_TRUE(props.has_value());
  // "k=e=y" was replaced by the later line, whose "\r" is trimmed. The key "AUTH_TYPE " keeps its
  // trailing space because only values and whole lines are trimmed.
  EXPECT_EQ((ServiceProperties{{"APIKEY", "later"}, {"AUTH_TYPE ", "iam"}}), *props);

  EXPECT_FALSE(parsePropertyStrings("vaultry", {}).has_value());
  EXPECT_FALSE(parsePropertyStrings("vaultry", {"OTHER_APIKEY=x"}).has_value());
}

TEST_F(ConfigDirs, FileSearchOrder) {
  // The files are added from lowest to highest precedence, so each new one must displace the
  // previous answer while the others still exist.
  EXPECT_EQ("", FindCredentialsFile(sources_));
  const std::string home = Write(root_ / "home" / kCredentialsFileName, "VAULTRY_URL=home\n");
  EXPECT_EQ(home, FindCredentialsFile(sources_));
  const std::string local = Write(root_ / "work" / kCredentialsFileName, "VAULTRY_URL=work\n");
  EXPECT_EQ(local, FindCredentialsFile(sources_));
  const std::string named = Write(root_ / "named.env", "VAULTRY_URL=named\n");
  sources_.environment = {std::string(kCredentialsFileEnvVar) + "=" + named};
  EXPECT_EQ(named, FindCredentialsFile(sources_));
  // A named file that does not exist is passed over.
  sources_.environment = {std::string(kCredentialsFileEnvVar) + "=" + (root_ / "nope").string()};
  EXPECT_EQ(local, FindCredentialsFile(sources_));
}

// As OpenSSH does with its configuration files: a file that another local user could
// have written is passed over, and reported, whichever of the three places it is in.
TEST_F(ConfigDirs, UntrustedFilesArePassedOver) {
  std::vector<std::pair<std::string, UntrustedFileReason>> reported;
  sources_.on_untrusted_file = [&](const std::string& path, UntrustedFileReason reason) {
    reported.emplace_back(path, reason);
  };
  const std::string home = Write(root_ / "home" / kCredentialsFileName, "VAULTRY_URL=home\n");
  const std::string local = (root_ / "work" / kCredentialsFileName).string();
  const std::string named = (root_ / "named.env").string();
  const struct {
    std::string path;
    mode_t mode;
    uid_t owner;  // kOwn for this process's user
    std::optional<UntrustedFileReason> reason;
  } cases[] = {
      {local, 0600, kOwn, std::nullopt},
      {local, 0400, kOwn, std::nullopt},
      {local, 0644, kOwn, std::nullopt},
      {local, 0620, kOwn, UntrustedFileReason::kWritableByOthers},
      {local, 0602, kOwn, UntrustedFileReason::kWritableByOthers},
      {named, 0666, kOwn, UntrustedFileReason::kWritableByOthers},
      {local, 0600, kOtherUser, UntrustedFileReason::kForeignOwner},
      {named, 0600, kOtherUser, UntrustedFileReason::kForeignOwner},
      {local, 0600, 0, std::nullopt},  // root's files are trusted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode) + " owner " + std::to_string(c.owner));
    fs::remove(local);
    fs::remove(named);
    sources_.environment = {std::string(kCredentialsFileEnvVar) + "=" + named};
    Write(c.path, "VAULTRY_URL=planted\n", c.mode);
    if (c.owner != kOwn && chown(c.path.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
      continue;  // only root can give a file away
    }
    reported.clear();
    PropertiesOrigin origin;
    auto props = getServiceProperties("vaultry", sources_, &origin);
    ASSERT_TRUE(props.ok());
    if (c.reason) {
      EXPECT_EQ(home, FindCredentialsFile(sources_));
      EXPECT_EQ((ServiceProperties{{"URL", "home"}}), **props);
      EXPECT_EQ(home, origin.file);
      ASSERT_EQ(2u, reported.size());  // by each lookup
      EXPECT_EQ(c.path, reported[0].first);
      EXPECT_EQ(*c.reason, reported[0].second);
    } else {
      EXPECT_EQ(c.path, FindCredentialsFile(sources_));
      EXPECT_EQ((ServiceProperties{{"URL", "planted"}}), **props);
      EXPECT_TRUE(reported.empty());
    }
  }
  // The device /dev/zero is writable by everyone.
  fs::remove(local);
  sources_.environment = {std::string(kCredentialsFileEnvVar) + "=/dev/zero"};
  reported.clear();
  EXPECT_EQ(home, FindCredentialsFile(sources_));
  EXPECT_EQ(1u, reported.size());
}

TEST_F(ConfigDirs, OriginTellsTheWorkingDirectorysFileApart) {
  const struct {
    const char* name;
    bool local, home, named_local, work_is_home;
    std::string file;  // relative to the root; "" for none
    bool working_directory;
  } cases[] = {
      {"the working directory's", true, true, false, false, "work/", true},
      {"the home directory's", false, true, false, false, "home/", false},
      {"the working directory's, named", true, false, true, false, "work/", false},
      {"working in the home directory", false, true, false, true, "home/", false},
      {"none: the environment", false, false, false, false, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "work" / kCredentialsFileName);
    fs::remove(root_ / "home" / kCredentialsFileName);
    if (c.local) Write(root_ / "work" / kCredentialsFileName, "VAULTRY_URL=u\n");
    if (c.home) Write(root_ / "home" / kCredentialsFileName, "VAULTRY_URL=u\n");
    sources_.environment = {"VAULTRY_URL=u"};
    if (c.named_local) {
      sources_.environment.push_back(std::string(kCredentialsFileEnvVar) + "=" +
                                     (root_ / "work" / kCredentialsFileName).string());
    }
    sources_.working_directory = (root_ / (c.work_is_home ? "home" : "work")).string();
    PropertiesOrigin origin{"stale", true};
    auto props = getServiceProperties("vaultry", sources_, &origin);
    ASSERT_TRUE(props.ok() && props->has_value());
    EXPECT_EQ(c.file.empty() ? "" : (root_ / c.file / kCredentialsFileName).string(), origin.file);
    EXPECT_EQ(c.working_directory, origin.working_directory);
  }
}

TEST_F(ConfigDirs, SourcePrecedence) {
  // A file with only other services' lines gives way to the environment.
  Write(root_ / "work" / kCredentialsFileName, "# comment\nOTHER_APIKEY=x\n");
  sources_.environment = {"VAULTRY_APIKEY=env-key", "PATH=/bin"};
  auto props = getServiceProperties("vaultry", sources_);
  ASSERT_TRUE(props.ok());
  // No AUTH_TYPE appears here: only the VCAP lookup adds one.
  EXPECT_EQ((ServiceProperties{{"APIKEY", "env-key"}}), **props);

  // A file that has something wins, and the environment is not merged in.
  Write(root_ / "work" / kCredentialsFileName, "VAULTRY_APIKEY=file-key\n");
  sources_.environment = {"VAULTRY_URL=https://env", "VCAP_SERVICES={}"};
  props = getServiceProperties("vaultry", sources_);
  // The URL from the environment must be absent, which shows that the sources are not merged.
  EXPECT_EQ((ServiceProperties{{"APIKEY", "file-key"}}), **props);

  // Nothing anywhere: no map, no error.
  fs::remove(root_ / "work" / kCredentialsFileName);
  sources_.environment = {"PATH=/bin"};
  props = getServiceProperties("vaultry", sources_);
  ASSERT_TRUE(props.ok());
  EXPECT_FALSE(props->has_value());

  EXPECT_EQ("serviceName was not specified", getServiceProperties("", sources_).error().message());
}

TEST_F(ConfigDirs, VcapIsTheLastSource) {
  sources_.environment = {
      R"(VCAP_SERVICES={"kind":[{"name":"vaultry","credentials":{"apikey":"k","url":"u"}}]})"};
  auto props = getServiceProperties("vaultry", sources_);
  // Neither file nor prefixed variable exists, so the search reaches the document, and AUTH_TYPE
  // is derived from the API key.
  EXPECT_EQ((ServiceProperties{{"APIKEY", "k"}, {"AUTH_TYPE", "iam"}, {"URL", "u"}}), **props);
}

TEST_F(ConfigDirs, LongLineEndsReading) {
  // The middle line has 70000 characters against a limit of 65536. Reading stops there, so the API
  // key after it is lost and one line remains.
  const std::string path = Write(
      root_ / "long.env", "VAULTRY_URL=u\n" + std::string(70000, 'x') + "\nVAULTRY_APIKEY=k\n");
  EXPECT_EQ(1u, ReadCredentialsLines(path).size());
  EXPECT_TRUE(ReadCredentialsLines((root_ / "missing").string()).empty());
  EXPECT_TRUE(ReadCredentialsLines((root_ / "work").string()).empty());  // a directory
}

TEST_F(ConfigDirs, OnlyBoundedRegularFilesAreRead) {
  const fs::path fifo = root_ / "fifo.env";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const fs::path huge = root_ / "huge.env";
  Write(huge, "VAULTRY_APIKEY=k\n");
  fs::resize_file(huge, kMaxConfigFileSize + 1);  // sparse: nothing is written
  // None of them has lines, so the environment is the source; nothing waits for a
  // writer or reads without end.
  for (const std::string& path : {fifo.string(), huge.string()}) {
    sources_.environment = {"ZELVOR_CREDENTIALS_FILE=" + path, "VAULTRY_URL=from-env"};
    EXPECT_EQ(path, FindCredentialsFile(sources_));
    auto props = getServiceProperties("vaultry", sources_);
    ASSERT_TRUE(props.ok()) << path;
    EXPECT_EQ((ServiceProperties{{"URL", "from-env"}}), **props) << path;
  }
}

TEST(ConfigSources, FromProcessReadsTheEnvironment) {
  // The value contains "=" to check that only the first one separates name from value.
  setenv("CONFIG_UTILS_TEST_VAR", "a=b", 1);
  ConfigSources sources = ConfigSources::FromProcess();
  EXPECT_EQ("a=b", sources.Getenv("CONFIG_UTILS_TEST_VAR"));
  // A name that is merely the start of an existing variable's name must not match.
  EXPECT_EQ("", sources.Getenv("CONFIG_UTILS_TEST"));
  EXPECT_FALSE(sources.home_directory.empty());
}

TEST(Vcap, Lookup) {
  // A document and the map expected for the service "vaultry"; std::nullopt means that no map may
  // come back.
  struct Case {
    const char* doc;
    std::optional<ServiceProperties> want;
  } cases[] = {
      // A named instance beats a kind keyed by the service name.
      {R"({"vaultry":[{"name":"other","credentials":{"apikey":"by-kind"}}],)"
       R"("kv":[{"name":"vaultry","credentials":{"apikey":"by-name"}}]})",
       ServiceProperties{{"APIKEY", "by-name"}, {"AUTH_TYPE", "iam"}}},
      {R"({"vaultry":[{"name":"x","credentials":{"username":"u","password":"p","url":""}}]})",
       ServiceProperties{{"AUTH_TYPE", "basic"}, {"PASSWORD", "p"}, {"USERNAME", "u"}}},
      {R"({"k":[{"name":"vaultry","credentials":{"url":"https://u"}}]})",
       ServiceProperties{{"AUTH_TYPE", "iam"}, {"URL", "https://u"}}},
      {R"({"k":[{"name":"vaultry"}],"vaultry":[{"credentials":{"apikey":"k"}}]})", std::nullopt},
      {R"({"k":[{"name":"vaultry","credentials":{"url":""}}]})", std::nullopt},
      {R"({"k":[{"name":"vaultry","credentials":{"apikey":5}}]})", std::nullopt},
      {R"({"k":{"name":"vaultry"}})", std::nullopt},
      {R"([1,2])", std::nullopt},
      {R"({"k":[{"name":"vaultry","credentials":{"apikey":"k"}})", std::nullopt},
      {"", std::nullopt},
      // A null kind or instance anywhere is empty and leaves the rest of the document.
      {R"({"a":null,"k":[null,{"name":"vaultry","credentials":{"apikey":"k"}}]})",
       ServiceProperties{{"APIKEY", "k"}, {"AUTH_TYPE", "iam"}}},
      {R"({"k":[{"name":"vaultry","credentials":{"apikey":"k"}}],"z":[null]})",
       ServiceProperties{{"APIKEY", "k"}, {"AUTH_TYPE", "iam"}}},
      {R"({"vaultry":null,"k":[{"name":"vaultry","credentials":{"url":"u"}}]})",
       ServiceProperties{{"AUTH_TYPE", "iam"}, {"URL", "u"}}},
      {R"({"vaultry":[null,{"credentials":{"apikey":"k"}}]})", std::nullopt},
  };
  // Streaming the document into the failure message identifies the table row.
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, GetServicePropertiesFromVCAP("vaultry", c.doc)) << c.doc;
  }
  // Nesting far beyond the depth limit of 64 must come back as an ordinary absence of a map,
  // without exhausting the stack.
  std::string deep(100000, '[');
  EXPECT_FALSE(GetServicePropertiesFromVCAP("vaultry", deep).has_value());
}

}  // namespace
}  // namespace vaultry::core
