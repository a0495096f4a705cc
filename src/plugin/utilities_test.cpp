/*
 * Runs the command utilities against in-memory streams and checks the text they leave on the
 * output and error writers, and what they return or write to files. Each test gets a fresh
 * fixture, so output format, query, quiet mode and input source don't carry over between tests.
 * Within a test they do persist, as does the captured text, so it is cleared between steps that
 * compare it whole. Where a call has to end the process, the exit arrives as an exception, and the
 * test compares its status and then the text written before it.
 */
#include "plugin/utilities.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/exit.h"
#include "base/temp_dir.h"
#include "http/body_reader.h"

namespace vaultry::plugin {
namespace {

// A Utils over string streams; colour is off and the translate functions are the
// identity, so the texts are the message IDs and the English host-SDK words.
struct PluginUtils : ::testing::Test {
  StringReader in;
  StringWriter out, err;
  // Declaration order matters here: members are initialised from top to bottom, so the streams
  // exist before the UI that is built on them, and the UI before `utils`, which keeps a reference
  // to it. Destruction runs the other way round.
  std::unique_ptr<terminal::UI> ui = terminal::NewUI(in, out, err);
  Utils utils{*ui};

  // Runs `f`, which must end the process, and returns the exit status.
  template <typename F>
  int ExitStatusOf(F f) {
    // Has to be in place before `f` runs, so that ending the process reaches the catch below as
    // ExitCalled.
    ExitRecorder recorder;
    try {
      f();
    } catch (const ExitCalled& e) {
      return e.status;
    }
    // Records the failure without leaving the function; the -1 then also differs from the status 1
    // that the callers expect.
    ADD_FAILURE() << "did not exit";
    return -1;
  }
};

TEST_F(PluginUtils, HandleErrorWithoutErrorDoesNothing) {
  // Should the call exit after all, the recorder turns that into an exception that fails this test
  // rather than ending the whole test program.
  ExitRecorder recorder;
  utils.HandleError(Error(), "message");
  EXPECT_EQ("", err.str());
  EXPECT_EQ("", out.str());
}

TEST_F(PluginUtils, HandleErrorPrintsFailureBlockLiterallyAndExitsWithOne) {
  // Both texts carry percent signs, so passing either through a printf-style format would change
  // the output or read arguments that aren't there.
  EXPECT_EQ(1, ExitStatusOf([&] { utils.HandleError(Error("100%d done %s"), "Error 50%"); }));
  EXPECT_EQ("FAILED\nError 50%:\n100%d done %s\n\n", err.str());
  EXPECT_EQ("", out.str());
}

TEST_F(PluginUtils, HandleErrorInQuietModeKeepsOnlyMessageAndCause) {
  utils.InitializeLogger(true);
  EXPECT_EQ(1, ExitStatusOf([&] { utils.HandleError(Error("cause"), "message"); }));
  // Compared with the normal block, quiet mode drops the "FAILED" line and the blank line at the
  // end.
  EXPECT_EQ("message:\ncause\n", err.str());
}

TEST_F(PluginUtils, MachineReadableFormats) {
  // The whole name has to match, in any case: "jsonx" counts as human-readable, and so do an empty
  // and an unknown format.
  const std::pair<const char*, bool> cases[] = {
      {"table", true}, {"", true},      {"xml", true},   {"jsonx", true},
      {"json", false}, {"JSON", false}, {"Yaml", false}, {"yaml", false},
  };
  for (const auto& [format, human] : cases) {
    // Written through the exposed reference, as the global options do it, which also shows that
    // this is the storage the check reads.
    utils.ExposeOutputFormatVar() = format;
    EXPECT_EQ(human, utils.OutputIsNotMachineReadable()) << format;
  }
}

TEST_F(PluginUtils, ProgressLineAndOkOnlyForHumansAndNotWhenQuiet) {
  utils.OutputFormat = "table";
  utils.ConfirmRunningCommand();
  utils.Ok();
  EXPECT_EQ("...\nOK\n", out.str());

  out.clear();
  utils.OutputFormat = "json";
  utils.ConfirmRunningCommand();
  utils.Ok();
  EXPECT_EQ("", out.str());

  // Back to a format that does print, so that quiet mode alone accounts for the silence that
  // follows.
  utils.OutputFormat = "table";
  utils.InitializeLogger(true);
  utils.ConfirmRunningCommand();
  utils.Ok();
  utils.Say("said");
  EXPECT_EQ("", out.str());
}

TEST_F(PluginUtils, JsonOptionValuesFromFiles) {
  TempDir scratch("vaultry-utils");
  const std::filesystem::path dir = scratch.path();
  // Each temporary stream closes at the end of its statement, so the contents are on disk before
  // they are read back.
  std::ofstream(dir / "res.json") << "[1]";
  std::ofstream(dir / "@at.json") << "{}";
  // The option values below are relative names, and the expected error texts repeat them as given.
  std::filesystem::current_path(dir);

  EXPECT_EQ("[1]", utils.GetJsonStringAsBytes("@res.json"));
  // Only the first "@" is the marker; the rest, "@at.json", is the file's name.
  EXPECT_EQ("{}", utils.GetJsonStringAsBytes("@@at.json"));
  EXPECT_EQ("res.json", utils.GetJsonStringAsBytes("res.json"));
  EXPECT_EQ("", utils.GetJsonStringAsBytes(""));
  // "@-" is standard input; a file named "-" is reached through a path.
  std::ofstream(dir / "-") << "file named dash";
  in.str("[\"from\", \"stdin\"]\n");
  utils.SetInput(in);
  EXPECT_EQ("[\"from\", \"stdin\"]\n", utils.GetJsonStringAsBytes("@-"));
  EXPECT_EQ("file named dash", utils.GetJsonStringAsBytes("@./-"));

  // A lone "@" is not a literal value but names a file with an empty name, hence the gap in "open
  // : ".
  EXPECT_EQ(1, ExitStatusOf([&] { utils.GetJsonStringAsBytes("@"); }));
  EXPECT_EQ(0u, err.str().find("FAILED\nfile-reading-error:\nopen : "));
  err.clear();
  EXPECT_EQ(1, ExitStatusOf([&] { utils.GetJsonStringAsBytes("@missing.json"); }));
  EXPECT_EQ(0u, err.str().find("FAILED\nfile-reading-error:\nopen missing.json: "));

  // Leaves the scratch directory before `scratch` goes out of scope, so later tests don't start
  // inside it.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
}

// Standard input is bounded as option files are, at 16 MiB.
TEST_F(PluginUtils, JsonOptionValueFromStandardInputIsBounded) {
  // 16 << 20 is 16777216 bytes. An input of exactly that size is accepted whole; one more byte
  // ends the process instead of being cut off.
  const size_t bound = size_t{16} << 20;
  in.str(std::string(bound, ' '));
  utils.SetInput(in);
  EXPECT_EQ(bound, utils.GetJsonStringAsBytes("@-").size());
  // SetInput keeps a pointer to `in`, so refilling the reader is enough.
  in.str(std::string(bound + 1, ' '));
  EXPECT_EQ(1, ExitStatusOf([&] { utils.GetJsonStringAsBytes("@-"); }));
  EXPECT_EQ("FAILED\nfile-reading-error:\nread standard input: the input is larger than 16 MiB\n\n",
            err.str());
}

std::shared_ptr<core::DetailedResponse> Response(int status, core::ResultValue result,
                                                 std::optional<std::string> raw = std::nullopt) {
  auto response = std::make_shared<core::DetailedResponse>();
  response->StatusCode = status;
  response->Result = std::move(result);
  response->RawResult = std::move(raw);
  return response;
}

TEST_F(PluginUtils, ResultsArePrintedInTheChosenForm) {
  const Json result = {{"b", 2}, {"a", "<x>"}};
  utils.OutputFormat = "JSON";
  utils.ProcessResponse(Response(200, result), Error());
  EXPECT_EQ("{\n  \"a\": \"\\u003cx\\u003e\",\n  \"b\": 2\n}\n", out.str());

  // No result at all is printed as null, or as nothing to show in a table.
  out.clear();
  utils.ProcessResponse(Response(200, std::monostate()), Error());
  EXPECT_EQ("null\n", out.str());
  out.clear();
  utils.OutputFormat = "table";
  utils.ProcessResponse(Response(200, std::monostate()), Error());
  EXPECT_EQ("no-data-for-table\n", out.str());
  EXPECT_EQ("", err.str());
}

TEST_F(PluginUtils, EmptyResponsesEndWithOkOrAnEmptyText) {
  // The empty text is printed as a quoted empty string, and the YAML form ends with one line break
  // more than the JSON form.
  const std::pair<const char*, const char*> cases[] = {
      {"table", "OK\n"}, {"json", "\"\"\n"}, {"yaml", "\"\"\n\n"}};
  for (const auto& [format, printed] : cases) {
    out.clear();
    utils.OutputFormat = format;
    // A body the service sent anyway is not printed.
    utils.ProcessEmptyResponse(Response(204, Json{{"ignored", true}}), Error());
    EXPECT_EQ(printed, out.str()) << format;
  }
}

TEST_F(PluginUtils, ErrorDocumentsAreTablesOnStandardErrorWhateverTheFormat) {
  // Both settings would change a normal result; the error document is printed as a full table in
  // spite of them. Its row joins the `message` of the entry in `errors` with the top-level
  // `status_code`.
  utils.OutputFormat = "json";
  utils.JMESQuery = "nothing";
  const Json document = {{"errors", Json::array({{{"message", "gone"}}})}, {"status_code", 404}};
  EXPECT_EQ(1,
            ExitStatusOf([&] { utils.ProcessResponse(Response(404, document), Error("gone")); }));
  EXPECT_EQ("", out.str());
  EXPECT_EQ(
      "FAILED\n\n\n"
      "status_code   message   \n"
      "404           gone   \n",
      err.str());

  // Quiet: only the empty message line before the table.
  err.clear();
  utils.InitializeLogger(true);
  EXPECT_EQ(1, ExitStatusOf([&] {
              utils.ProcessEmptyResponse(Response(404, Json{{"message", "m"}}), Error("m"));
            }));
  EXPECT_EQ("\n             \nmessage   m   \n", err.str());
}

TEST_F(PluginUtils, FailuresWithoutADocument) {
  struct Case {
    std::shared_ptr<core::DetailedResponse> response;
    Error error;
    const char* cause;
  };
  // The cause is picked in this order: a fixed text when there is neither response nor error, the
  // raw body when the response has one, otherwise the error's own text. The last case shows that
  // an error counts as a failure even with status 200.
  const Case cases[] = {
      {nullptr, Error(), "no-service-response-error"},
      {nullptr, Error("connection refused"), "connection refused"},
      {Response(502, std::monostate(), "<html>bad gateway</html>"), Error("Bad Gateway"),
       "<html>bad gateway</html>"},
      {Response(500, std::monostate()), Error("Internal Server Error"), "Internal Server Error"},
      // A success answer of "null" that its model cannot be decoded from.
      {Response(200, Json()), Error("input to unmarshall is nil"), "input to unmarshall is nil"},
  };
  for (const Case& c : cases) {
    err.clear();
    utils.OutputFormat = "yaml";
    EXPECT_EQ(1, ExitStatusOf([&] { utils.ProcessResponse(c.response, c.error); })) << c.cause;
    EXPECT_EQ(std::string("FAILED\nresponse-processing-error:\n") + c.cause + "\n\n", err.str());
  }
  // Nothing in the loop clears `out`, so this one check covers all the cases.
  EXPECT_EQ("", out.str());
}

// A raw body is text from the network: its controls are shown, not obeyed, and a long one
// is cut at a character boundary at 64 KiB. (The identity translate function leaves the
// note's count out; the end-to-end tests read it in English.)
TEST_F(PluginUtils, FailureTextsShowControlsAndCutLongBodies) {
  // Three bytes in UTF-8. After 65535 letters only its first byte would fit within 65536, so the
  // whole character is dropped and 65535 bytes remain before the note.
  const std::string euro = "\xe2\x82\xac";
  struct Case {
    const char* what;
    std::string body;
    std::string cause;
  };
  const Case cases[] = {
      {"escape sequences", "\x1b]0;PWNED\x07\x1b[2J\x1b[1A\rFAKE-OK\tkept\nkept\xc2\x9b",
       "\\u001b]0;PWNED\\u0007\\u001b[2J\\u001b[1A\\rFAKE-OK\tkept\nkept\\u009b"},
      {"exactly 64 KiB", std::string(65536, 'a'), std::string(65536, 'a')},
      {"one byte more", std::string(65537, 'a'), std::string(65536, 'a') + "\nbytes-not-shown"},
      {"a character across the cut", std::string(65535, 'a') + euro + "z",
       std::string(65535, 'a') + "\nbytes-not-shown"},
      {"a control past the cut", std::string(65536, 'a') + "\x1b[2J",
       std::string(65536, 'a') + "\nbytes-not-shown"},
  };
  for (const Case& c : cases) {
    err.clear();
    EXPECT_EQ(1, ExitStatusOf([&] {
                utils.ProcessResponse(Response(500, std::monostate(), c.body), Error("500"));
              }))
        << c.what;
    EXPECT_EQ("FAILED\nresponse-processing-error:\n" + c.cause + "\n\n", err.str()) << c.what;
  }
}

TEST_F(PluginUtils, WriteFileCopiesStreamsOnly) {
  TempDir dir("vaultry-write");
  const std::string path = dir / "answer.bin";
  // Longer than the new contents, so a file that wasn't truncated would keep a visible tail.
  std::ofstream(path) << "old contents, longer than the new";

  EXPECT_TRUE(
      utils.WriteFile(std::shared_ptr<http::Reader>(http::NewStringReader("new")), path).ok());
  std::ifstream copied(path);
  EXPECT_EQ("new", std::string(std::istreambuf_iterator<char>(copied), {}));

  Error error = utils.WriteFile(Json("not a stream"), path);
  EXPECT_EQ("file-conversion-error", error.message());
  // The failed call still emptied the file, so the "new" written above is gone.
  EXPECT_EQ(0u, std::filesystem::file_size(path));
  EXPECT_FALSE(utils.WriteFile(Json(), dir / "no/such/dir").ok());
}

TEST_F(PluginUtils, ConfirmDelete) {
  EXPECT_TRUE(utils.ConfirmDelete(true));
  EXPECT_EQ("", out.str());
  in.str("y\n");
  utils.SetInput(in);
  EXPECT_TRUE(utils.ConfirmDelete(false));
  // With no input left the required question has no answer; that ends the process and isn't taken
  // as a "no".
  in.str("");
  EXPECT_EQ(1, ExitStatusOf([&] { utils.ConfirmDelete(false); }));
  EXPECT_EQ(0u, err.str().find("FAILED\nconfirmation-error:\n"));
}

}  // namespace
}  // namespace vaultry::plugin
