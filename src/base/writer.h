// Where output text goes.
//
// The program's own output passes through a Writer rather than a std::ostream: the first
// std::ostream a process constructs (std::cout included) initialises the whole C++ locale
// machinery, which costs a short run, such as the host's metadata request or a help page,
// about as much as everything else it does. The standard files are written through C stdio,
// so text written here and by anything else that uses stdio comes out in order.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vaultry {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual void Write(std::string_view text) = 0;
  // Hands buffered text on to the file or stream below, if there is a buffer.
  virtual void Flush() {}
  // Writes what is buffered, then `text` whole: to a file, in one system call where the
  // file takes it all at once (as a pipe or a regular file does when nothing interrupts
  // the call), so that a reader sees the text arrive as one piece.
  virtual void WriteAtOnce(std::string_view text) {
    Write(text);
    Flush();
  }

  Writer& operator<<(std::string_view text) {
    Write(text);
    return *this;
  }
  Writer& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Writer& operator<<(const char* text) { return *this << std::string_view(text); }
  Writer& operator<<(char c) { return *this << std::string_view(&c, 1); }
};

// Collects what is written (tests; texts assembled before they are printed).
class StringWriter final : public Writer {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& str() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// Writes to a C stdio file. A failed write does not stop the writes that follow; the
// first one's cause is kept for whoever must know whether everything arrived.
class FileWriter final : public Writer {
 public:
  explicit FileWriter(std::FILE* file) : file_(file) {}
  void Write(std::string_view text) override;
  void Flush() override;
  void WriteAtOnce(std::string_view text) override;

  // The cause (an errno value) of the first write or flush that failed; 0 while none has.
  int error() const { return error_; }

 private:
  void NoteFailure(int cause);

  std::FILE* file_;
  int error_ = 0;
};

// The process's standard output and standard error.
Writer& StandardOutput();
Writer& StandardError();

// Flushes standard output and tells whether everything written to it arrived: 0, or the
// cause (an errno value) of the first write that failed, through StandardOutput() or
// any other stdio writer of the file.
int FlushStandardOutput();

}  // namespace vaultry
