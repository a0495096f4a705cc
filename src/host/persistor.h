// Storing configuration records in files.
//
// A DiskPersistor never leaves a half-written file: it writes a temporary file (0600) in
// the same directory, flushes it to disk and renames it over the old one, so a failed or
// interrupted write leaves the old content as it was. Directories it creates are 0700.
// A file that is a symbolic link stays one: the file at the end of the link is replaced.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"

namespace vaultry::host {

// Anything that can be stored.
class DataInterface {
 public:
  virtual ~DataInterface() = default;
  virtual Result<std::string> Marshal() const = 0;
  virtual Error Unmarshal(std::string_view bytes) = 0;
};

class Persistor {
 public:
  virtual ~Persistor() = default;
  virtual bool Exists() const = 0;
  // Creates the directory when missing, then reads the file into `data`. A missing file is
  // written from `data` as it stands. Any other failure is returned and the file left alone;
  // the error names the file.
  virtual Error Load(DataInterface& data) = 0;
  // Reads the file into `data` again and creates nothing: a missing file is an error of
  // kind kFileNotFound.
  virtual Error Reread(DataInterface& data) = 0;
  // Replaces the file with `data`'s bytes.
  virtual Error Save(const DataInterface& data) = 0;
};

// Reads only regular files of at most kMaxConfigFileSize bytes: a FIFO, a device or a
// huge file in the file's place is an error, not a wait or a read without end.
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string path) : path_(std::move(path)) {}

  bool Exists() const override;
  Error Load(DataInterface& data) override;
  Error Reread(DataInterface& data) override;
  Error Save(const DataInterface& data) override;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Creates `dir` and its missing ancestors with permissions 0700.
Error MakeDirs(const std::string& dir);

// Writes `bytes` as the whole file at `path`, atomically as described above: a new file
// is created 0600, an existing one keeps its permissions. When `path` is a symbolic link,
// the file it leads to is written (in that file's directory) and the link is kept.
// Temporaries that an earlier, interrupted write left behind are removed afterwards.
Error WriteFileAtomically(const std::string& path, std::string_view bytes);

// A JSON object by key (the "raw" form of a record): written with two-space indentation,
// keys in ascending byte order.
class KeyMap : public DataInterface {
 public:
  KeyMap() : values(Json::object()) {}
  Result<std::string> Marshal() const override;
  Error Unmarshal(std::string_view bytes) override;

  Json values;  // always an object
};

// Reads `bytes` as one JSON object; anything else is an error.
Result<Json> ParseJSONObject(std::string_view bytes);

// A record's written form: its own `fields` in their order, then every other key of its
// raw form `raw` in ascending order, indented by two blanks.
std::string MarshalRecord(OrderedJson fields, const KeyMap& raw);

// Copies a record's own `fields` into its raw form `raw`.
void StoreFields(const OrderedJson& fields, KeyMap& raw);

}  // namespace vaultry::host
