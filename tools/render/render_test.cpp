// vaultry-render as a child process: what it prints and how it ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "read_document.h"
#include "subprocess.h"

namespace vaultry::e2e {
namespace {

// Passed to the program on each run, so the expected texts below can assume one language setting
// and no user files under the home directory.
const std::map<std::string, std::string> kEnv = {{"LANG", "en_US.UTF-8"}, {"HOME", "/nonexistent"}};

ProcessResult Render(const std::vector<std::string>& args, const std::string& input = "") {
  return RunProcess(VAULTRY_RENDER_BIN, args, kEnv, input);
}

// The names are in reverse order so that sorting shows, the "<" shows JSON escaping, and the
// seven-digit id comes out as 1.234567e+06 in a table. Only the first resource has a url, and the
// expected table has no column for it.
const char kDocument[] = R"({"metadata": {"collection_total": 2},
  "resources": [{"name": "b<", "id": 1234567, "url": "x"}, {"name": "a", "id": 2}]})";

TEST(RenderTest, PrintsLikeACommand) {
  // The rows also vary how flags are spelled: value as the next argument, after "=", or joined as
  // in "-jresources", and the format name in upper case. Rows without a format expect the table
  // form, where a null result is a sentence, while JSON prints null.
  const struct {
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {{"--output", "json", "-j", "resources[0]"},
       "{\n  \"id\": 1234567,\n  \"name\": \"b\\u003c\",\n  \"url\": \"x\"\n}\n"},
      {{"-o", "YAML", "--jmes-query=sort_by(resources, &name)[*].name"}, "- a\n- b<\n\n"},
      {{"-jresources"}, "id             name   \n1.234567e+06   b<   \n2              a   \n"},
      {{"-j", "metadata.collection_total"}, "collection_total   \n2   \n"},
      {{"--jmes-query", "nothing"}, "Nothing to show.\n"},
      {{"--output=json", "-j", "nothing", "-"}, "null\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render(c.args, kDocument);
    EXPECT_EQ(c.out, r.out) << c.args[0];
    EXPECT_EQ("", r.err) << c.args[0];
    EXPECT_EQ(0, r.status) << c.args[0];
  }
}

TEST(RenderTest, VersionAsThePluginPrintsIt) {
  for (const char* flag : {"--version", "-v"}) {
    const ProcessResult r = Render({flag});
    // The version is spelled out here, so raising it in the program means changing this text too.
    EXPECT_EQ("vaultry-render version 0.0.10\n", r.out) << flag;
    EXPECT_EQ(0, r.status) << flag;
  }
}

TEST(RenderTest, ReadsAFile) {
  TempDir dir;
  const std::string file = dir.path() + "/doc.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program opens it.
  std::ofstream(file) << "[\"one\", \"two\"]";
  const ProcessResult r = Render({"-o", "json", file});
  EXPECT_EQ("[\n  \"one\",\n  \"two\"\n]\n", r.out);
  EXPECT_EQ(0, r.status);
}

// A query whose work doubles with each of its 24 levels.
std::string RunawayQuery() {
  std::string query = "length(@)";
  // Each wrap evaluates the inner expression once for both elements of [@, @], so 24 wraps ask for
  // 2^24, or 16,777,216, evaluations of length(@). The text grows by only 14 characters a level,
  // to 345, so the cost lies in evaluating and not in parsing.
  for (int level = 0; level < 24; ++level) query = "map(&" + query + ", [@, @])";
  return query;
}

TEST(RenderTest, Failures) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    // The whole of stderr: FAILED, the stage that failed, the detail and an empty line. Positions
    // in a query count from zero: "resources[?" has 11 characters, so its unexpected end is at
    // position 11.
    std::string err;
  } cases[] = {
      {{"-o", "json", "-j", "resources[?"},
       kDocument,
       "FAILED\nError compiling the JmesPath query:\n"
       "syntax error at position 11: unexpected end of expression\n\n"},
      {{"-j", "abs(resources)"},
       kDocument,
       "FAILED\nError applying the JmesPath query to the result:\n"
       "invalid type in abs(): argument 1 must be number, got array\n\n"},
      {{"-j", RunawayQuery()},
       kDocument,
       "FAILED\nError applying the JmesPath query to the result:\n"
       "the expression takes too much work for a document of this size\n\n"},
      {{"/nonexistent/doc.json"},
       "",
       "FAILED\nError reading file '/nonexistent/doc.json':\nNo such file or directory\n\n"},
      {{"--colour"}, "", "FAILED\nIncorrect usage:\nunknown flag: --colour\n\n"},
      {{"-j"}, "", "FAILED\nIncorrect usage:\nflag needs an argument: -j\n\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render(c.args, c.input);
    EXPECT_EQ(c.err, r.err) << c.args[0];
    EXPECT_EQ("", r.out) << c.args[0];
    EXPECT_EQ(1, r.status) << c.args[0];
  }
}

TEST(RenderTest, InvalidJSONIsAFailure) {
  // No document at all, one cut short, two in a row, and an incomplete literal.
  for (const char* input : {"", "{\"a\": ", "[1] [2]", "nul"}) {
    const ProcessResult r = Render({"-o", "json"}, input);
    // Position 0 means stderr starts with this text; the detail after it is left open.
    EXPECT_EQ(0u, r.err.find("FAILED\nError reading the input as JSON:\n")) << input << r.err;
    EXPECT_EQ("", r.out) << input;
    EXPECT_EQ(1, r.status) << input;
  }
}

// Any readable source by its name: a directory fails clearly, streams are read to their
// end, an endless stream of NUL bytes ends at the first one.
TEST(RenderTest, ReadsAnySource) {
  using namespace std::string_literals;
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  // Fatal assertions belong before the thread starts: returning while it is still joinable would
  // terminate the whole test process.
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  // Writes once the program has opened the FIFO for reading (opening it for writing
  // without blocking fails until then), so no failure here can hang the test.
  std::thread writer([&] {
    const std::string document = "[\"from a fifo\"]";
    // 3000 tries with 10 ms between them give the program about 30 seconds to open the FIFO, after
    // which the thread ends and join() can return.
    for (int tries = 0; tries < 3000; ++tries) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        EXPECT_EQ(static_cast<ssize_t>(document.size()),
                  write(fd, document.data(), document.size()));
        // Closing the only writing end is what gives the reader its end of file.
        close(fd);
        return;
      }
      usleep(10000);
    }
  });
  const struct {
    std::string file;
    // The input with a NUL needs the s suffix, since a plain literal would stop at "[1]". The NUL
    // is its fourth byte, hence column 4 in the message.
    std::string input;
    std::string out;
    std::string err;
  } cases[] = {
      {fifo, "", "[\n  \"from a fifo\"\n]\n", ""},
      {"/dev/stdin", "[\"piped\"]", "[\n  \"piped\"\n]\n", ""},
      {"/dev/fd/0", "{}", "{}\n", ""},
      {dir.path(), "", "", "FAILED\nError reading file '" + dir.path() + "':\nIs a directory\n\n"},
      {"/dev/zero", "", "",
       "FAILED\nError reading the input as JSON:\n"
       "invalid JSON at line 1, column 1: unexpected character\n\n"},
      {"-", "[1]\0[2]"s, "",
       "FAILED\nError reading the input as JSON:\n"
       "invalid JSON at line 1, column 4: unexpected text after the document\n\n"},
      {"-", "\xEF\xBB\xBF[1]", "",
       "FAILED\nError reading the input as JSON:\n"
       "invalid JSON at line 1, column 1: unexpected byte-order mark\n\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render({"-o", "json", c.file}, c.input);
    EXPECT_EQ(c.out, r.out) << c.file;
    EXPECT_EQ(c.err, r.err) << c.file;
    // An empty expected error stands for success, so the status needs no field of its own.
    EXPECT_EQ(c.err.empty() ? 0 : 1, r.status) << c.file;
  }
  writer.join();
}

// What ReadDocument makes of a pipe's content under a small bound.
TEST(RenderTest, ReadingIsBounded) {
  using namespace std::string_literals;
  // The bound is 10 bytes. A NUL ends the text but stays in it and counts: nine digits and a NUL
  // just fit, ten digits and a NUL do not. What follows a NUL within the bound doesn't matter,
  // however long it is.
  const struct {
    std::string content;
    std::optional<std::string> text;  // absent: refused
  } cases[] = {
      {"[1]", "[1]"},
      {"0123456789", "0123456789"},
      {"0123456789x", std::nullopt},
      {"[1]\0rest"s, "[1]\0"s},
      {"[1]\0 and more than ten bytes"s, "[1]\0"s},
      {"012345678\0"s, "012345678\0"s},
      {"0123456789\0"s, std::nullopt},
      {"", ""},
  };
  for (const auto& c : cases) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    // Written before anything reads, which works because these few bytes fit in the pipe's buffer.
    // Longer content would need a writer thread, as in ReadsLargeInputWhole.
    ASSERT_EQ(static_cast<ssize_t>(c.content.size()),
              write(fds[1], c.content.data(), c.content.size()));
    close(fds[1]);
    Result<std::string> read = render::ReadDocument(fds[0], 10);
    close(fds[0]);
    if (!c.text) {
      EXPECT_EQ("the input is larger than 10 bytes", read.error().message()) << c.content;
    } else {
      ASSERT_TRUE(read.ok()) << c.content << ": " << read.error().message();
      EXPECT_EQ(*c.text, *read);
    }
  }
  // A regular file too large is refused before it is read.
  TempDir dir;
  const std::string file = dir.path() + "/big.json";
  // Eleven bytes, one over the bound.
  std::ofstream(file) << std::string(11, ' ');
  EXPECT_EQ("the input is larger than 10 bytes",
            render::ReadDocumentFile(file, 10).error().message());
}

// DEL and the C1 controls (U+009B starts a control sequence on some terminals) come out
// as escapes in every form, as a command prints them.
TEST(RenderTest, TerminalControlsInTextsAreEscaped) {
  const std::string document = R"({"k\u009b": "a\u007fb\u0085c\u009b2J\u00a0"})";
  const struct {
    const char* format;
    const char* out;
  } cases[] = {
      {"json", "{\n  \"k\\u009b\": \"a\\u007fb\\u0085c\\u009b2J\xc2\xa0\"\n}\n"},
      {"yaml", "\"k\\u009B\": \"a\\x7Fb\\u0085c\\u009B2J\xc2\xa0\"\n\n"},
      {"table", "             \nk\\u009b   a\\u007fb\\u0085c\\u009b2J\xc2\xa0   \n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render({"--output", c.format}, document);
    EXPECT_EQ(c.out, r.out) << c.format;
    EXPECT_EQ(0, r.status) << c.format;
  }
}

// Large input arrives whole however it comes: a pipe written in pieces of many sizes, and
// the same bytes as a regular file.
TEST(RenderTest, ReadsLargeInputWhole) {
  // The odd 7 bytes keep the end of the content off any round buffer boundary.
  std::string content(9 * 1024 * 1024 + 7, ' ');
  std::mt19937 random(7);
  // Gives '!' to 'z', so no NUL can end the reading early. The fixed seed repeats the same bytes
  // on each run.
  for (char& c : content) c = static_cast<char>('!' + random() % 90);
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  // A pipe holds far less than 9 MiB, so writing has to go on while this thread reads.
  std::thread writer([&] {
    size_t sent = 0;
    // Sizes run 1, 4, 13, 40, 121 and so on, wrapping at 200003; the + 1 keeps a piece from being
    // zero, which would stall the loop.
    for (size_t piece = 1; sent < content.size(); piece = piece * 3 % 200003 + 1) {
      const size_t n = std::min(piece, content.size() - sent);
      if (write(fds[1], content.data() + sent, n) != static_cast<ssize_t>(n)) break;
      sent += n;
    }
    close(fds[1]);
  });
  // No bound is given, so the default one has to admit content of this size.
  Result<std::string> piped = render::ReadDocument(fds[0]);
  // Joined before the fatal assertion below, which could otherwise return with the thread still
  // joinable.
  writer.join();
  close(fds[0]);
  ASSERT_TRUE(piped.ok()) << piped.error().message();
  // Compared inside EXPECT_TRUE so that a mismatch reports two sizes instead of printing megabytes
  // of text.
  EXPECT_TRUE(content == *piped) << piped->size() << " bytes of " << content.size();

  TempDir dir;
  const std::string file = dir.path() + "/large.json";
  std::ofstream(file, std::ios::binary) << content;
  Result<std::string> read = render::ReadDocumentFile(file);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_TRUE(content == *read) << read->size() << " bytes of " << content.size();
}

}  // namespace
}  // namespace vaultry::e2e
