/*
 * Compares whole dumps with literal expected text, so that spacing, header order and line ends are
 * checked along with the masking. Bodies come from in-memory readers and no connection is made.
 * Several tests read the body again after the dump, to show that masking affects only the trace
 * and not the bytes to be sent or used.
 */
#include "http/dump.h"

#include <gtest/gtest.h>

#include "http/body_reader.h"

namespace vaultry::http {
namespace {

TEST(DumpTest, MasksSecretsInJSON) {
  // Each case is an input and its exact output. Between them they cover string, object, number,
  // null and boolean values, names matched by list or by suffix, and text without any JSON.
  struct Case {
    std::string in, out;
  } cases[] = {
      {R"({"name":"n","payload":"s3cret"})", R"({"name":"n","payload":"[PRIVATE DATA HIDDEN]"})"},
      {R"({"resources": [{"secret_data": {"a": [1, "}"]}, "x": 1}]})",
       R"({"resources": [{"secret_data": "[PRIVATE DATA HIDDEN]", "x": 1}]})"},
      {R"({"API_KEY" : 42,"db_password":null,"session_token":true})",
       R"({"API_KEY" : "[PRIVATE DATA HIDDEN]","db_password":"[PRIVATE DATA HIDDEN]","session_token":"[PRIVATE DATA HIDDEN]"})"},
      // Values are masked, keys and other strings are not; an escaped key still counts.
      {R"({"note":"password","pass\u0077ord":"p"})",
       R"({"note":"password","pass\u0077ord":"[PRIVATE DATA HIDDEN]"})"},
      // A truncated document is masked to its end.
      {R"({"access_token":"eyJhbGciOi)", R"({"access_token":"[PRIVATE DATA HIDDEN]")"},
      {R"({"token":"eyJ.x.y","token_type":"bearer","uaa_client_secret":"s"})",
       R"({"token":"[PRIVATE DATA HIDDEN]","token_type":"bearer","uaa_client_secret":"[PRIVATE DATA HIDDEN]"})"},
      {"not json at all", "not json at all"},
  };
  // The input is added to the failure message, which tells which case of the table broke.
  for (const Case& c : cases) EXPECT_EQ(c.out, MaskJSONSecrets(c.in)) << c.in;
}

TEST(DumpTest, RequestTextHidesAuthorizationAndFormSecrets) {
  // The secret holds an escaped '=' (%3D), which must vanish with the rest of the value, while the
  // fields on both sides stay unchanged.
  Request request =
      *NewRequest("POST", "https://iam.example/identity/token?x=1",
                  NewStringReader("grant_type=k&apikey=SECRET%3D&response_type=cloud_iam"));
  request.header = {{"Authorization", {"Basic Zm9vOmJhcg=="}},
                    {"Content-Type", {"application/x-www-form-urlencoded"}}};
  Result<std::string> dump = DumpRequest(request, true);
  ASSERT_TRUE(dump.ok());
  // Host and Content-Length are not in the header map; DumpRequest adds them. The length 53 counts
  // the original body, not the longer masked text.
  EXPECT_EQ(
      "POST /identity/token?x=1 HTTP/1.1\r\n"
      "Host: iam.example\r\n"
      "Authorization: [PRIVATE DATA HIDDEN]\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 53\r\n"
      "\r\n"
      "grant_type=k&apikey=%5BPRIVATE+DATA+HIDDEN%5D&response_type=cloud_iam",
      *dump);
  // The body is still there, unmasked, for sending.
  EXPECT_EQ("grant_type=k&apikey=SECRET%3D&response_type=cloud_iam", *ReadAll(*request.body));
}

TEST(DumpTest, MasksSecretPartsOfMultipartBodies) {
  // One part is secret by its own name and loses its whole content, while the other has a harmless
  // name and loses only the apikey value inside its JSON.
  Request request = *NewRequest(
      "POST", "https://h/upload",
      NewStringReader("--XB\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2"
                      "\r\n--XB\r\nContent-Disposition: form-data; name=\"doc\"\r\n"
                      "Content-Type: application/json\r\n\r\n{\"apikey\":\"k\"}\n\r\n--XB--\r\n"));
  request.header = {{"Content-Type", {"multipart/form-data; boundary=XB"}}};
  std::string dump = *DumpRequest(request, true);
  // The body's CRs appear as a visible \r before real line feeds. The header block keeps its true
  // CRLFs, so the search for the first blank line finds where the body starts.
  EXPECT_EQ(
      "--XB\\r\nContent-Disposition: form-data; name=\"password\"\\r\n\\r\n[PRIVATE DATA HIDDEN]"
      "\\r\n--XB\\r\nContent-Disposition: form-data; name=\"doc\"\\r\n"
      "Content-Type: application/json\\r\n\\r\n{\"apikey\":\"[PRIVATE DATA "
      "HIDDEN]\"}\n\\r\n--XB--\\r\n",
      dump.substr(dump.find("\r\n\r\n") + 4));
}

TEST(DumpTest, ResponseTextKeepsBodyReadable) {
  Response response;
  response.status_code = 200;
  response.status = "200 OK";
  response.header = {{"Content-Type", {"application/json"}}};
  response.body = NewStringReader(R"({"refresh_token":"r"})");
  // No protocol is set above, so the HTTP/1.1 expected here comes from the default in Response.
  EXPECT_EQ(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n"
      R"({"refresh_token":"[PRIVATE DATA HIDDEN]"})",
      *DumpResponse(response, true));
  EXPECT_EQ(R"({"refresh_token":"r"})", *ReadAll(*response.body));
}

TEST(DumpTest, ControlCharactersFromTheNetworkAreShownNotObeyed) {
  Response response;
  response.status_code = 500;
  response.status = "500 Internal\x1b[2J";
  response.header = {{"Content-Type", {"text/plain"}}, {"X-Title", {"\x1b]0;PWNED\x07"}}};
  response.body = NewStringReader(
      "\x1b]0;PWNED\a\x1b[2J\x1b[1A\rFAKE-OK\n\tnext \xc2\x9b"
      "1m\x7f");
  EXPECT_EQ(
      "HTTP/1.1 500 Internal\\u001b[2J\r\n"
      "Content-Type: text/plain\r\n"
      "X-Title: \\u001b]0;PWNED\\u0007\r\n"
      "\r\n"
      "\\u001b]0;PWNED\\u0007\\u001b[2J\\u001b[1A\\rFAKE-OK\n\tnext \\u009b1m\\u007f",
      *DumpResponse(response, true));

  // The same rule for a request: the ESC is a single byte in the length of 16, though the trace
  // shows it as six characters.
  Request request = *NewRequest("PUT", "https://h/x", NewStringReader("{\"name\":\"a\x1b[2J\"}"));
  request.header = {{"Content-Type", {"application/json"}}, {"X-Name", {"\xc2\x85"}}};
  EXPECT_EQ(
      "PUT /x HTTP/1.1\r\nHost: h\r\nContent-Type: application/json\r\nX-Name: \\u0085\r\n"
      "Content-Length: 16\r\n\r\n{\"name\":\"a\\u001b[2J\"}",
      *DumpRequest(request, true));
}

TEST(DumpTest, GzipBodyThatDoesNotDecompressIsNotShown) {
  // The header claims gzip but the body is plain JSON, so decompression fails. The trace then
  // gives only the size, 23 bytes, and the cause, not even a masked form of the body.
  Request request =
      *NewRequest("POST", "https://h/x", NewStringReader("{\"payload\":\"TOPSECRET\"}"));
  request.header = {{"Content-Encoding", {"gzip"}}, {"Content-Type", {"application/json"}}};
  EXPECT_EQ(
      "POST /x HTTP/1.1\r\nHost: h\r\nContent-Encoding: gzip\r\n"
      "Content-Type: application/json\r\nContent-Length: 23\r\n\r\n"
      "[body sent gzip-compressed, 23 bytes; not shown: gzip: incorrect header check]\n",
      *DumpRequest(request, true));
  // The failed decompression leaves the request sendable, since the body was put back before
  // Gunzip was tried.
  EXPECT_EQ("{\"payload\":\"TOPSECRET\"}", *ReadAll(*request.body));
}

}  // namespace
}  // namespace vaultry::http
