#include "emulator/store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vaultry::emulator {
namespace {

constexpr int kLayoutVersion = 1;
constexpr char kInUse[] = "in use by another vaultry-emulator";
// How long a change waits for another program (a sqlite3 shell, say) to release a lock.
constexpr int kBusyMillis = 1000;

// Load reads only `document` from secrets. The other columns repeat values out of it, so editing
// them by hand does not change what is loaded.
constexpr char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS secret_groups (
  id TEXT NOT NULL UNIQUE, name TEXT NOT NULL, description TEXT,
  creation_date INTEGER NOT NULL, last_update_date INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS secrets (
  id TEXT NOT NULL UNIQUE, secret_type TEXT NOT NULL, name TEXT NOT NULL,
  secret_group_id TEXT NOT NULL, document TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS engine_config (
  secret_type TEXT PRIMARY KEY, api_key TEXT NOT NULL);
)";

// `Record` or `const Record`.
template <typename R, typename Record>
concept RecordOf = std::is_same_v<std::remove_const_t<R>, Record>;

// The fields of each record in a secret's document, named as its members; writing and
// reading both walk these lists, in this order.
template <RecordOf<SecretVersion> R, typename Visit>
void Fields(R& v, Visit&& visit) {
  visit("id", v.id);
  visit("creation_date", v.creation_date);
  visit("created_by", v.created_by);
  visit("auto_rotated", v.auto_rotated);
}

template <RecordOf<RotationPolicy> R, typename Visit>
void Fields(R& p, Visit&& visit) {
  visit("id", p.id);
  visit("interval", p.interval);
  visit("unit", p.unit);
  visit("creation_date", p.creation_date);
  visit("created_by", p.created_by);
  visit("last_update_date", p.last_update_date);
  visit("updated_by", p.updated_by);
}

template <RecordOf<Secret> R, typename Visit>
void Fields(R& s, Visit&& visit) {
  visit("id", s.id);
  visit("secret_type", s.type);
  visit("name", s.name);
  visit("description", s.description);
  visit("secret_group_id", s.secret_group_id);
  visit("labels", s.labels);
  visit("creation_date", s.creation_date);
  visit("created_by", s.created_by);
  visit("last_update_date", s.last_update_date);
  visit("versions", s.versions);
  visit("expiration_date", s.expiration_date);
  visit("payload", s.payload);
  visit("username", s.username);
  visit("password", s.password);
  visit("next_rotation_date", s.next_rotation_date);
  visit("policy", s.policy);
  visit("ttl", s.ttl);
  visit("access_groups", s.access_groups);
  visit("service_id", s.service_id);
  visit("reuse_api_key", s.reuse_api_key);
  visit("api_key", s.api_key);
}

template <typename T>
constexpr bool kIsOptional = false;
template <typename T>
constexpr bool kIsOptional<std::optional<T>> = true;

template <typename T>
constexpr bool kIsRecord = std::is_same_v<T, SecretVersion> || std::is_same_v<T, RotationPolicy> ||
                           std::is_same_v<T, Secret>;

// A field's JSON form: a secret type by its name, an absent optional as null, a record as
// an object of its fields, anything else as the JSON library writes it.
template <typename T>
Json FieldToJSON(const T& value) {
  if constexpr (std::is_same_v<T, SecretType>) {
    return SecretTypeName(value);
  } else if constexpr (kIsOptional<T>) {
    return value ? FieldToJSON(*value) : Json(nullptr);
  } else if constexpr (kIsRecord<T>) {
    Json j = Json::object();
    Fields(value, [&j](const char* key, const auto& field) { j[key] = FieldToJSON(field); });
    return j;
  } else if constexpr (std::is_same_v<T, std::vector<SecretVersion>>) {
    Json list = Json::array();
    for (const auto& item : value) list.push_back(FieldToJSON(item));
    return list;
  } else {
    return Json(value);
  }
}

// Reads a field from its JSON form, the counterpart of FieldToJSON. The JSON library's
// own checks (a missing member, a value of another kind) throw its exceptions, which
// SecretFromJSON turns into the failure.
template <typename T>
Error ValueFromJSON(const Json& json, T& target) {
  if constexpr (std::is_same_v<T, SecretType>) {
    std::optional<SecretType> type = SecretTypeFromName(json.get<std::string>());
    if (!type) return Error("unknown secret type");
    target = *type;
  } else if constexpr (kIsRecord<T>) {
    Error error;
    Fields(target, [&json, &error](const char* key, auto& field) {
      if (!error.ok()) return;
      using Field = std::remove_reference_t<decltype(field)>;
      if constexpr (std::is_same_v<Field, Json>) {
        // A document without it holds no ttl.
        field = json.value(key, Json(nullptr));
      } else if constexpr (kIsOptional<Field>) {
        if (!json.contains(key) || json.at(key).is_null()) {
          field.reset();
        } else {
          typename Field::value_type value;
          error = ValueFromJSON(json.at(key), value);
          field = std::move(value);
        }
      } else {
        error = ValueFromJSON(json.at(key), field);
      }
    });
    return error;
  } else if constexpr (std::is_same_v<T, std::vector<SecretVersion>>) {
    for (const auto& item : json) {
      SecretVersion version;
      if (Error e = ValueFromJSON(item, version); !e.ok()) return e;
      target.push_back(std::move(version));
    }
  } else {
    target = json.get<T>();
  }
  return Error();
}

Result<Secret> SecretFromJSON(const Json& json) {
  Secret secret;
  try {
    if (Error e = ValueFromJSON(json, secret); !e.ok()) return e;
  } catch (const Json::exception& e) {
    return Error(e.what());
  }
  return secret;
}

// One prepared statement; binds by position from 1, finalizes itself.
class Statement {
 public:
  // A failed prepare is not reported here. The statement stays null, the binds then have no
  // effect, and Step returns the connection's error code, so the failure surfaces in Run or in the
  // caller's check of Step.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    // Only the first statement in `sql` is compiled; a text with several has to go through
    // Execute.
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) statement_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Text(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite take its own copy, so `value` need not outlive the call.
    // Passing the size keeps any NUL bytes inside the text.
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Statement& OptionalText(int index, const std::optional<std::string>& value) {
    if (value) return Text(index, *value);
    sqlite3_bind_null(statement_, index);
    return *this;
  }
  Statement& Integer(int index, int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step() { return statement_ ? sqlite3_step(statement_) : sqlite3_errcode(db_); }
  // Runs a statement that returns no rows.
  Error Run() { return Step() == SQLITE_DONE ? Error() : Error(sqlite3_errmsg(db_)); }
  std::string ColumnText(int index) {
    // Columns count from 0, unlike the binds. The text is fetched before its length because
    // fetching may convert the value, and the length must be that of the converted form. NULL
    // comes back as an empty string, so where the difference matters ColumnOptionalText is the one
    // to use.
    const unsigned char* text = sqlite3_column_text(statement_, index);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<size_t>(sqlite3_column_bytes(statement_, index)))
                : std::string();
  }
  std::optional<std::string> ColumnOptionalText(int index) {
    if (sqlite3_column_type(statement_, index) == SQLITE_NULL) return std::nullopt;
    return ColumnText(index);
  }
  int64_t ColumnInteger(int index) { return sqlite3_column_int64(statement_, index); }

 private:
  // Borrowed, not closed here; it serves to look up error codes and messages.
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

Error Execute(sqlite3* db, const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs all statements in the text and stops at the first that fails, leaving a
  // transaction begun in it open.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return Error();
  Error error(message ? message : sqlite3_errmsg(db));
  // SQLite allocated the message, so SQLite's own function must free it; null is allowed.
  sqlite3_free(message);
  return error;
}

// Data files of earlier versions were one JSON document; SQLite files start with
// "SQLite format 3".
bool LooksLikeJSON(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  // A file that cannot be opened counts as not JSON, which leaves it to Open to create it or
  // report the reason.
  if (fd < 0) return false;
  char first = 0;
  ssize_t n;
  do {
    n = read(fd, &first, 1);
  } while (n == 1 && (first == ' ' || first == '\n' || first == '\r' || first == '\t'));
  close(fd);
  // At the end of the file or on a read error n is not 1, so an empty or all-blank file is not
  // taken for JSON.
  return n == 1 && (first == '{' || first == '[');
}

Error WriteSecret(sqlite3* db, const Secret& s) {
  return Statement(db,
                   "INSERT INTO secrets (id, secret_type, name, secret_group_id, document) "
                   "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO UPDATE SET "
                   "secret_type = ?2, name = ?3, secret_group_id = ?4, document = ?5")
      .Text(1, s.id)
      .Text(2, SecretTypeName(s.type))
      .Text(3, s.name)
      .Text(4, s.secret_group_id)
      .Text(5, WriteJSON(FieldToJSON(s)))
      .Run();
}

Error WriteGroup(sqlite3* db, const SecretGroup& g) {
  return Statement(db,
                   "INSERT INTO secret_groups (id, name, description, creation_date, "
                   "last_update_date) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (id) DO UPDATE "
                   "SET name = ?2, description = ?3, creation_date = ?4, last_update_date = ?5")
      .Text(1, g.id)
      .Text(2, g.name)
      .OptionalText(3, g.description)
      .Integer(4, g.creation_date)
      .Integer(5, g.last_update_date)
      .Run();
}

Error WriteEngine(sqlite3* db, const std::optional<EngineConfig>& engine) {
  // The table has at most one row from here, since the key written below is constant. No
  // configuration is stored as no row.
  if (!engine) return Statement(db, "DELETE FROM engine_config").Run();
  return Statement(db,
                   "INSERT INTO engine_config (secret_type, api_key) VALUES (?1, ?2) "
                   "ON CONFLICT (secret_type) DO UPDATE SET api_key = ?2")
      .Text(1, SecretTypeName(SecretType::kIamCredentials))
      .Text(2, engine->api_key)
      .Run();
}

template <typename Item>
const Item* FindByID(const std::vector<Item>& items, const std::string& id) {
  for (const auto& item : items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

Error WriteChange(sqlite3* db, const State& state, const StateChange& change) {
  // Copied because a full rewrite adds every ID of the State to them, and `change` is const.
  std::set<std::string> secrets = change.secrets;
  std::set<std::string> groups = change.groups;
  if (change.everything) {
    // Clearing both tables also drops rows whose IDs neither the State nor the change mentions.
    if (Error e = Execute(db, "DELETE FROM secrets; DELETE FROM secret_groups;"); !e.ok()) return e;
    for (const auto& s : state.secrets) secrets.insert(s.id);
    for (const auto& g : state.groups) groups.insert(g.id);
  }
  for (const auto& id : groups) {
    // The State decides between writing and deleting: a group that is gone from it loses its row,
    // and deleting a row that never existed is no error.
    const SecretGroup* group = FindByID(state.groups, id);
    Error e = group ? WriteGroup(db, *group)
                    : Statement(db, "DELETE FROM secret_groups WHERE id = ?1").Text(1, id).Run();
    if (!e.ok()) return e;
  }
  for (const auto& id : secrets) {
    const Secret* secret = FindSecretByID(state, id);
    Error e = secret ? WriteSecret(db, *secret)
                     : Statement(db, "DELETE FROM secrets WHERE id = ?1").Text(1, id).Run();
    if (!e.ok()) return e;
  }
  if (change.engine || change.everything) return WriteEngine(db, state.iam_engine);
  return Error();
}

}  // namespace

Result<std::unique_ptr<StateDatabase>> StateDatabase::Open(const std::string& path) {
  if (LooksLikeJSON(path)) {
    return Error(path +
                 ": a JSON data file of an earlier vaultry-emulator, which this one no longer "
                 "reads; it held test data only, so move it away or delete it to start afresh");
  }
  // Created here so that it is the owner's alone; SQLite gives its -wal and -shm files
  // the same mode.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return Error(path + ": " + std::strerror(errno));
  // One emulator per file: two would each serve their own copy of the state and write
  // both into it. The lock is flock's, which SQLite's own byte-range locks (and a sqlite3
  // shell reading the file) do not see; the descriptor stays open until SQLite is done,
  // as closing any descriptor of the file would drop SQLite's locks.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int cause = errno;
    close(fd);
    if (cause == EWOULDBLOCK) return Error(path + ": " + kInUse);
    return Error(path + ": " + std::strerror(cause));
  }
  sqlite3* db = nullptr;
  int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
  std::unique_ptr<StateDatabase> database(new StateDatabase(db, fd));
  if (opened != SQLITE_OK) return Error(path + ": " + sqlite3_errmsg(db));
  sqlite3_busy_timeout(db, kBusyMillis);
  // NORMAL synchronisation is safe in WAL mode: a crash of the process or the machine
  // loses at most the last changes, never the database's consistency.
  if (Error e = Execute(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"); !e.ok()) {
    return Error(path + ": " + e.message());
  }
  Statement version(db, "PRAGMA user_version");
  int64_t layout = version.Step() == SQLITE_ROW ? version.ColumnInteger(0) : -1;
  Statement tables(db, "SELECT count(*) FROM sqlite_master");
  int64_t table_count = tables.Step() == SQLITE_ROW ? tables.ColumnInteger(0) : -1;
  if (layout == 0 && table_count == 0) {
    if (Error e = Execute(db, (std::string("BEGIN;") + kSchema + "PRAGMA user_version = " +
                               std::to_string(kLayoutVersion) + "; COMMIT;")
                                  .c_str());
        !e.ok()) {
      return Error(path + ": " + e.message());
    }
  } else if (layout != kLayoutVersion) {
    return Error(path + ": an SQLite database, but not one of vaultry-emulator's");
  }
  return database;
}

StateDatabase::~StateDatabase() {
  // The last connection to close checkpoints the write-ahead log into the file and
  // removes the -wal and -shm files, so that the file alone holds everything.
  sqlite3_close_v2(db_);
  close(lock_fd_);
}

Result<State> StateDatabase::Load() {
  State state;
  Statement groups(db_,
                   "SELECT id, name, description, creation_date, last_update_date "
                   "FROM secret_groups ORDER BY rowid");
  int step;
  while ((step = groups.Step()) == SQLITE_ROW) {
    state.groups.push_back({groups.ColumnText(0), groups.ColumnText(1),
                            groups.ColumnOptionalText(2), groups.ColumnInteger(3),
                            groups.ColumnInteger(4)});
  }
  if (step != SQLITE_DONE) return Error(sqlite3_errmsg(db_));
  Statement secrets(db_, "SELECT document FROM secrets ORDER BY rowid");
  while ((step = secrets.Step()) == SQLITE_ROW) {
    Result<Json> document = ParseJSON(secrets.ColumnText(0));
    if (!document.ok()) return Error("a secret's document: " + document.error().message());
    Result<Secret> secret = SecretFromJSON(*document);
    if (!secret.ok()) return Error("a malformed secret document: " + secret.error().message());
    AddSecret(state, std::move(*secret));
  }
  if (step != SQLITE_DONE) return Error(sqlite3_errmsg(db_));
  Statement engine(db_, "SELECT api_key FROM engine_config");
  if ((step = engine.Step()) == SQLITE_ROW) {
    state.iam_engine = EngineConfig{engine.ColumnText(0)};
  } else if (step != SQLITE_DONE) {
    return Error(sqlite3_errmsg(db_));
  }
  return state;
}

Error StateDatabase::Save(const State& state, const StateChange& change) {
  // IMMEDIATE takes the write lock at the start, so a database held by another program is reported
  // after the busy timeout, before any row has been touched.
  if (Error e = Execute(db_, "BEGIN IMMEDIATE"); !e.ok()) return e;
  // A failed ROLLBACK is not reported: the change's own failure is what the caller must
  // see, and a rollback that fails as well adds nothing the caller could act on.
  if (Error e = WriteChange(db_, state, change); !e.ok()) {
    (void)Execute(db_, "ROLLBACK");
    return e;
  }
  // A failed COMMIT can leave the transaction open. Without the rollback the next BEGIN would fail
  // as well, because SQLite does not nest transactions.
  if (Error e = Execute(db_, "COMMIT"); !e.ok()) {
    (void)Execute(db_, "ROLLBACK");
    return e;
  }
  return Error();
}

}  // namespace vaultry::emulator
