#include "base/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vaultry {

// "16 MiB", "64 KiB" or "100 bytes": the bound as a reader of the message thinks of it.
std::string SizeText(size_t size) {
  if (size >= (size_t{1} << 20) && size % (size_t{1} << 20) == 0) {
    return std::to_string(size >> 20) + " MiB";
  }
  if (size >= 1024 && size % 1024 == 0) return std::to_string(size >> 10) + " KiB";
  return std::to_string(size) + " bytes";
}

namespace {

// Closes the descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The rest of the open file `fd`, at most `max_size` bytes; `size` is what the file is
// expected to hold (0 when unknown). The text grows should the file hold more, up to one
// byte past the bound, which is enough to tell that it is too large: a file that never
// ends (/dev/zero) is read no further.
Result<std::string> ReadUpTo(int fd, const std::string& path, size_t size, size_t max_size) {
  auto too_large = [&] {
    return Error("read " + path + ": the file is larger than " + SizeText(max_size));
  };
  if (size > max_size) return too_large();
  // One read normally takes a regular file whole.
  constexpr size_t kFirstRead = 64 * 1024;
  std::string bytes(size > 0 ? size + 1 : std::min(kFirstRead, max_size + 1), '\0');
  size_t used = 0;
  while (true) {
    if (used == bytes.size()) {
      if (used > max_size) return too_large();
      bytes.resize(std::min(bytes.size() * 2, max_size + 1));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error("read " + path + ": " + std::strerror(errno));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  if (used > max_size) return too_large();
  bytes.resize(used);
  return bytes;
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path, size_t max_size) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return Error("open " + path + ": " + std::strerror(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Error("read " + path + ": " + std::strerror(errno));
  const size_t size = S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0;
  return ReadUpTo(file.get(), path, size, max_size);
}

Result<std::string> ReadRegularFile(const std::string& path, size_t max_size) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; on a
  // regular file the flag changes nothing.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) {
    const int err = errno;
    return Error("open " + path + ": " + std::strerror(err),
                 err == ENOENT ? ErrorKind::kFileNotFound : ErrorKind::kNone);
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return Error("read " + path + ": " + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return Error("read " + path + ": not a regular file");
  return ReadUpTo(file.get(), path, static_cast<size_t>(info.st_size), max_size);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace vaultry
