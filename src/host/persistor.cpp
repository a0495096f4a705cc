#include "host/persistor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vaultry::host {
namespace {

Error systemError(const std::string& what, const std::string& path, int err) {
  return Error(what + " " + path + ": " + std::strerror(err));
}

std::string parentDir(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Error MakeDirs(const std::string& dir) {
  if (dir.empty()) return Error();
  struct stat info {};
  if (stat(dir.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return Error();
    return Error("mkdir " + dir + ": not a directory");
  }
  std::string parent = parentDir(dir);
  if (parent != dir && parent != "." && parent != "/") {
    if (Error err = MakeDirs(parent)) return err;
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return systemError("mkdir", dir, errno);
  return Error();
}

Error WriteFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temp = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp.data());  // created 0600
  if (fd < 0) return systemError("open", temp, errno);
  auto fail = [&](const char* what, int err) {
    close(fd);
    unlink(temp.c_str());
    return systemError(what, path, err);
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
    return systemError("close", path, err);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return systemError("rename", path, err);
  }
  return Error();
}

bool DiskPersistor::Exists() const {
  struct stat info {};
  return lstat(path_.c_str(), &info) == 0;
}

Error DiskPersistor::Load(DataInterface& data) {
  if (Error err = MakeDirs(parentDir(path_))) return err;
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return Save(data);
    return systemError("open", path_, errno);
  }
  // Read straight into the text, sized by the file; it grows should the file have grown.
  struct stat info {};
  const size_t expected =
      fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 4095;
  std::string bytes(expected + 1, '\0');
  size_t used = 0;
  while (true) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      return systemError("read", path_, err);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(used);
  return data.Unmarshal(bytes);
}

Error DiskPersistor::Save(const DataInterface& data) {
  auto bytes = data.Marshal();
  if (!bytes) return bytes.error();
  return WriteFileAtomically(path_, *bytes);
}

Result<Json> ParseJSONObject(std::string_view bytes) {
  auto parsed = ParseJSON(bytes);
  if (!parsed) return parsed.error();
  if (!parsed->is_object()) {
    return Error("json: cannot unmarshal " + std::string(parsed->type_name()) + " into an object");
  }
  return parsed;
}

Result<std::string> KeyMap::Marshal() const { return WriteIndentedJSON(values); }

Error KeyMap::Unmarshal(std::string_view bytes) {
  auto parsed = ParseJSONObject(bytes);
  if (!parsed) return parsed.error();
  for (auto& [key, value] : parsed->items()) values[key] = value;
  return Error();
}

}  // namespace vaultry::host
