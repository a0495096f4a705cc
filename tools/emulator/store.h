// The data file: an SQLite database that mirrors the State row by row, so that a change
// writes only what it touched, in one transaction. The database runs in WAL mode; a
// crash at any instant leaves the last committed state, and nothing else is written
// beside it but SQLite's own -wal and -shm files, which go when it is closed. Users may inspect it
// with the sqlite3 shell:
//   secret_groups(id, name, description, creation_date, last_update_date)
//   secrets(id, secret_type, name, secret_group_id, document)   document: the whole
//                                                                secret as JSON
//   engine_config(secret_type, api_key)
// Rows keep the creation order in their rowid. Times are milliseconds since the epoch.
// Secrets are stored in the clear, as they are test data.
//
// Not thread-safe: the service calls it under its lock.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "base/error.h"
#include "emulator/state.h"

struct sqlite3;

namespace vaultry::emulator {

// What one change of the State touched, by ID: an ID still in the State is written, an ID
// no longer there is deleted.
struct StateChange {
  std::set<std::string> secrets;
  std::set<std::string> groups;
  bool engine = false;
  bool everything = false;  // the whole State was replaced
};

class StateDatabase {
 public:
  // Opens the database at `path`, creating it (readable by the owner only) when missing,
  // and holds an exclusive lock on it until destroyed. Fails, with a message naming the
  // path, for a directory that does not exist, a file another StateDatabase holds (in
  // any process), a file that is not an SQLite database, a JSON data file of earlier
  // versions, or a database of another layout. Destruction checkpoints and closes the
  // database: afterwards the file alone holds every table.
  static Result<std::unique_ptr<StateDatabase>> Open(const std::string& path);
  ~StateDatabase();
  StateDatabase(const StateDatabase&) = delete;
  StateDatabase& operator=(const StateDatabase&) = delete;

  Result<State> Load();

  // Writes what `change` touched, as `state` now holds it, in one transaction; on failure
  // the database is left as it was.
  Error Save(const State& state, const StateChange& change);

 private:
  StateDatabase(sqlite3* db, int lock_fd) : db_(db), lock_fd_(lock_fd) {}

  sqlite3* db_;
  int lock_fd_;  // the open data file, holding the exclusive flock
};

}  // namespace vaultry::emulator
