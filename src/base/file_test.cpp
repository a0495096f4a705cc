/*
 * Runs the two file readers against real files, directories, FIFOs and devices in a scratch
 * directory, comparing either the bytes or the exact error text. The first test covers the reader
 * that refuses whatever is not a regular file, the second the one that takes other kinds too but
 * stops past its bound. Some expected texts contain strerror wording, so they depend on the
 * platform's messages.
 */
#include "base/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "base/temp_dir.h"

namespace vaultry {
namespace {

class ReadRegularFileTest : public ::testing::Test {
 protected:
  std::string Write(const char* name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }

  // Must be declared before dir_, whose initializer reads its path; members are built in
  // declaration order.
  TempDir scratch_;
  const std::string dir_ = scratch_.path();
};

TEST_F(ReadRegularFileTest, BoundAndKindOfFile) {
  const std::string empty = Write("empty", "");
  const std::string ten = Write("ten", "0123456789");
  const std::string big = Write("big", std::string(65537, 'x'));
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  // The sizes sit on both sides of the bound: ten bytes pass with a bound of 10 and fail with 9,
  // and 65537 bytes fail by one against 65536, which the message shows as 64 KiB. The FIFO has no
  // writer, so a blocking open would hang here.
  struct Case {
    std::string path;
    size_t max;
    std::string want;  // the bytes, or the error
  } cases[] = {
      {empty, 0, ""},
      {ten, 10, "0123456789"},
      {ten, 9, "read " + ten + ": the file is larger than 9 bytes"},
      {big, 65536, "read " + big + ": the file is larger than 64 KiB"},
      {fifo, 10, "read " + fifo + ": not a regular file"},
      {sub, 10, "read " + sub + ": not a regular file"},
      {"/dev/zero", size_t{16} << 20, "read /dev/zero: not a regular file"},
      {dir_ + "/missing", 10, "open " + dir_ + "/missing: No such file or directory"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = ReadRegularFile(c.path, c.max);
    EXPECT_EQ(c.want, got.ok() ? *got : got.error().message()) << c.path;
  }
  EXPECT_EQ(ErrorKind::kFileNotFound, ReadRegularFile(dir_ + "/missing", 10).error().kind());
  EXPECT_EQ(ErrorKind::kNone, ReadRegularFile(fifo, 10).error().kind());
}

// Option files may be any kind of file, but none may be read without end.
TEST_F(ReadRegularFileTest, WholeFileOfAnyKindIsBounded) {
  const std::string ten = Write("ten", "0123456789");
  const std::string big = Write("big", std::string(65537, 'x'));
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
  // A device reports no usable size, so /dev/zero tests the growing buffer: it doubles from 64 KiB
  // to 16 MiB, gains one last byte, and filling that byte proves the file too large.
  struct Case {
    std::string path;
    size_t max;
    std::string want;  // the bytes, or the error
  } cases[] = {
      {ten, 10, "0123456789"},
      {ten, 9, "read " + ten + ": the file is larger than 9 bytes"},
      {big, 65536, "read " + big + ": the file is larger than 64 KiB"},
      {"/dev/zero", size_t{16} << 20, "read /dev/zero: the file is larger than 16 MiB"},
      {"/dev/null", 10, ""},
      {sub, 10, "read " + sub + ": Is a directory"},
      {dir_ + "/missing", 10, "open " + dir_ + "/missing: No such file or directory"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = ReadWholeFile(c.path, c.max);
    EXPECT_EQ(c.want, got.ok() ? *got : got.error().message()) << c.path;
  }

  // A FIFO, as a shell's process substitution gives, is read from its writer; one that
  // writes more than the bound is cut off.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // The longer text is exactly one byte past the bound. The reader takes that byte before giving
  // up, so the writer can finish; with more left to write it could meet a closed pipe and SIGPIPE.
  for (const size_t length : {size_t{100000}, size_t{100001}}) {
    // Opening a FIFO blocks until the other end is opened too, so the writer needs its own thread.
    // It borrows length and fifo by reference and is joined within the same iteration.
    std::thread writer([&] {
      std::FILE* file = std::fopen(fifo.c_str(), "wb");
      const std::string bytes(length, 'f');
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    });
    Result<std::string> got = ReadWholeFile(fifo, 100000);
    writer.join();
    if (length == 100000) {
      EXPECT_EQ(std::string(length, 'f'), got.ok() ? *got : got.error().message());
    } else {
      EXPECT_EQ("read " + fifo + ": the file is larger than 100000 bytes",
                got.ok() ? "read it all" : got.error().message());
    }
  }
}

}  // namespace
}  // namespace vaultry
