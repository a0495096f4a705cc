// The data file: round trips through the API, changes that cannot be saved, refusal of
// bad files.
#include "emulator/store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

namespace fs = std::filesystem;

// Gives each test a fresh directory; `path` names a database in it that does not exist until
// something opens it. Emulators local to a test body are destroyed before the fixture, so they
// have stopped by the time the directory is removed.
struct DataFile : ::testing::Test {
  DataFile() {
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/emulator-state-XXXXXX";
    dir = mkdtemp(pattern);
    path = dir + "/state.db";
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

// The inner block is the first run: leaving it destroys the emulator, which stops the server and
// joins its thread before the second one opens the same file. The runs are compared by their API
// answers, so the test does not depend on the table layout.
TEST_F(DataFile, EverythingSurvivesARestart) {
  std::string secret_id;
  Json before;
  {
    TestEmulator e(Options());
    ASSERT_TRUE(fs::exists(path));  // created at the start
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
    before =
        Json{{"groups", e.Get("/api/v1/secret_groups").json},
             {"secrets", e.Get("/api/v1/secrets").json},
             {"secret", e.Get("/api/v1/secrets/username_password/" + secret_id).json},
             {"policy", e.Get("/api/v1/secrets/username_password/" + secret_id + "/policies").json},
             {"config", e.Get("/api/v1/config/iam_credentials").json}};
  }
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for anyone else.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  // SQLite removes its -wal and -shm files when the last connection closes cleanly, so a single
  // entry shows that the first run closed the database.
  EXPECT_EQ(1u, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));

  TestEmulator again(Options());
  Json after{
      {"groups", again.Get("/api/v1/secret_groups").json},
      {"secrets", again.Get("/api/v1/secrets").json},
      {"secret", again.Get("/api/v1/secrets/username_password/" + secret_id).json},
      {"policy", again.Get("/api/v1/secrets/username_password/" + secret_id + "/policies").json},
      {"config", again.Get("/api/v1/config/iam_credentials").json}};
  EXPECT_EQ(before, after);
  // One secret of each of the three types; this keeps the comparison above from passing on two
  // empty listings.
  EXPECT_EQ(3, after["secrets"]["metadata"]["collection_total"]);
}

TEST_F(DataFile, AChangeThatCannotBeSavedIsNotMade) {
  TestEmulator e(Options());
  const std::string kept =
      e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "kept"}}))
          .Resource()["id"];
  // Another program holding the write lock, such as a sqlite3 shell in a transaction.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
  // In WAL mode this takes the write lock at once, where a plain BEGIN would wait for the first
  // write, and it still lets other connections read.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
  Reply refused = e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}}));
  EXPECT_EQ(500, refused.status);
  EXPECT_EQ("The change could not be saved: database is locked", refused.Message());
  EXPECT_EQ(500, e.Delete("/api/v1/secret_groups/" + kept).status);
  EXPECT_EQ(1, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Repeats the refused request once the lock is gone. The total of 2 below is `kept`, whose
  // deletion was refused, plus this group.
  EXPECT_EQ(201, e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}})).status);
  EXPECT_EQ(2, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
}

TEST_F(DataFile, TheDatabaseCanBeReadWithSQL) {
  {
    TestEmulator e(Options());
    e.Post("/api/v1/secrets/arbitrary",
           Single(kSecretCollection, {{"name", "first"}, {"payload", "p1"}}));
    e.Post("/api/v1/secrets/arbitrary",
           Single(kSecretCollection, {{"name", "second"}, {"payload", "p2"}}));
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  sqlite3_stmt* rows = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db,
                                          "SELECT name, json_extract(document, '$.payload') "
                                          "FROM secrets ORDER BY rowid",
                                          -1, &rows, nullptr));
  std::vector<std::string> seen;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    // The column pointers are valid only until the next step on the statement, so the text is
    // copied at once.
    seen.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))) + "=" +
                   reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)));
  }
  // sqlite3_close returns SQLITE_BUSY and leaves the connection open while a statement is
  // unfinalized, so this comes first.
  sqlite3_finalize(rows);
  sqlite3_close(db);
  EXPECT_EQ(std::vector<std::string>({"first=p1", "second=p2"}), seen);
}

TEST_F(DataFile, BadFilesStopTheStart) {
  const std::string old_format =
      ": a JSON data file of an earlier vaultry-emulator, which this one no longer reads; it held "
      "test data only, so move it away or delete it to start afresh";
  // The messages begin with `path` as a placeholder, which the loop replaces. The text in
  // broken.json starts with blank space and does not parse, yet expects the JSON message, so
  // recognizing an old file must not depend on valid JSON.
  struct Case {
    std::string name;
    std::string content;  // empty: a directory that does not exist
    std::string message;
  } cases[] = {
      {"state.json", R"({"format_version":1,"secret_groups":[]})", path + old_format},
      {"broken.json", "\n  {not json", path + old_format},
      {"garbage", "this is not a database, nor JSON\n", path + ": file is not a database"},
      {"missing/state.db", "", path + ": No such file or directory"},
  };
  for (auto& c : cases) {
    const std::string file = dir + "/" + c.name;
    // Swaps the leading `path` for the file of this case: "<dir>/state.db: file is not a database"
    // becomes "<dir>/garbage: file is not a database".
    c.message.replace(0, path.size(), file);
    if (!c.content.empty()) std::ofstream(file) << c.content;
    EmulatorOptions o = Options();
    o.data_file = file;
    // Called directly, since the constructor of TestEmulator would report the expected error as a
    // test failure.
    auto created = Emulator::Create(o, SystemMillis, nullptr);
    ASSERT_FALSE(created.ok()) << c.name;
    EXPECT_EQ("cannot load the data file: " + c.message, created.error().message());
  }
  // A database of another program.
  const std::string other = dir + "/other.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(other.c_str(), &db));
  // Creating a table makes SQLite write a real database file; after opening alone there would be
  // no foreign layout to refuse.
  sqlite3_exec(db, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EmulatorOptions o = Options();
  o.data_file = other;
  auto created = Emulator::Create(o, SystemMillis, nullptr);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ("cannot load the data file: " + other +
                ": an SQLite database, but not one of vaultry-emulator's",
            created.error().message());
}

}  // namespace
}  // namespace vaultry::emulator::testing
