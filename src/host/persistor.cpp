#include "host/persistor.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/file.h"

namespace vaultry::host {
namespace {

// A temporary file of a save is the file's name followed by this and mkstemp's six
// random characters.
constexpr std::string_view kTemporarySuffix = ".tmp-";
constexpr size_t kTemporaryRandomLength = 6;
// A save takes milliseconds; a temporary this old was left by a save that never ended.
constexpr time_t kStaleTemporaryAge = 60;
// As many links as the system itself follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

Error SystemError(const std::string& what, const std::string& path, int err) {
  return Error(what + " " + path + ": " + std::strerror(err));
}

std::string ParentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save of `path` replaces: `path` itself, or the end of its chain of symbolic
// links, which may not exist yet. Replacing the link instead would leave its target with
// the old content and whoever else reads the target behind.
Result<std::string> ResolveLinks(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < kMaxLinkHops; ++hops) {
    struct stat info {};
    if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    std::string target(PATH_MAX, '\0');
    ssize_t n = readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return SystemError("readlink", current, errno);
    target.resize(static_cast<size_t>(n));
    current = target.starts_with('/') ? target : JoinPath(ParentDir(current), target);
  }
  return SystemError("open", path, ELOOP);
}

// Removes what interrupted saves of `path` left behind: regular files of ours, named as
// WriteFileAtomically names its temporaries, and older than any save in progress.
void RemoveStaleTemporaries(const std::string& path) {
  DIR* dir = opendir(ParentDir(path).c_str());
  if (dir == nullptr) return;
  const std::string prefix = BaseName(path) + std::string(kTemporarySuffix);
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kTemporaryRandomLength || !name.starts_with(prefix)) {
      continue;
    }
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        now - info.st_mtime > kStaleTemporaryAge) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

}  // namespace

Error MakeDirs(const std::string& dir) {
  if (dir.empty()) return Error();
  struct stat info {};
  if (stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Error();
    return Error("mkdir " + dir + ": not a directory");
  }
  std::string parent = ParentDir(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (Error err = MakeDirs(parent); !err.ok()) return err;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return SystemError("mkdir", dir, errno);
  return Error();
}

Error WriteFileAtomically(const std::string& link_or_path, std::string_view bytes) {
  Result<std::string> resolved = ResolveLinks(link_or_path);
  if (!resolved.ok()) return resolved.error();
  const std::string& path = *resolved;
  std::string temp =
      path + std::string(kTemporarySuffix) + std::string(kTemporaryRandomLength, 'X');
  int fd = mkstemp(temp.data());  // created 0600
  if (fd < 0) return SystemError("open", temp, errno);
  auto fail = [&](const char* what, int err) {
    close(fd);
    unlink(temp.c_str());
    return SystemError(what, path, err);
  };
  // A file that exists keeps its permissions: the host shares it with the plug-in, and
  // whatever mode the host or the user gave it stays. A new file stays owner-only.
  struct stat existing {};
  if (stat(path.c_str(), &existing) == 0 && fchmod(fd, existing.st_mode & 07777) != 0) {
    return fail("chmod", errno);
  }
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    written += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) return fail("sync", errno);
  if (close(fd) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return SystemError("close", path, err);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return SystemError("rename", path, err);
  }
  RemoveStaleTemporaries(path);
  return Error();
}

bool DiskPersistor::Exists() const {
  struct stat info {};
  return lstat(path_.c_str(), &info) == 0;
}

Error DiskPersistor::Load(DataInterface& data) {
  if (Error err = MakeDirs(ParentDir(path_)); !err.ok()) return err;
  Error err = Reread(data);
  if (err.kind() == ErrorKind::kFileNotFound) return Save(data);
  return err;
}

Error DiskPersistor::Reread(DataInterface& data) {
  Result<std::string> bytes = ReadRegularFile(path_, kMaxConfigFileSize);
  if (!bytes.ok()) return bytes.error();
  if (Error err = data.Unmarshal(*bytes); !err.ok()) {
    return Error(path_ + ": " + err.message(), err.kind(), err.payload());
  }
  return Error();
}

Error DiskPersistor::Save(const DataInterface& data) {
  auto bytes = data.Marshal();
  if (!bytes.ok()) return bytes.error();
  return WriteFileAtomically(path_, *bytes);
}

Result<Json> ParseJSONObject(std::string_view bytes) {
  auto parsed = ParseJSON(bytes);
  if (!parsed.ok()) return parsed.error();
  if (!parsed->is_object()) {
    return Error("json: cannot unmarshal " + std::string(parsed->type_name()) + " into an object");
  }
  return parsed;
}

Result<std::string> KeyMap::Marshal() const { return WriteIndentedJSON(values); }

std::string MarshalRecord(OrderedJson fields, const KeyMap& raw) {
  for (const auto& [key, value] : raw.values.items()) {
    if (!fields.contains(key)) fields[key] = OrderedJson::parse(value.dump());
  }
  return WriteJSON(fields, {"  ", true});
}

void StoreFields(const OrderedJson& fields, KeyMap& raw) {
  for (const auto& [key, value] : fields.items()) raw.values[key] = Json::parse(value.dump());
}

Error KeyMap::Unmarshal(std::string_view bytes) {
  auto parsed = ParseJSONObject(bytes);
  if (!parsed.ok()) return parsed.error();
  for (auto& [key, value] : parsed->items()) values[key] = value;
  return Error();
}

}  // namespace vaultry::host
