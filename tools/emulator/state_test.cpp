// The data file: round trips through the API, atomic replacement, refusal of bad files.
#include "emulator/state.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory of its own, with `path` naming a file that does not exist yet.
struct DataFile : ::testing::Test {
  DataFile() {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/emulator-state-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/state.json";
  }
  ~DataFile() override { fs::remove_all(dir); }

  EmulatorOptions Options() {
    EmulatorOptions o = TestEmulator::Open();
    o.data_file = path;
    return o;
  }

  std::string dir;
  std::string path;
};

TEST_F(DataFile, EverythingSurvivesARestart) {
  std::string secret_id;
  Json before;
  {
    // The inner scope ends this emulator before the file is examined and a second one opens it.
    TestEmulator e(Options());
    ASSERT_FALSE(fs::exists(path));  // nothing written before the first change
    e.Put("/api/v1/config/iam_credentials", {{"api_key", "engine"}});
    std::string group = e.Post("/api/v1/secret_groups",
                               Single(kGroupCollection, {{"name", "g"}, {"description", "d"}}))
                            .Resource()["id"];
    secret_id = e.Post("/api/v1/secrets/username_password",
                       Single(kSecretCollection, {{"name", "s"},
                                                  {"username", "u"},
                                                  {"secret_group_id", group},
                                                  {"labels", {"a"}},
                                                  {"expiration_date", "2030-01-01T00:00:00Z"}}))
                    .Resource()["id"];
    e.Put("/api/v1/secrets/username_password/" + secret_id + "/policies",
          Single(kPolicyCollection,
                 {{"type", kPolicyCollection}, {"rotation", {{"interval", 2}, {"unit", "day"}}}}));
    e.Post("/api/v1/secrets/iam_credentials",
           Single(kSecretCollection, {{"name", "i"}, {"ttl", 120}, {"service_id", "sid"}}));
    e.Post("/api/v1/secrets/arbitrary",
           Single(kSecretCollection, {{"name", "a"}, {"payload", "p"}}));
    // State is compared through API answers, so the test holds whatever the layout of the file.
    before =
        Json{{"groups", e.Get("/api/v1/secret_groups").json},
             {"secrets", e.Get("/api/v1/secrets").json},
             {"secret", e.Get("/api/v1/secrets/username_password/" + secret_id).json},
             {"policy", e.Get("/api/v1/secrets/username_password/" + secret_id + "/policies").json},
             {"config", e.Get("/api/v1/config/iam_credentials").json}};
  }
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // The file holds passwords and keys, so only its owner may read or write it.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  // The data file is alone in the directory: nothing temporary is left once the emulator has gone.
  EXPECT_EQ(1u, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));

  TestEmulator again(Options());
  Json after{
      {"groups", again.Get("/api/v1/secret_groups").json},
      {"secrets", again.Get("/api/v1/secrets").json},
      {"secret", again.Get("/api/v1/secrets/username_password/" + secret_id).json},
      {"policy", again.Get("/api/v1/secrets/username_password/" + secret_id + "/policies").json},
      {"config", again.Get("/api/v1/config/iam_credentials").json}};
  EXPECT_EQ(before, after);
  // Two empty answers would also be equal; the count proves that all three secrets were there to
  // compare.
  EXPECT_EQ(3, after["secrets"]["metadata"]["collection_total"]);
}

TEST_F(DataFile, AChangeThatCannotBeSavedIsNotMade) {
  EmulatorOptions o = Options();
  // The parent directory does not exist, so no file can be created at this path.
  o.data_file = dir + "/missing-directory/state.json";
  TestEmulator e(o);
  Reply refused = e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}}));
  EXPECT_EQ(500, refused.status);
  // rfind with position 0 can match only at the very start, which makes this a prefix test; the
  // rest of the message is left open.
  EXPECT_EQ(0u, refused.Message().rfind("The change could not be saved: ", 0)) << refused.Message();
  // The refused group must not linger in memory either.
  EXPECT_EQ(0, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
}

TEST_F(DataFile, BadFilesStopTheStart) {
  // One text is not JSON at all, one carries another format version, and one has a group whose ID
  // is a number and whose other fields are absent.
  for (const char* text : {"{not json", R"({"format_version":2})",
                           R"({"format_version":1,"secret_groups":[{"id":1}]})"}) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Create reads it. Each round overwrites the file of the last.
    std::ofstream(path) << text;
    auto created = Emulator::Create(Options(), SystemMillis, nullptr);
    ASSERT_FALSE(created.ok()) << text;
    EXPECT_EQ(0u, created.error().message().rfind("cannot load the data file: " + path + ": ", 0))
        << created.error().message();
  }
}

TEST(StateFile, SaveFailureLeavesTheOldFile) {
  char pattern[] = "/tmp/emulator-state-XXXXXX";
  std::string dir = mkdtemp(pattern);
  std::string path = dir + "/state.json";
  State state;
  // The two dates differ, so a load that mixed them up would fail the comparison below.
  state.groups.push_back({"id-1", "g", std::nullopt, 1, 2});
  // SaveStateFile gives a true value on failure, hence FALSE for the save that works and TRUE for
  // the blocked one.
  ASSERT_FALSE(SaveStateFile(path, state));
  // A directory standing where the file should go cannot be replaced by a file.
  std::string blocked = dir + "/blocked";
  fs::create_directory(blocked);
  EXPECT_TRUE(SaveStateFile(blocked, state));
  EXPECT_TRUE(fs::is_directory(blocked));
  auto loaded = LoadStateFile(path);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(StateToJSON(state), StateToJSON(*loaded));
  // Just state.json and the blocking directory: the failed save left no partial file behind.
  EXPECT_EQ(2u, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vaultry::emulator::testing
