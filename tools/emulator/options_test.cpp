/*
 * Feeds literal command lines to ParseOptions and compares either the settings it returns or the
 * exact text of its error, so a reworded message fails here too. Two of the tests are tables whose
 * rows run through one loop. The remaining tests pin the shell quoting of ExportLine and the rules
 * by which the URL helpers split and decode paths, queries and form bodies.
 */
#include "emulator/options.h"

#include <gtest/gtest.h>

#include "emulator/url.h"

namespace vaultry::emulator {
namespace {

// Mixes the "--name value" and "--name=value" spellings in one command line, so a value in one
// style must not disturb the flag that follows it.
TEST(Options, ReadsFlags) {
  auto o = ParseOptions({"--host",
                         "::1",
                         "--port=8443",
                         "--auth",
                         "token,basic",
                         "--apikey",
                         "k1",
                         "--reader-apikey=k2",
                         "--user",
                         "ann:pw:with:colons",
                         "--reader-user",
                         "rita:ro",
                         "--client",
                         "cli:sec",
                         "--token-lifetime",
                         "60",
                         "--refresh-token-lifetime",
                         "120",
                         "--data",
                         "/tmp/d.json",
                         "--quiet"});
  ASSERT_TRUE(o.ok()) << o.error().message();
  EXPECT_EQ("::1", o->host);
  EXPECT_EQ(8443, o->port);
  EXPECT_TRUE(o->auth.token && o->auth.basic && !o->auth.bearer && !o->auth.none);
  ASSERT_EQ(2u, o->api_keys.size());
  // Both key flags append to the same list in command-line order and differ only in can_write:
  // --apikey gives entry 0, --reader-apikey entry 1.
  EXPECT_TRUE(o->api_keys[0].can_write);
  EXPECT_FALSE(o->api_keys[1].can_write);
  EXPECT_EQ("k2", o->api_keys[1].key);
  ASSERT_EQ(2u, o->users.size());
  EXPECT_EQ("ann", o->users[0].name);
  // Only the first colon separates name from password, so a password may contain colons:
  // "ann:pw:with:colons" splits into "ann" and "pw:with:colons".
  EXPECT_EQ("pw:with:colons", o->users[0].password);
  EXPECT_FALSE(o->users[1].can_write);
  ASSERT_EQ(1u, o->clients.size());
  EXPECT_EQ("sec", o->clients[0].secret);
  EXPECT_EQ(60, o->token_lifetime);
  EXPECT_EQ(120, o->refresh_token_lifetime);
  EXPECT_EQ("/tmp/d.json", o->data_file);
  EXPECT_FALSE(o->access_log);

  // The key is there to keep the parser out of development server mode, which would turn the
  // default port 0 into 41235.
  auto defaults = ParseOptions({"--apikey", "k"});
  ASSERT_TRUE(defaults.ok());
  EXPECT_EQ("127.0.0.1", defaults->host);
  EXPECT_EQ(0, defaults->port);
  EXPECT_EQ(3600, defaults->token_lifetime);
  EXPECT_TRUE(defaults->access_log);
  EXPECT_TRUE(ParseOptions({"--help"})->help);
  EXPECT_TRUE(ParseOptions({"-h"})->help);
  EXPECT_TRUE(ParseOptions({"--version"})->version);
  EXPECT_TRUE(ParseOptions({"-v"})->version);
}

// Token mode without credentials makes a development server: its own API key, and the
// fixed port unless one is given. Credentials of any kind keep the old defaults.
TEST(Options, DevelopmentServerWithoutCredentials) {
  const struct {
    std::vector<std::string> args;
    bool generated;
    // The port expected after parsing. The row with an explicit "--port 0" must keep 0, so the
    // parser has to tell a given zero from an absent flag, although the field starts at 0 in both
    // cases.
    int port;
  } cases[] = {
      {{}, true, 41235},
      {{"--quiet", "--data", "/tmp/d.db"}, true, 41235},
      {{"--port", "0"}, true, 0},
      {{"--port=5000"}, true, 5000},
      {{"--apikey", "k"}, false, 0},
      {{"--user", "ann:pw"}, false, 0},
      {{"--auth", "none"}, false, 0},
      {{"--auth", "bearer", "--bearer-token", "t"}, false, 0},
  };
  for (const auto& c : cases) {
    auto o = ParseOptions(c.args);
    ASSERT_TRUE(o.ok()) << o.error().message();
    EXPECT_EQ(c.generated, o->generated_api_key) << c.args.size();
    EXPECT_EQ(c.port, o->port) << c.args.size();
    if (c.generated) {
      // This must be an ASSERT: the next lines index entry 0, which an empty list does not have.
      ASSERT_EQ(1u, o->api_keys.size());
      EXPECT_TRUE(o->api_keys[0].can_write);
      // The key is random, so its length is checked and not its text.
      EXPECT_EQ(28u, o->api_keys[0].key.size()) << o->api_keys[0].key;
    }
  }
  // Each start makes a key of its own.
  EXPECT_NE(ParseOptions({})->api_keys[0].key, ParseOptions({})->api_keys[0].key);
  // Other modes still need their credentials.
  EXPECT_EQ("--auth basic needs at least one --user",
            ParseOptions({"--auth", "token,basic"}).error().message());
}

// The plain URL stays unquoted because the shell reads its colons, slashes and dots literally.
// Inside single quotes a quote cannot be escaped, so "it's" closes the quoting, adds an escaped
// quote and opens it again: 'it'\''s'. The C++ literal doubles that backslash.
TEST(Options, ExportLineIsOneShellCommand) {
  EXPECT_EQ(
      "export VAULTRY_URL=http://127.0.0.1:41235 VAULTRY_AUTH_URL=http://127.0.0.1:41235 "
      "VAULTRY_APIKEY=dev-Ab_9",
      ExportLine("http://127.0.0.1:41235", "dev-Ab_9"));
  // Brackets are a glob pattern to the shell, a quote ends a word.
  EXPECT_EQ(
      "export VAULTRY_URL='http://[::1]:41235' VAULTRY_AUTH_URL='http://[::1]:41235' "
      "VAULTRY_APIKEY='it'\\''s'",
      ExportLine("http://[::1]:41235", "it's"));
}

// Rows with "--auth none" ask for no credentials, so the message comes from the flag under test.
// The numeric rows lie outside the accepted range: 70000 is above 65535, and 0 is below the
// smallest lifetime of 1. ":x" has its colon but an empty name, and an API key does not satisfy
// basic mode, which wants a user.
TEST(Options, RefusesBadCommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--apikey"}, "--apikey: a value is missing"},
      {{"--apikey="}, "--apikey: the value must not be empty"},
      {{"--port", "70000", "--auth", "none"},
       "--port: expected a whole number from 0 to 65535, got \"70000\""},
      {{"--token-lifetime", "0", "--auth", "none"},
       "--token-lifetime: expected a whole number from 1 to 31536000, got \"0\""},
      {{"--auth", "token,magic"},
       "--auth: unknown mode \"magic\" (use token, basic, bearer, none)"},
      {{"--user", "nopassword", "--auth", "none"}, "--user: expected NAME:SECRET"},
      {{"--client", ":x", "--auth", "none"}, "--client: expected NAME:SECRET"},
      {{"-p"}, "unknown flag \"-p\""},
      {{"--auth", "basic", "--apikey", "k"}, "--auth basic needs at least one --user"},
      {{"--auth", "bearer"}, "--auth bearer needs --bearer-token"},
      {{"--auth", "none", "--tls-cert", "c.pem"},
       "--tls-cert and --tls-key must be given together"},
  };
  for (const auto& c : cases) {
    auto o = ParseOptions(c.args);
    // Stops before error() is read from a result that succeeded, and prints the expected message
    // to identify the row.
    ASSERT_FALSE(o.ok()) << c.message;
    EXPECT_EQ(c.message, o.error().message());
  }
}

TEST(Url, DecodesPathsQueriesAndForms) {
  // The last argument selects form decoding: false keeps "+" as it is, true turns it into a space.
  // "%zz" and the lone "%" at the end are not valid escapes and stay unchanged.
  EXPECT_EQ("a b+c/%zz%", PercentDecode("a%20b+c%2F%zz%", false));
  EXPECT_EQ("a b c", PercentDecode("a+b%20c", true));
  // The path is split before it is decoded, so the escaped slash stays inside the segment "a/b".
  // The trailing slash yields an empty last segment.
  EXPECT_EQ(std::vector<std::string>({"api", "v1", "secrets", "a/b", ""}),
            PathSegments("/api/v1/secrets/a%2Fb/"));
  // Five entries come out: a=1, b, c, a=2 and d. The empty piece between "&&" is dropped, a
  // repeated name keeps both entries with the first one found by the lookup, and "c" without "="
  // has an empty value.
  auto form = ParseForm("a=1&b=x+y&&c&a=2&d=%3D");
  EXPECT_EQ(5u, form.size());
  EXPECT_EQ("1", form.find("a")->second);
  EXPECT_EQ("x y", form.find("b")->second);
  EXPECT_EQ("", form.find("c")->second);
  EXPECT_EQ("=", form.find("d")->second);
}

}  // namespace
}  // namespace vaultry::emulator
