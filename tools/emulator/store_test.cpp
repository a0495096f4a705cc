// The data file: round trips through the API, changes that cannot be saved, refusal of
// bad files.
#include "emulator/store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/temp_dir.h"
#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so each one gets its own directory and starts
// without a data file.
struct DataFile : ::testing::Test {
  // Takes the options of TestEmulator::Open and changes just the data file. Two emulators made
  // from it in one test share `path`, which is how a test restarts the emulator on the same data.
  EmulatorOptions Options() {
    EmulatorOptions o = TestEmulator::Open();
    o.data_file = path;
    return o;
  }

  // Members are initialised in the order declared, so `temp` must stay above `dir` and `path`,
  // which are computed from it.
  TempDir temp{"emulator-state"};
  const std::string dir = temp.path();
  const std::string path = temp / "state.db";
};

// The first emulator lives in an inner block so that its destructor closes the database and drops
// the flock. Without that, creating `again` on the same path would fail with the "in use" error.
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
    // Taken through the API while the first emulator still runs. The same five requests are put to
    // the second one, so a field lost in saving or loading shows up as a difference in the
    // replies.
    before =
        Json{{"groups", e.Get("/api/v1/secret_groups").json},
             {"secrets", e.Get("/api/v1/secrets").json},
             {"secret", e.Get("/api/v1/secrets/username_password/" + secret_id).json},
             {"policy", e.Get("/api/v1/secrets/username_password/" + secret_id + "/policies").json},
             {"config", e.Get("/api/v1/config/iam_credentials").json}};
  }
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // The mask strips the file type bits from st_mode. The mode comes from the open call in
  // StateDatabase::Open, made before SQLite touches the file.
  EXPECT_EQ(0600u, info.st_mode & 0777);
  // The one entry is the data file itself: closing the last connection removed -wal and -shm. This
  // has to be counted before `again` opens the database, as WAL mode brings those files back.
  EXPECT_EQ(1u, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));

  TestEmulator again(Options());
  Json after{
      {"groups", again.Get("/api/v1/secret_groups").json},
      {"secrets", again.Get("/api/v1/secrets").json},
      {"secret", again.Get("/api/v1/secrets/username_password/" + secret_id).json},
      {"policy", again.Get("/api/v1/secrets/username_password/" + secret_id + "/policies").json},
      {"config", again.Get("/api/v1/config/iam_credentials").json}};
  EXPECT_EQ(before, after);
  // Equal replies alone could both be empty or both be errors. The count of 3 (secrets s, i and a)
  // shows that there was something to compare.
  EXPECT_EQ(3, after["secrets"]["metadata"]["collection_total"]);
}

// Save starts with BEGIN IMMEDIATE, which needs the write lock. While `other` holds it, SQLite
// retries for kBusyMillis and then gives up, so the two refused changes make this test take about
// two seconds.
TEST_F(DataFile, AChangeThatCannotBeSavedIsNotMade) {
  TestEmulator e(Options());
  const std::string kept =
      e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "kept"}}))
          .Resource()["id"];
  // Another program holding the write lock, such as a sqlite3 shell in a transaction.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
  // In WAL mode an exclusive transaction blocks other writers but not readers. The transaction
  // stays open across both refused requests.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
  Reply refused = e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}}));
  EXPECT_EQ(500, refused.status);
  EXPECT_EQ("The change could not be saved: database is locked", refused.Message());
  EXPECT_EQ(500, e.Delete("/api/v1/secret_groups/" + kept).status);
  // Still 1: the refused POST added no group to the state being served, and the refused DELETE did
  // not take "kept" out of it.
  EXPECT_EQ(1, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(201, e.Post("/api/v1/secret_groups", Single(kGroupCollection, {{"name", "g"}})).status);
  // "kept" plus the new "g". The same emulator saves again once the lock is free, with no restart.
  EXPECT_EQ(2, e.Get("/api/v1/secret_groups").json["metadata"]["collection_total"]);
}

// The emulator is destroyed before the file is read, so this also checks that the main file holds
// the rows without a write-ahead log beside it.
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
    // SQLite owns the column text and may free it at the next step, so it is copied into a string
    // at once.
    seen.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0))) + "=" +
                   reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)));
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  EXPECT_EQ(std::vector<std::string>({"first=p1", "second=p2"}), seen);
}

// The document column as another program reads it, in rowid order.
std::vector<std::string> StoredDocuments(const std::string& path) {
  sqlite3* db = nullptr;
  std::vector<std::string> documents;
  // An empty list is enough to report failure, since the callers compare the result with documents
  // they expect.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return documents;
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db, "SELECT document FROM secrets ORDER BY rowid", -1, &rows, nullptr);
  // If the prepare failed, `rows` is null and sqlite3_step returns an error code rather than
  // SQLITE_ROW, so the loop is skipped and the list stays empty.
  while (sqlite3_step(rows) == SQLITE_ROW) {
    documents.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return documents;
}

// Every field of a secret, as the data file has always stored it.
constexpr char kFullDocument[] =
    R"({"access_groups":["ag"],"api_key":"k","created_by":"me","creation_date":1000,)"
    R"("description":"d","expiration_date":3000,"id":"s1","labels":["a","b"],)"
    R"("last_update_date":2000,"name":"n","next_rotation_date":4000,"password":"p",)"
    R"("payload":"x","policy":{"created_by":"me","creation_date":1000,"id":"p1",)"
    R"("interval":2,"last_update_date":1100,"unit":"day","updated_by":"you"},)"
    R"("reuse_api_key":true,"secret_group_id":"g1","secret_type":"username_password",)"
    R"("service_id":"sid","ttl":"1h","username":"u","versions":[{"auto_rotated":false,)"
    R"("created_by":"me","creation_date":1000,"id":"v1"},{"auto_rotated":true,)"
    R"("created_by":"rot","creation_date":1500,"id":"v2"}]})";

// Compares the stored text exactly, not just its meaning. The keys come out sorted by name,
// although Fields visits "id" first, so reordering Fields changes nothing here, while adding,
// renaming or dropping a field does.
TEST_F(DataFile, SecretDocumentsKeepTheirForm) {
  emulator::Secret s;
  s.id = "s1";
  s.type = SecretType::kUsernamePassword;
  s.name = "n";
  s.description = "d";
  s.secret_group_id = "g1";
  s.labels = {"a", "b"};
  s.creation_date = 1000;
  s.created_by = "me";
  s.last_update_date = 2000;
  s.versions = {{"v1", 1000, "me", false}, {"v2", 1500, "rot", true}};
  s.expiration_date = 3000;
  s.payload = "x";
  s.username = "u";
  s.password = "p";
  s.next_rotation_date = 4000;
  // Positional, in the order id, interval, unit, creation_date, created_by, last_update_date,
  // updated_by. Swapping two of the strings would still compile; the comparison with kFullDocument
  // is what catches it.
  s.policy = RotationPolicy{"p1", 2, "day", 1000, "me", 1100, "you"};
  // ttl is a Json value and is stored as given, here a string; the restart test sends the number
  // 120.
  s.ttl = "1h";
  s.access_groups = {"ag"};
  s.service_id = "sid";
  s.reuse_api_key = true;
  s.api_key = "k";
  emulator::Secret bare;  // the optional fields absent
  bare.id = "s2";
  bare.type = SecretType::kIamCredentials;
  bare.name = "b";
  State state;
  AddSecret(state, s);
  AddSecret(state, bare);
  // Absent optionals and the unset ttl are written as null, not left out, while plain fields
  // appear with their default values. The group is "default" though the test never sets it.
  const std::string kBareDocument =
      R"({"access_groups":[],"api_key":"","created_by":"","creation_date":0,)"
      R"("description":null,"expiration_date":null,"id":"s2","labels":[],)"
      R"("last_update_date":0,"name":"b","next_rotation_date":null,"password":"",)"
      R"("payload":"","policy":null,"reuse_api_key":false,"secret_group_id":"default",)"
      R"("secret_type":"iam_credentials","service_id":"","ttl":null,"username":"",)"
      R"("versions":[]})";
  const std::vector<std::string> expected = {kFullDocument, kBareDocument};
  StateChange everything;
  // With this flag WriteChange empties both tables and collects the IDs from the State itself, so
  // the two ID sets can stay empty.
  everything.everything = true;
  {
    auto db = StateDatabase::Open(path);
    ASSERT_TRUE(db.ok()) << db.error().message();
    ASSERT_TRUE((*db)->Save(state, everything).ok());
  }
  ASSERT_EQ(expected, StoredDocuments(path));

  // What is read back is written again as it was: no field is lost on the way.
  auto db = StateDatabase::Open(path);
  ASSERT_TRUE(db.ok()) << db.error().message();
  Result<State> loaded = (*db)->Load();
  ASSERT_TRUE(loaded.ok()) << loaded.error().message();
  ASSERT_EQ(2u, loaded->secrets.size());
  EXPECT_EQ("you", loaded->secrets[0].policy->updated_by);
  EXPECT_EQ(Json("1h"), loaded->secrets[0].ttl);
  EXPECT_FALSE(loaded->secrets[1].description.has_value());
  ASSERT_TRUE((*db)->Save(*loaded, everything).ok());
  // Read while `db` is still open: the second connection sees the committed rows, and the flock
  // does not keep it out.
  EXPECT_EQ(expected, StoredDocuments(path));
}

TEST_F(DataFile, MalformedSecretDocumentsFailTheLoad) {
  // Inserts text just before the first key, so `members` must end with a comma to keep the
  // document valid JSON.
  auto with_members = [](const std::string& members) {
    std::string document = kFullDocument;
    document.replace(document.find(R"("access_groups")"), 0, members);
    return document;
  };
  // Erases from the member's name through the first comma that is followed by a quote. For "ttl"
  // that removes `"ttl":"1h",` and leaves `"username"` next. It does not suit the last member, or
  // a list of strings: "labels" would be cut after "a".
  auto without = [](const std::string& member) {
    std::string document = kFullDocument;
    const size_t at = document.find(member);
    document.erase(at, document.find(",\"", at) + 1 - at);
    return document;
  };
  const std::string kMalformed = "a malformed secret document: ";
  struct Case {
    std::string document;
    std::string message;  // empty: it loads
  } cases[] = {
      {std::regex_replace(kFullDocument, std::regex("username_password"), "other"),
       kMalformed + "unknown secret type"},
      {without(R"("name")"), kMalformed + "[json.exception.out_of_range.403] key 'name' not found"},
      {std::regex_replace(kFullDocument, std::regex(R"("interval":2)"), R"("interval":"2")"),
       kMalformed + "[json.exception.type_error.302] type must be number, but is string"},
      {"[1]", kMalformed + "[json.exception.type_error.304] cannot use at() with array"},
      {"{", "a secret's document: "},
      // Documents of earlier versions had no ttl; members of later ones are ignored.
      {without(R"("ttl")"), ""},
      {with_members(R"("later":1,)"), ""},
  };
  for (const auto& c : cases) {
    // Each case needs an empty secrets table, as they all insert the ID s1. The previous `db` is
    // already destroyed here, and on the first pass there is no file, which fs::remove accepts.
    fs::remove(path);
    auto db = StateDatabase::Open(path);
    ASSERT_TRUE(db.ok()) << db.error().message();
    // The row goes in through a second connection because Save can only write documents that
    // FieldToJSON produced. StateDatabase::Open must come first, as it creates the table.
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &other));
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(other,
                       "INSERT INTO secrets (id, secret_type, name, secret_group_id, document) "
                       "VALUES ('s1', 'username_password', 'n', 'g1', ?1)",
                       -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, c.document.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(SQLITE_DONE, sqlite3_step(insert));
    sqlite3_finalize(insert);
    sqlite3_close(other);
    Result<State> loaded = (*db)->Load();
    if (c.message.empty()) {
      ASSERT_TRUE(loaded.ok()) << c.document << ": " << loaded.error().message();
      EXPECT_EQ("n", loaded->secrets.at(0).name);
      // Of the two cases that load, the one without "ttl" must give null and the one with the
      // extra member must keep "1h".
      EXPECT_EQ(without(R"("ttl")") == c.document ? Json(nullptr) : Json("1h"),
                loaded->secrets.at(0).ttl);
    } else {
      ASSERT_FALSE(loaded.ok()) << c.document;
      // Compares just the start of the message, so the case "{" does not depend on the parser's
      // own wording.
      EXPECT_EQ(c.message, loaded.error().message().substr(0, c.message.size())) << c.document;
    }
  }
}

TEST_F(DataFile, BadFilesStopTheStart) {
  const std::string old_format =
      ": a JSON data file of an earlier vaultry-emulator, which this one no longer reads; it held "
      "test data only, so move it away or delete it to start afresh";
  // The messages are written with `path` in front as a placeholder, which the loop swaps for the
  // case's own file name.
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
    // With `path` ending in /state.db and the case "garbage", the leading path becomes one ending
    // in /garbage and the rest, ": file is not a database", stays.
    c.message.replace(0, path.size(), file);
    // The temporary stream is destroyed at the end of the statement, so the content is on file
    // before Create opens it. With no content nothing is made, and O_CREAT does not create the
    // missing directory.
    if (!c.content.empty()) std::ofstream(file) << c.content;
    EmulatorOptions o = Options();
    o.data_file = file;
    auto created = Emulator::Create(o, SystemMillis, nullptr);
    ASSERT_FALSE(created.ok()) << c.name;
    EXPECT_EQ("cannot load the data file: " + c.message, created.error().message());
  }
  // A database of another program.
  const std::string other = dir + "/other.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(other.c_str(), &db));
  // The table matters: user_version is 0 here as in a new file, and a database with no tables
  // would be given the emulator's schema. With one table the layout check runs instead, and 0 is
  // not kLayoutVersion.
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
