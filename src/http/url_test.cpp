/*
 * Pins down the exact texts that the URL, form and header functions give back, error messages
 * included. Most tests run a table of inputs through one parse and compare the parts or the
 * rewritten form; the failing input is attached to table checks so that a broken row can be found.
 * Several tests feed written output back into the parser, which checks that writing and reading
 * agree.
 */
#include "http/url.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "http/dump.h"
#include "http/header.h"

namespace vaultry::http {
namespace {

// The common ending of the messages expected for header values that hold a forbidden byte.
const std::string kNoBreaks = "CR, LF and NUL are not allowed";

// The rows cover a port, an IPv6 literal, escapes kept in the written form though decoded in
// `path`, a scheme that is lowered, and a relative path.
TEST(URLTest, ParsesAndWritesBack) {
  struct Case {
    std::string text, scheme, host, path, query, written;
  } cases[] = {
      {"https://h.example:8443/a/b?x=1&y=2", "https", "h.example:8443", "/a/b", "x=1&y=2",
       "https://h.example:8443/a/b?x=1&y=2"},
      {"http://[::1]:80/", "http", "[::1]:80", "/", "", "http://[::1]:80/"},
      {"https://h/a%2Fb%20c", "https", "h", "/a/b c", "", "https://h/a%2Fb%20c"},
      {"HTTPS://h", "https", "h", "", "", "https://h"},
      {"api/v1", "", "", "api/v1", "", "api/v1"},
  };
  for (const Case& c : cases) {
    Result<URL> url = ParseURL(c.text);
    // ASSERT ends the test here, because the checks below dereference the result.
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error().message();
    EXPECT_EQ(c.scheme, url->scheme) << c.text;
    EXPECT_EQ(c.host, url->host) << c.text;
    EXPECT_EQ(c.path, url->path) << c.text;
    EXPECT_EQ(c.query, url->raw_query) << c.text;
    EXPECT_EQ(c.written, url->String()) << c.text;
  }
}

// Messages are compared whole, since they quote the input and name the offending piece, with the
// colon included for a port.
TEST(URLTest, RefusesMalformedURLs) {
  EXPECT_EQ("parse \"https://h/%zz\": invalid URL escape \"%zz\"",
            ParseURL("https://h/%zz").error().message());
  EXPECT_EQ("parse \"https://h:8x/\": invalid port \":8x\" after host",
            ParseURL("https://h:8x/").error().message());
  EXPECT_EQ("parse \"://h\": missing protocol scheme", ParseURL("://h").error().message());
  EXPECT_FALSE(ParseURL("https://h/\n").ok());
}

// The rows include an empty password, which is masked too, one that contains "@", and "@" signs in
// a path or query, which must not count as user information.
TEST(URLTest, PasswordsAreRedactedWhereURLsAreShown) {
  struct Case {
    std::string text, redacted;
  } cases[] = {
      {"http://alice:S3cretPass@h:8080/a?x=1", "http://alice:xxxxx@h:8080/a?x=1"},
      {"https://alice:@h/", "https://alice:xxxxx@h/"},
      {"https://a:b:c@d@h/p", "https://a:xxxxx@h/p"},
      {"https://alice@h/", "https://alice@h/"},
      {"https://h/a@b:c", "https://h/a@b:c"},
      {"https://h?u=a:b@c", "https://h?u=a:b@c"},
      {"//bob:pw@h", "//bob:xxxxx@h"},
  };
  for (const Case& c : cases) {
    Result<URL> url = ParseURL(c.text);
    ASSERT_TRUE(url.ok()) << c.text;
    EXPECT_EQ(c.redacted, url->Redacted()) << c.text;
    // The parsed and the textual route must give the same answer for every row.
    EXPECT_EQ(c.redacted, RedactURLText(c.text)) << c.text;
  }
  EXPECT_EQ("not a url: x@y", RedactURLText("not a url: x@y"));
  // The port is bad, so no URL exists and the message depends on the masking of raw text.
  EXPECT_EQ("parse \"http://alice:xxxxx@h:8x/\": invalid port \":8x\" after host",
            ParseURL("http://alice:S3cretPass@h:8x/").error().message());
}

// Braces and blanks are not path characters, so a path set in code comes out encoded once
// `raw_path` is empty.
TEST(URLTest, PathWithoutValidRawFormIsEscaped) {
  URL url = *ParseURL("https://h/x");
  url.path = "/a b/{id}";
  url.raw_path.clear();
  EXPECT_EQ("/a%20b/%7Bid%7D", url.EscapedPath());
  // The comma operator sets the query before RequestURI is called.
  EXPECT_EQ("/a%20b/%7Bid%7D?q=1", (url.raw_query = "q=1", url.RequestURI()));
}

// Escapes already in the text keep their spelling, even lower-case "%2f", while blanks, quotes,
// braces and bytes above 0x7F are encoded around them. Encoding the decoded path instead would
// turn "a%2Fb" into "a/b".
TEST(URLTest, RawPathKeepsItsEscapesWhenOtherBytesNeedEscaping) {
  struct Case {
    std::string text, request_uri;
  } cases[] = {
      {"http://h/my base/api/a%2Fb", "/my%20base/api/a%2Fb"},
      {"http://h/caf\xc3\xa9/%2f", "/caf%C3%A9/%2f"},
      {"http://h/{x}/%7B/\"", "/%7Bx%7D/%7B/%22"},
      {"http://h/a%2Fb?q=1", "/a%2Fb?q=1"},
  };
  for (const Case& c : cases) {
    Result<URL> url = ParseURL(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error().message();
    EXPECT_EQ(c.request_uri, url->RequestURI()) << c.text;
  }
}

TEST(URLTest, WritingNeverInventsAHost) {
  struct Case {
    std::string text, written;
  } cases[] = {
      {"https:evil.example/x", "https:evil.example/x"},
      {"mailto:a@b:c", "mailto:a@b:c"},
      {"https:%2F%2Fevil.example/x", "https:%2F%2Fevil.example/x"},
      {"http:///x", "http:/x"},
      {"http:", "http:"},
  };
  for (const Case& c : cases) {
    Result<URL> url = ParseURL(c.text);
    ASSERT_TRUE(url.ok()) << c.text << ": " << url.error().message();
    EXPECT_EQ(c.written, url->String()) << c.text;
    Result<URL> again = ParseURL(url->String());
    ASSERT_TRUE(again.ok()) << c.text;
    EXPECT_EQ("", again->host) << c.text;
  }
  // Paths set without their written form.
  URL authority_like;
  authority_like.scheme = "https";
  // `raw_path` stays empty here, so String works from the decoded path, where the two slashes are
  // literal and need the dot segment.
  authority_like.path = "//evil.example/x";
  EXPECT_EQ("https:/.//evil.example/x", authority_like.String());
  URL scheme_like;
  scheme_like.path = "evil:x/y";
  EXPECT_EQ("./evil:x/y", scheme_like.String());
  // Without "./" in front, "evil" would be read back as the scheme.
  EXPECT_EQ("", ParseURL(scheme_like.String())->scheme);
}

// A relative path and the empty text parse well on their own and fail just for the missing host; a
// bad port keeps its own message.
TEST(URLTest, ServerURLNeedsAHost) {
  for (const char* text : {"https:evil.example/x", "mailto:a@b:c", "http:///x", "h/x", ""}) {
    EXPECT_EQ(Format("parse %q: no host in URL", text), ParseServerURL(text).error().message());
  }
  EXPECT_EQ("h:1", ParseServerURL("http://h:1/x")->host);
  EXPECT_EQ("parse \"https://h:x/\": invalid port \":x\" after host",
            ParseServerURL("https://h:x/").error().message());
}

TEST(URLTest, FormEncoding) {
  // The names are given out of order to show that the map sorts them, while "x y" stays before "2"
  // within "b".
  Values values{{"b", {"x y", "2"}}, {"a", {"&=/+é"}}};
  std::string encoded = EncodeValues(values);
  EXPECT_EQ("a=%26%3D%2F%2B%C3%A9&b=x+y&b=2", encoded);
  EXPECT_EQ(values, ParseQuery(encoded));
  // "bad" has an undecodable value and the last pair contains ";", so one pair of three remains.
  EXPECT_EQ((Values{{"ok", {"1"}}}), ParseQuery("bad=%zz&ok=1&semi;colon=2"));
}

TEST(HeaderTest, CanonicalKeys) {
  EXPECT_EQ("Content-Type", CanonicalHeaderKey("content-TYPE"));
  EXPECT_EQ("X-Original-User-Agent", CanonicalHeaderKey("x-original-user-agent"));
  EXPECT_EQ("bad name", CanonicalHeaderKey("bad name"));
  // The map is filled directly, which bypasses the canonical form. HeaderAdd then stores under
  // "X-A", leaving two separate entries, and the lookup finds the second.
  Header header{{"x-a", {"stored as given"}}};
  HeaderAdd(header, "x-a", "canonical");
  EXPECT_EQ(2u, header.size());
  EXPECT_EQ("canonical", HeaderGet(header, "X-A"));
}

// Rows with an empty error text must pass: tabs, other control bytes, non-ASCII bytes and an empty
// value are accepted.
TEST(HeaderTest, CheckRefusesWhatWouldNotReachTheWireAsWritten) {
  struct Case {
    std::string name, value, error;
  } cases[] = {
      {"X-Team", "a\r\nX-Injected: 1", "invalid value of header \"X-Team\": " + kNoBreaks},
      {"X-Team", "a\nb", "invalid value of header \"X-Team\": " + kNoBreaks},
      {"X-Team", "a\rb", "invalid value of header \"X-Team\": " + kNoBreaks},
      {"X-Team", std::string("a\0b", 3), "invalid value of header \"X-Team\": " + kNoBreaks},
      {"Bad Name", "v", "invalid header name \"Bad Name\""},
      {"X-A:", "v", "invalid header name \"X-A:\""},
      {"X-A\r\nX-B", "v", "invalid header name \"X-A\\r\\nX-B\""},
      {"", "v", "invalid header name \"\""},
      {"X-Team", "tabs\tand \x01 and caf\xc3\xa9 pass", ""},
      {"X-Team", "", ""},
      {"x-any_Token!#$%&'*+.^`|~09", "v", ""},
  };
  for (const Case& c : cases) {
    // The tested value stands second, after "ok", so a check that read just the first value of a
    // name would be caught.
    EXPECT_EQ(c.error, CheckHeader({{"Accept", {"*/*"}}, {c.name, {"ok", c.value}}}).message())
        << c.name;
  }
}

}  // namespace
}  // namespace vaultry::http
