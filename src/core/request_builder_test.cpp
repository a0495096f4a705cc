/*
 * Checks the request builder, ConvertSlice and the gzip reader through the texts they produce:
 * URLs, headers, body bytes and error messages. Most builder tests resolve a URL, add content,
 * call Build and read the finished request, while others look at the builder's public members
 * directly. Bodies are streams, so a test reads a body once and compares the whole text. Expected
 * strings are exact, so changes to field order, escaping or line ends show up here.
 */
#include "core/request_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "core/gzip.h"

namespace vaultry::core {
namespace {

// Consumes the body, so a second call on the same request would not see the content again. A read
// error is not handled; the tests use it on bodies that can be read.
std::string Body(http::Request& request) { return *http::ReadAll(*request.body); }

// gzip-decodes `data`; "" when it is not a complete gzip stream.
std::string Gunzip(const std::string& data) {
  // The value 15 asks zlib for the largest window, and adding 16 makes it accept the gzip format
  // alone. Plain zlib data would be refused.
  z_stream stream{};
  inflateInit2(&stream, 15 + 16);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[65536];
  int status = Z_OK;
  // Inflate returns Z_OK while there is more to do, Z_STREAM_END at the gzip trailer, and another
  // status for damaged or truncated input. The output buffer is reset for each round, and just the
  // bytes written to it are appended.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END ? out : "";
}

// Covers the slash handling at the join: both sides, neither side, and a doubled slash of which
// one remains.
TEST(RequestBuilderTest, ResolvesServiceURLAndPathTemplate) {
  struct Case {
    std::string service, path, want;
  } cases[] = {
      {"https://h/", "/api/v1/secrets", "https://h/api/v1/secrets"},
      {"https://h", "api", "https://h/api"},
      {"https://h//", "/x", "https://h//x"},
      {"https://h/base", "", "https://h/base"},
  };
  for (const Case& c : cases) {
    RequestBuilder builder("GET");
    // An empty value is an error once parameters are looked at. Passing this map together with the
    // empty path therefore shows that an empty template skips them.
    std::map<std::string, std::string> params{{"unused", ""}};
    ASSERT_TRUE(
        builder.ResolveRequestURL(c.service, c.path, c.path.empty() ? &params : nullptr).ok());
    EXPECT_EQ(c.want, builder.URL->String()) << c.service << " + " << c.path;
  }
}

TEST(RequestBuilderTest, PathParametersAreOneEncodedSegment) {
  RequestBuilder builder("GET");
  // The value mixes bytes that must be encoded ("/", space, "?", ";", "%" and the two bytes of
  // "é") with the punctuation that must stay.
  std::map<std::string, std::string> params{{"secret_type", "arbitrary"},
                                            {"id", "a/b c?;%é~$&+:=@"}};
  ASSERT_TRUE(
      builder.ResolveRequestURL("https://h", "/api/v1/secrets/{secret_type}/{id}", &params).ok());
  // Reads the path from the built request, so the test also covers that Build keeps %2F instead of
  // turning it back into a slash.
  http::Request request = *builder.Build();
  EXPECT_EQ("/api/v1/secrets/arbitrary/a%2Fb%20c%3F%3B%25%C3%A9~$&+:=@", request.url.RequestURI());
}

// One builder serves for all the failing calls, as an error returns before URL is assigned.
TEST(RequestBuilderTest, URLErrors) {
  RequestBuilder builder("GET");
  std::map<std::string, std::string> params{{"id", ""}};
  EXPECT_EQ("service URL is empty", builder.ResolveRequestURL("", "/x", nullptr).message());
  EXPECT_EQ("path parameter 'id' is empty",
            builder.ResolveRequestURL("https://h", "/{id}", &params).message());
  EXPECT_EQ("error parsing service URL: parse \"https://h:x/a\": invalid port \":x\" after host",
            builder.ResolveRequestURL("https://h:x", "/a", nullptr).message());
  // The second parameter is the empty one. Positional parameters have no names, so the message
  // shows the index from zero: [1].
  std::vector<std::string> segments{"a", "b"}, values{"v", ""};
  EXPECT_EQ("path parameter '[1]' is empty",
            builder.ConstructHTTPURL("https://h", segments, &values).message());
  // A URL naming no host is not read as one that does.
  EXPECT_EQ("error parsing service URL: parse \"https:evil.example/a\": no host in URL",
            builder.ResolveRequestURL("https:evil.example", "/a", nullptr).message());
  EXPECT_EQ("error parsing service URL: parse \"mailto:a@b:c\": no host in URL",
            builder.ConstructHTTPURL("mailto:a@b:c", segments, nullptr).message());
}

TEST(RequestBuilderTest, ConstructHTTPURLLetsSlashesSplitThePath) {
  RequestBuilder builder("GET");
  // The empty middle segment is skipped while its parameter "z w" is kept, and "items" has no
  // parameter. The slash in "x/y" splits the path, in contrast to ResolveRequestURL.
  std::vector<std::string> segments{"v1", "", "items"}, values{"x/y", "z w"};
  ASSERT_TRUE(builder.ConstructHTTPURL("https://h/base", segments, &values).ok());
  EXPECT_EQ("https://h/base/v1/x/y/z%20w/items", builder.URL->String());
}

TEST(RequestBuilderTest, QueryMergesWithTheServiceURLsQuery) {
  RequestBuilder builder("GET");
  ASSERT_TRUE(builder.ResolveRequestURL("https://h/p?z=1&a=0", "", nullptr).ok());
  // The value "1 +" shows both query rules: the space becomes "+" and the plus sign becomes %2B.
  builder.AddQuery("b", "2").AddQuery("b", "1 +");
  // An empty list must still send its name, seen below as "groups=".
  ASSERT_TRUE(builder.AddQuerySlice("groups", Json::array()).ok());
  http::Request request = *builder.Build();
  EXPECT_EQ("a=0&b=2&b=1+%2B&groups=&z=1", request.url.raw_query);
}

TEST(RequestBuilderTest, HeadersKeepTheirNamesAndLastValue) {
  RequestBuilder builder("GET");
  // The second "X-A" replaces the first, while "x-a" is a separate entry because names are
  // compared with their case.
  builder.AddHeader("X-A", "1").AddHeader("X-A", "2").AddHeader("x-a", "3");
  EXPECT_EQ((http::Header{{"X-A", {"2"}}, {"x-a", {"3"}}}), builder.Header);
}

TEST(RequestBuilderTest, BodyChoices) {
  RequestBuilder json_wins("POST");
  Json doc{{"k", "<a&b>"}};
  // Both a text and a text content type are passed, and the JSON document still wins.
  ASSERT_TRUE(json_wins.SetBodyContent("text/plain", &doc, nullptr, std::string("text")).ok());
  EXPECT_EQ("{\"k\":\"\\u003ca\\u0026b\\u003e\"}\n", *http::ReadAll(*json_wins.Body));

  RequestBuilder patch("POST");
  // A default Json is null. Passed by a non-null pointer, it must count as absent so that the
  // patch content is used.
  Json null_json;
  Json ops = Json::array({{{"op", "remove"}}});
  ASSERT_TRUE(patch.SetBodyContent("", &null_json, &ops, {}).ok());
  EXPECT_EQ("[{\"op\":\"remove\"}]\n", *http::ReadAll(*patch.Body));

  RequestBuilder text("POST");
  std::string owned = "by reference";
  ASSERT_TRUE(text.SetBodyContent("", nullptr, nullptr, &owned).ok());
  EXPECT_EQ("by reference", *http::ReadAll(*text.Body));

  RequestBuilder none("POST");
  EXPECT_EQ("No body content provided", none.SetBodyContent("", nullptr, nullptr, {}).message());
  EXPECT_EQ("Invalid type for non-JSON body content: object",
            none.SetBodyContent("", nullptr, nullptr, Json::object()).message());
}

TEST(RequestBuilderTest, URLEncodedFormOnlyForTheExactContentType) {
  RequestBuilder form("POST");
  ASSERT_TRUE(form.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // Field "b" is added on both sides of "a". The result groups it and keeps x y before z, and the
  // value 1&2 becomes 1%262, where %26 is the ampersand and the 2 follows it.
  form.AddHeader("Content-Type", "application/x-www-form-urlencoded")
      .AddFormData("b", "", "", std::string("x y"))
      .AddFormData("a", "", "", std::string("1&2"))
      .AddFormData("b", "", "", std::string("z"));
  http::Request request = *form.Build();
  EXPECT_EQ("a=1%262&b=x+y&b=z", Body(request));

  RequestBuilder not_text("POST");
  ASSERT_TRUE(not_text.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // The number 1 is not text, so the URL-encoded form refuses it at Build rather than at
  // AddFormData.
  not_text.AddHeader("Content-Type", "application/x-www-form-urlencoded")
      .AddFormData("a", "", "", Json(1));
  EXPECT_FALSE(not_text.Build().ok());

  RequestBuilder charset("POST");
  ASSERT_TRUE(charset.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // The charset suffix stops the exact match, so the form is sent as multipart and the header
  // given here is replaced.
  charset.AddHeader("Content-Type", "application/x-www-form-urlencoded; charset=utf-8")
      .AddFormData("a", "", "", std::string("1"));
  http::Request multipart = *charset.Build();
  EXPECT_EQ(0u, multipart.header["Content-Type"][0].find("multipart/form-data; boundary="));
}

TEST(RequestBuilderTest, MultipartParts) {
  RequestBuilder builder("POST");
  ASSERT_TRUE(builder.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // The fields are added as doc, note, data but are expected as data, doc, note, the order of the
  // map.
  builder.AddFormData("doc", "d.json", "application/json", Json{{"a", 1}})
      .AddFormData("note", "", "", std::string("plain"))
      .AddFormData("data", "", "text/plain", http::NewStringReader("streamed"));
  http::Request request = *builder.Build();
  std::string content_type = request.header["Content-Type"][0];
  std::string boundary = content_type.substr(content_type.find('=') + 1);
  // Thirty bytes at two hex digits each.
  EXPECT_EQ(60u, boundary.size());
  // The JSON part ends with its own line feed before the line break of the next delimiter, hence
  // "\n\r\n--" after {"a":1}. The text and stream parts have no such extra line feed.
  EXPECT_EQ("--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"data\"\r\n"
                "Content-Type: text/plain\r\n\r\nstreamed\r\n--" +
                boundary +
                "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"d.json\"\r\n"
                "Content-Type: application/json\r\n\r\n{\"a\":1}\n\r\n--" +
                boundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nplain\r\n--" +
                boundary + "--\r\n",
            Body(request));

  RequestBuilder unknown("POST");
  ASSERT_TRUE(unknown.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // A JSON value with no content type has no defined way to be written, and the error surfaces
  // from Build.
  unknown.AddFormData("x", "", "", Json::array());
  EXPECT_EQ("Error: unable to determine the type of 'content' provided",
            unknown.Build().error().message());
}

TEST(RequestBuilderTest, FileStreamIsNamedAfterItsPath) {
  // If the temporary directory already ends in "/", the doubled slash does no harm, as just the
  // part after the last slash is compared.
  std::string path = ::testing::TempDir() + "/upload-me.txt";
  std::FILE* file = std::fopen(path.c_str(), "w");
  std::fputs("content", file);
  std::fclose(file);
  RequestBuilder builder("POST");
  builder.AddFormData("f", "", "", std::shared_ptr<http::Reader>(*http::FileReader::Open(path)));
  EXPECT_EQ("upload-me.txt", builder.Form["f"][0].fileName);
}

TEST(RequestBuilderTest, GzipCompression) {
  std::string text(200000, 'x');
  // Every seventh byte becomes a letter that follows its position: a at 0, h at 7, o at 14, v at
  // 21, c at 28. The text is no longer one long run, so lost or reordered blocks would be noticed,
  // yet it still compresses well.
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);

  RequestBuilder compressed("POST");
  compressed.EnableGzipCompression = true;
  ASSERT_TRUE(compressed.ResolveRequestURL("https://h", "/t", nullptr).ok());
  compressed.SetBodyContentString(text);
  http::Request request = *compressed.Build();
  EXPECT_EQ(std::vector<std::string>{"gzip"}, request.header["Content-Encoding"]);
  std::string sent = Body(request);
  EXPECT_LT(sent.size(), text.size());
  EXPECT_EQ(text, Gunzip(sent));

  RequestBuilder no_body("GET");
  no_body.EnableGzipCompression = true;
  ASSERT_TRUE(no_body.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // With no body there is nothing to compress, and the header must not claim an encoding.
  EXPECT_EQ(0u, no_body.Build()->header.count("Content-Encoding"));

  RequestBuilder already("POST");
  already.EnableGzipCompression = true;
  ASSERT_TRUE(already.ResolveRequestURL("https://h", "/t", nullptr).ok());
  // The content is not really gzip, which shows that the header alone decides: the bytes pass
  // through and "gzip" is not listed twice.
  already.AddHeader("Content-Encoding", "gzip").SetBodyContentString("pre-compressed");
  http::Request unchanged = *already.Build();
  EXPECT_EQ("pre-compressed", Body(unchanged));
  EXPECT_EQ(std::vector<std::string>{"gzip"}, unchanged.header["Content-Encoding"]);
}

// Fills the whole buffer on the first read and fails on later ones, so the error arrives after
// some data has already gone into the compressor.
class FailAfter : public http::Reader {
 public:
  Result<size_t> Read(char* buffer, size_t size) override {
    if (calls_++ > 0) return Error("source broke");
    std::fill(buffer, buffer + size, 'q');
    return size;
  }

 private:
  int calls_ = 0;
};

TEST(GzipTest, SourceFailureReachesTheReaderAndEarlyCloseStopsTheProducer) {
  std::shared_ptr<http::Reader> broken = NewGzipCompressionReader(std::make_shared<FailAfter>());
  EXPECT_EQ("source broke", http::ReadAll(*broken).error().message());

  // An endless source: the producer must stop when the reader goes away.
  class Endless : public http::Reader {
   public:
    Result<size_t> Read(char* buffer, size_t size) override {
      std::fill(buffer, buffer + size, 'e');
      return size;
    }
  };
  std::shared_ptr<http::Reader> endless = NewGzipCompressionReader(std::make_shared<Endless>());
  char chunk[100];
  // A successful read of 100 bytes shows that compression is under way before the reader is
  // dropped. The source has no end, so the producer cannot finish by itself.
  ASSERT_TRUE(endless->Read(chunk, sizeof chunk).ok());
  endless.reset();  // joins the producer; the test would hang otherwise
}

// The cases follow the text-based splitting: numbers and booleans keep their JSON form, an empty
// string keeps its quotes, and "<&>" is escaped and then decoded back.
TEST(ConvertSliceTest, Items) {
  struct Case {
    Json slice;
    std::vector<std::string> want;
  } cases[] = {
      {Json{"a", "b"}, {"a", "b"}},
      {Json{1, 2.5, true}, {"1", "2.5", "true"}},
      {Json{"", "x"}, {"\"\"", "x"}},
      {Json{"<&>"}, {"<&>"}},
      // A blank inside an item leaves no run without white space: the JSON text itself
      // is split.
      {Json{"a b", "c"}, {"[\"a b\"", "\"c\"]"}},
      {Json::array(), {}},
  };
  for (const Case& c : cases) {
    Result<std::vector<std::string>> got = ConvertSlice(c.slice);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(c.want, *got) << c.slice.dump();
  }
  EXPECT_EQ("The 'slice' parameter cannot be nil", ConvertSlice(Json()).error().message());
  EXPECT_EQ("The 'slice' parameter must be a slice", ConvertSlice(Json("a")).error().message());
}

}  // namespace
}  // namespace vaultry::core
