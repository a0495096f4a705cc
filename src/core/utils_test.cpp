#include "core/utils.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "core/detailed_response.h"
#include "core/log.h"

namespace vaultry::core {
namespace {

TEST(UtilsTest, MimeTypes) {
  struct Case {
    const char* type;
    bool json, patch;
  } cases[] = {
      {"application/json", true, false},
      {"Application/JSON; charset=utf-8", true, false},
      {"application/merge-patch+json", true, false},
      {"application/json-patch+json", false, true},
      {"application/json-patch+json;x", false, true},
      {"application/jsonx", false, false},
      {"text/json", false, false},
      {"", false, false},
  };
  // Both predicates run on each row. "application/json-patch+json" begins with "application/json",
  // but the next character is '-', so it does not count as plain JSON.
  for (const Case& c : cases) {
    EXPECT_EQ(c.json, IsJSONMimeType(c.type)) << c.type;
    EXPECT_EQ(c.patch, IsJSONPatchMimeType(c.type)) << c.type;
  }
}

TEST(UtilsTest, SmallHelpers) {
  EXPECT_TRUE(IsNil(nullptr));
  EXPECT_TRUE(IsNil(std::optional<int>()));
  EXPECT_TRUE(IsNil(std::shared_ptr<int>()));
  EXPECT_TRUE(IsNil(std::function<void()>()));
  EXPECT_TRUE(IsNil(Json()));
  EXPECT_FALSE(IsNil(std::optional<int>(0)));
  EXPECT_FALSE(IsNil(std::string()));
  EXPECT_FALSE(IsNil(0));

  EXPECT_TRUE(HasBadFirstOrLastChar("{x"));
  EXPECT_TRUE(HasBadFirstOrLastChar("x\""));
  EXPECT_FALSE(HasBadFirstOrLastChar("x{y}z"));
  EXPECT_FALSE(HasBadFirstOrLastChar(""));

  EXPECT_TRUE(SliceContains({"a", "B"}, "B"));
  EXPECT_FALSE(SliceContains({"a", "B"}, "b"));
  // time() reads the kernel's coarse clock, which may still show the
  // previous second when the precise clock has already passed it.
  const int64_t before = std::time(nullptr);
  const int64_t now = GetCurrentTime();
  EXPECT_LE(before, now);
  EXPECT_LE(now, static_cast<int64_t>(std::time(nullptr)) + 1);
}

TEST(LoggerTest, LevelsPrefixesAndWriters) {
  StringWriter info, error;
  auto info_writer = std::make_shared<LineWriter>(&info, "", false);
  auto error_writer = std::make_shared<LineWriter>(&error, "", false);
  // At the warn level, warnings go to the first writer and errors to the second, while info and
  // debug lines are dropped.
  std::shared_ptr<Logger> logger = NewLogger(kLevelWarn, info_writer, error_writer);
  logger->Error("e %d", 1);
  logger->Warn("w %s", "x");
  logger->Info("hidden");
  logger->Debug("hidden");
  EXPECT_EQ("[Error] e 1\n", error.str());
  EXPECT_EQ("[Warn] w x\n", info.str());
  EXPECT_TRUE(logger->IsLogLevelEnabled(kLevelWarn));
  EXPECT_FALSE(logger->IsLogLevelEnabled(kLevelInfo));
  // This level silences even errors, so the error text below is still the single earlier line.
  logger->SetLogLevel(kLevelNone);
  logger->Error("nothing");
  EXPECT_EQ("[Error] e 1\n", error.str());

  StringWriter timed;
  LineWriter writer(&timed, "", true);
  // The stamp takes 19 characters; with the space, "line" and the line feed that makes 19 + 1 + 4
  // + 1 = 25.
  writer.Println("line");
  // "2006/01/02 15:04:05 line"
  EXPECT_EQ(25u, timed.str().size());
  EXPECT_EQ('/', timed.str()[4]);
  EXPECT_EQ(" line\n", timed.str().substr(19));
}

TEST(DetailedResponseTest, StringForm) {
  DetailedResponse response;
  response.StatusCode = 404;
  response.Headers = {{"Content-Type", {"text/html"}}};
  // The raw bytes are printed as base64, so these three become "PGI+".
  response.RawResult = "<b>";
  EXPECT_EQ(
      "{\n"
      "    \"StatusCode\": 404,\n"
      "    \"Headers\": {\n"
      "        \"Content-Type\": [\n"
      "            \"text/html\"\n"
      "        ]\n"
      "    },\n"
      "    \"Result\": null,\n"
      "    \"RawResult\": \"PGI+\"\n"
      "}\n",
      response.String());
  EXPECT_EQ(nullptr, response.GetResultAsMap());
  // "b" is given first but prints after "a", and "<" prints as an escape.
  response.Result = Json{{"b", 1}, {"a", "<"}};
  response.RawResult.reset();
  EXPECT_NE(nullptr, response.GetResultAsMap());
  EXPECT_NE(std::string::npos,
            response.String().find("\"Result\": {\n        \"a\": \"\\u003c\",\n        \"b\": 1\n "
                                   "   },\n    \"RawResult\": null\n"));
}

}  // namespace
}  // namespace vaultry::core
