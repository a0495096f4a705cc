/*
 * Exercises the text, escaping, compression, formatting, JSON, Base64, exit and stdio helpers
 * through their public calls, comparing exact bytes and messages. Each test builds its own input
 * and shares nothing with the others, so they can run in any order. Inputs sit on the borders of a
 * rule, such as the characters beside A and Z or the numbers around a change of notation, so a
 * shifted limit shows up as a failure. The I/O tests use real files, a socket pair and /dev/full,
 * which ties them to a Linux-like system.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/base64.h"
#include "base/boolean_text.h"
#include "base/control_text.h"
#include "base/exit.h"
#include "base/file.h"
#include "base/format.h"
#include "base/gunzip.h"
#include "base/json.h"
#include "base/reader.h"
#include "base/writer.h"

namespace vaultry {
namespace {

TEST(Text, BooleanReading) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_EQ(true, ParseBool(yes));
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"}) EXPECT_EQ(false, ParseBool(no));
  // "tRUE" is turned down although "TRUE", "true" and "True" are taken, so the spellings are a
  // fixed set and not a comparison without case. Blanks are not trimmed either.
  for (const char* neither : {"yes", "tRUE", "", " true", "2"}) EXPECT_FALSE(ParseBool(neither));
}

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
  // The characters @ [ ` { are the direct neighbours of A, Z, a and z, so a range that is off by
  // one changes them. The bytes c3 84 are a capital A with diaeresis in UTF-8, which must not
  // become its small form c3 a4.
  EXPECT_EQ("az-09_@[`{\xc3\x84", AsciiLower("AZ-09_@[`{\xc3\x84"));
  EXPECT_EQ("AZ-09_@[`{\xc3\xa4", AsciiUpper("az-09_@[`{\xc3\xa4"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-TYPE", "content-type"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("", ""));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("url", "urls"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("@", "`"));  // 0x40 and 0x60 differ by 32 but are no letters
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xc3\x84", "\xc3\xa4"));
}

// Every byte value, at every place of texts that take one, two and three eight-byte steps
// or end between them, is told printable exactly when it is a blank to a tilde.
TEST(Text, PrintableAsciiIsEveryByteFromBlankToTilde) {
  // The sizes lie around multiples of eight. With 9 bytes, for instance, the loop reads bytes 0 to
  // 7 and the final read takes 1 to 8, while 8 bytes are covered by the final read alone.
  for (size_t size : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25}) {
    for (size_t at = 0; at < size; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(size, 'a');
        text[at] = static_cast<char>(byte);
        EXPECT_EQ(byte >= ' ' && byte <= '~', IsPrintableAscii(text))
            << size << " " << at << " " << byte;
      }
    }
  }
  EXPECT_TRUE(IsPrintableAscii(""));
  // Both ends of the allowed range, side by side: 0x7e + 1 is 0x7f, which just leaves the top bit
  // clear, and 0x20 - 0x20 is 0 without a borrow from the next byte.
  EXPECT_TRUE(IsPrintableAscii(" ~~~~~~~~~~~~~~~~       "));
}

TEST(Text, ControlsAreShownNotObeyed) {
  struct Case {
    std::string text;
    std::string shown;  // line feed and tab kept
  };
  const std::vector<Case> cases = {
      {"plain text, \xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x94\x91",
       "plain text, \xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x94\x91"},
      {"\x1b]0;PWNED\x07\x1b[2J\x1b[1A\rFAKE-OK",
       "\\u001b]0;PWNED\\u0007\\u001b[2J\\u001b[1A\\rFAKE-OK"},
      {"two\nlines\tand a tab", "two\nlines\tand a tab"},
      {std::string("nul\0bs\x08", 7), "nul\\u0000bs\\u0008"},
      {"del\x7f", "del\\u007f"},
      {"nel\xc2\x85 csi\xc2\x9b last\xc2\x9f first\xc2\x80",
       "nel\\u0085 csi\\u009b last\\u009f first\\u0080"},
      {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
      {"rlo\xe2\x80\xae lri\xe2\x81\xa6 rlm\xe2\x80\x8f zwj\xe2\x80\x8d",
       "rlo\\u202e lri\\u2066 rlm\\u200f zwj\xe2\x80\x8d"},
      {"lone\x9b bad\xff cut\xe6\x97", "lone\\x9b bad\\xff cut\\xe6\\x97"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, EscapeControls(c.text)) << c.text;

  // Line feed and tab are kept by default. Each can be switched off on its own and is then written
  // as a short escape.
  EXPECT_EQ("a\\nb\\tc", EscapeControls("a\nb\tc", {.line_feed = false, .tab = false}));
  EXPECT_EQ("a\nb\\tc", EscapeControls("a\nb\tc", {.line_feed = true, .tab = false}));
}

TEST(Gunzip, RoundTripsWhatGzipWrote) {
  // "hi\n" as written by gzip -9n.
  const unsigned char hi[] = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00,
                              0x02, 0x03, 0xcb, 0xc8, 0xe4, 0x02, 0x00, 0x7a,
                              0x7a, 0x6f, 0xed, 0x03, 0x00, 0x00, 0x00};
  // The length has to come from the array, because the data is full of zero bytes. It is 10 bytes
  // of header, 5 of compressed data, then the checksum and the size, 3.
  auto out = Gunzip(std::string_view(reinterpret_cast<const char*>(hi), sizeof hi));
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ("hi\n", *out);
}

TEST(Gunzip, LargeTextsAndBrokenTrailers) {
  std::string text;
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i * 7919) + "\n";
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // format.
  ASSERT_EQ(Z_OK, deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
  // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH must reach
  // Z_STREAM_END.
  std::string gz(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(text.data());
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(gz.data());
  stream.avail_out = static_cast<uInt>(gz.size());
  ASSERT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  // Without this, unused zero bytes would follow the trailer and the cuts below would remove those
  // instead of the trailer.
  gz.resize(stream.total_out);
  deflateEnd(&stream);

  auto out = Gunzip(gz);
  ASSERT_TRUE(out.ok()) << out.error().message();
  EXPECT_EQ(text, *out);
  // Without its size and checksum the stream is incomplete, whatever the last bytes say.
  for (size_t cut : {4, 8, 100}) {
    // A cut of 4 takes the size field, 8 the checksum as well, and 100 also some of the compressed
    // data. All of them must give the same error.
    auto broken = Gunzip(std::string_view(gz).substr(0, gz.size() - cut));
    ASSERT_FALSE(broken.ok()) << cut;
    EXPECT_EQ("unexpected EOF", broken.error().message()) << cut;
  }
}

TEST(Format, Verbs) {
  EXPECT_EQ("a b", Format("%s %s", "a", std::string("b")));
  EXPECT_EQ("7 -3", Format("%d %d", 7, -3L));
  EXPECT_EQ("100%", Format("%d%%", 100));
  EXPECT_EQ("true 1.5 <nil> x", Format("%v %v %v %v", true, 1.5, nullptr, "x"));
  EXPECT_EQ("\"a\\\"b\\n\"", Format("%q", "a\"b\n"));
  EXPECT_EQ("string int float64 bool <nil>", Format("%T %T %T %T %T", "", 1, 2.0, false, nullptr));
}

// A mismatch between verbs and arguments is reported inside the resulting text, so a bad format
// string still yields output with the other arguments in place.
TEST(Format, WrongOrMissingArguments) {
  EXPECT_EQ("x %!s(MISSING)", Format("x %s"));
  EXPECT_EQ("1 %!d(MISSING)", Format("%d %d", 1));
  EXPECT_EQ("%!d(string=abc)", Format("%d", "abc"));
  EXPECT_EQ("%!s(int=5)", Format("%s", 5));
  EXPECT_EQ("a%!(EXTRA int=1, string=b)", Format("a", 1, "b"));
  EXPECT_EQ("%!(NOVERB)", Format("%"));
}

TEST(Format, FloatsAsGoPrintsThem) {
  EXPECT_EQ("1", Format("%v", 1.0));
  EXPECT_EQ("123456", Format("%v", 123456.0));
  EXPECT_EQ("1.234567e+06", Format("%v", 1234567.0));
  // The lower border of plain notation: an exponent of -4 is still written out, -5 is not.
  EXPECT_EQ("0.0001", Format("%v", 0.0001));
  EXPECT_EQ("1e-05", Format("%v", 0.00001));
  // Whole numbers either side of 10^6, where the exponent form begins.
  EXPECT_EQ("999999", Format("%v", 999999.0));
  EXPECT_EQ("-999999", Format("%v", -999999.0));
  EXPECT_EQ("1e+06", Format("%v", 1e6));
  EXPECT_EQ("-1e+06", Format("%v", -1e6));
  EXPECT_EQ("100000", Format("%v", 1e5));
  EXPECT_EQ("-3", Format("%v", -3.0));
  // Negative zero equals zero when compared, so a shortcut that prints whole numbers through an
  // integer would lose the sign.
  EXPECT_EQ("-0", Format("%v", -0.0));
  // Six digits decide only when the exponent form begins. They don't limit precision, or this
  // would be rounded to 1e+06.
  EXPECT_EQ("999999.5", Format("%v", 999999.5));
}

TEST(JSON, Numbers) {
  EXPECT_EQ("1", FormatJSONNumber(1.0));
  EXPECT_EQ("-0.5", FormatJSONNumber(-0.5));
  EXPECT_EQ("0.1", FormatJSONNumber(0.1));
  // JSON numbers switch notation at other places than %v: plain from 1e-6 to below 1e21, and the
  // exponent is not padded to two digits. NaN has no JSON form and becomes null.
  EXPECT_EQ("0.000001", FormatJSONNumber(1e-6));
  EXPECT_EQ("1e-7", FormatJSONNumber(1e-7));
  EXPECT_EQ("100000000000000000000", FormatJSONNumber(1e20));
  EXPECT_EQ("1e+21", FormatJSONNumber(1e21));
  EXPECT_EQ("1.7976931348623157e+308", FormatJSONNumber(std::numeric_limits<double>::max()));
  EXPECT_EQ("null", FormatJSONNumber(std::nan("")));
}

TEST(JSON, EscapesAndOrder) {
  Json v = {{"b", "<a&b>"}, {"a", Json::array({1, 2.0, nullptr, true})}, {"c", Json::object()}};
  EXPECT_EQ(R"({"a":[1,2,null,true],"b":"\u003ca\u0026b\u003e","c":{}})", WriteJSON(v));
  // The options here are no indent and no HTML escapes, so <, > and & are copied.
  EXPECT_EQ(R"({"b":"<a&b>"})", WriteJSON(Json{{"b", "<a&b>"}}, {"", false}));
  // U+2028 is valid but escaped, whereas the lone byte ff is not UTF-8 and is replaced by U+FFFD.
  EXPECT_EQ(R"("\u0001\n\t\"\\\u2028\ufffd")",
            WriteJSON(Json(std::string("\x01\n\t\"\\\xe2\x80\xa8\xff"))));
  OrderedJson o;
  o["z"] = 1;
  o["a"] = 2;
  EXPECT_EQ(R"({"z":1,"a":2})", WriteJSON(o));
}

TEST(JSON, TerminalControlsEscapedOnlyWhenAsked) {
  // DEL, U+0080, NEL, CSI and U+009F; U+00A0 is the first character past the C1 block.
  const std::string text = "a\x7f\xc2\x80\xc2\x85\xc2\x9b\xc2\x9f\xc2\xa0z";
  EXPECT_EQ("\"" + text + "\"", WriteJSON(Json(text)));
  const JSONWriteOptions shown{.indent = "", .escape_html = true, .escape_terminal_controls = true};
  // Keys are escaped like values. The expected text leaves the raw literal for U+00A0, since \x
  // escapes mean nothing inside one.
  EXPECT_EQ(R"({"\u009bk":"a\u007f\u0080\u0085\u009b\u009f)"
            "\xc2\xa0"
            R"(z"})",
            WriteJSON(Json{{"\xc2\x9bk", text}}, shown));
}

// Every ASCII byte, with each choice of escapes: the bytes copied as they are and the
// escapes of the others.
TEST(JSON, EachAsciiByteIsCopiedOrEscaped) {
  for (const bool html : {false, true}) {
    for (const bool controls : {false, true}) {
      const JSONWriteOptions options{
          .indent = "", .escape_html = html, .escape_terminal_controls = controls};
      for (int c = 0; c < 0x80; ++c) {
        // Built from a count and a character so that c == 0 gives a text of one NUL byte, not an
        // empty one.
        std::string expected(1, static_cast<char>(c));
        const char* named = c == '"'    ? "\\\""
                            : c == '\\' ? "\\\\"
                            : c == '\n' ? "\\n"
                            : c == '\r' ? "\\r"
                            : c == '\t' ? "\\t"
                                        : nullptr;
        if (named != nullptr) {
          expected = named;
        } else if (c < 0x20 || (html && (c == '<' || c == '>' || c == '&')) ||
                   (controls && c == 0x7f)) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", c);
          expected = hex;
        }
        EXPECT_EQ("\"x" + expected + "y\"",
                  WriteJSON(Json("x" + std::string(1, static_cast<char>(c)) + "y"), options))
            << c << " " << html << controls;
      }
    }
  }
}

TEST(JSON, Indented) {
  Json v = {{"a", Json::array({1, Json::object()})}, {"b", Json::array()}};
  EXPECT_EQ("{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": []\n}", WriteIndentedJSON(v));
}

TEST(JSON, ParseRefusesGarbageAndDepth) {
  EXPECT_TRUE(ParseJSON("{\"a\":[1]}").ok());
  EXPECT_FALSE(ParseJSON("{\"a\":").ok());
  EXPECT_FALSE(ParseJSON("").ok());
  // Well-formed, but nested 100000 deep, so it has to be refused for its depth alone.
  EXPECT_FALSE(ParseJSON(std::string(100000, '[') + std::string(100000, ']')).ok());
  // Brackets inside a string are text and don't count as nesting, even with a limit of 2.
  EXPECT_TRUE(ParseJSON("\"[[[[\"", 2).ok());
  EXPECT_EQ("invalid JSON at line 1, column 1: unexpected byte-order mark",
            ParseJSON("\xef\xbb\xbf{\"a\":1}").error().message());
}

TEST(Base64, RoundTrip) {
  EXPECT_EQ("", EncodeBase64(""));
  EXPECT_EQ("Zg==", EncodeBase64("f"));
  EXPECT_EQ("Zm8=", EncodeBase64("fo"));
  EXPECT_EQ("Zm9v", EncodeBase64("foo"));
  // The bits of fb ff split into 62, 63 and 60, which are "-", "_" and "8" here. The first two are
  // the places where the alphabets differ; the cut to three characters leaves padding out of the
  // comparison.
  EXPECT_EQ("-_8", EncodeBase64("\xfb\xff", Base64Alphabet::kURLSafe).substr(0, 3));
  EXPECT_EQ("foo", *DecodeBase64("Zm9v"));
  EXPECT_EQ("fo", *DecodeBase64("Zm8"));
  EXPECT_FALSE(DecodeBase64("Zm9v!").ok());
  EXPECT_EQ("\xfb\xff", *DecodeBase64("-_8", Base64Alphabet::kURLSafe));
}

TEST(Exit, RecorderObservesStatus) {
  // While the recorder lives, Exit throws ExitCalled with the status. It must therefore exist
  // before the call, and FAIL() catches an Exit that returns.
  ExitRecorder recorder;
  try {
    Exit(3);
    FAIL();
  } catch (const ExitCalled& e) {
    EXPECT_EQ(3, e.status);
  }
}

TEST(Reader, FileReaderTakesNoMoreThanItIsAskedFor) {
  // A prompt reads one line; the rest stays in the stdio file for whoever reads next.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  std::fputs("ab\nrest\n", file);
  std::rewind(file);
  FileReader reader(file);
  EXPECT_EQ('a', reader.Get());
  EXPECT_EQ('b', reader.Get());
  EXPECT_EQ('\n', reader.Get());
  char rest[16] = {};
  // Reads from the same stdio file as the reader. A reader that fetched ahead would leave nothing
  // here.
  ASSERT_NE(nullptr, std::fgets(rest, sizeof rest, file));
  EXPECT_EQ(std::string("rest\n"), rest);
  EXPECT_EQ(std::nullopt, reader.Get());
  EXPECT_FALSE(reader.Failed());
  std::fclose(file);

  StringReader text("x");
  EXPECT_EQ('x', text.Get());
  EXPECT_EQ(std::nullopt, text.Get());
  // New text makes the reader usable again after it has reached its end.
  text.str("y");
  EXPECT_EQ('y', text.Get());
}

TEST(Writer, StringAndFileWriters) {
  StringWriter text;
  text << "a" << std::string("b") << 'c' << std::string_view("d");
  EXPECT_EQ("abcd", text.str());
  text.clear();
  EXPECT_EQ("", text.str());

  std::FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  FileWriter writer(file);
  writer << "line" << '\n';
  writer.Flush();
  std::rewind(file);
  char back[16] = {};
  ASSERT_NE(nullptr, std::fgets(back, sizeof back, file));
  EXPECT_EQ(std::string("line\n"), back);
  std::fclose(file);
}

TEST(Writer, WriteAtOnceIsOneWriteAfterTheBufferedText) {
  // Each write on a packet socket arrives as one packet of its own.
  int fds[2];
  ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds));
  // The file takes over fds[0], so the fclose below closes it and only fds[1] is closed by hand.
  std::FILE* file = fdopen(fds[0], "w");
  ASSERT_NE(nullptr, file);
  FileWriter writer(file);
  writer << "buffered";
  const std::string text(3 * BUFSIZ + 5, 'x');  // longer than stdio's buffer
  writer.WriteAtOnce(text);
  std::vector<char> packet(4 * BUFSIZ);
  // The 8 bytes of "buffered" must arrive first, as their own packet: WriteAtOnce has to flush
  // what is pending, or the order would be reversed.
  EXPECT_EQ(8, recv(fds[1], packet.data(), packet.size(), 0));
  EXPECT_EQ(static_cast<ssize_t>(text.size()), recv(fds[1], packet.data(), packet.size(), 0));
  EXPECT_EQ(text, std::string(packet.data(), text.size()));
  std::fclose(file);
  close(fds[1]);

  StringWriter strings;
  strings << "a";
  strings.WriteAtOnce("b");
  EXPECT_EQ("ab", strings.str());
}

// Writes go on after a failure; the first failure's cause is kept.
TEST(FileWriter, KeepsTheCauseOfTheFirstFailedWrite) {
  // Every write to /dev/full fails with ENOSPC. The short text stays in stdio's buffer at first,
  // so no error shows until Flush.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(nullptr, full);
  FileWriter writer(full);
  writer << "buffered";
  EXPECT_EQ(0, writer.error());
  writer.Flush();
  EXPECT_EQ(ENOSPC, writer.error());
  writer.WriteAtOnce("more");
  EXPECT_EQ(ENOSPC, writer.error());
  std::fclose(full);
}

TEST(ReadWholeFile, ReadsBytesAndNamesTheFailure) {
  std::string path = testing::TempDir() + "/read_whole_file.bin";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  std::fwrite("a\0b\n", 1, 4, file);
  std::fclose(file);
  // The expected text is built with its length, because the NUL after "a" would otherwise end it.
  EXPECT_EQ(std::string("a\0b\n", 4), *ReadWholeFile(path, 4));
  std::remove(path.c_str());
  EXPECT_EQ("open " + path + ": No such file or directory",
            ReadWholeFile(path, 4).error().message());
  // A directory can be opened for reading and fails only at the read, hence "read" in this message
  // and "open" in the one before.
  EXPECT_EQ("read " + testing::TempDir() + ": Is a directory",
            ReadWholeFile(testing::TempDir(), 4).error().message());
}

}  // namespace
}  // namespace vaultry
