/*
 * Drives the HTTP client against servers the tests create themselves, and checks what reaches the
 * server, what comes back and which kind of error a failure carries. Tests of well-formed
 * exchanges share a fixture whose handlers echo, redirect, delay or trickle; its echo handlers
 * store the request they got, so a test reads that copy once Do has returned. Tests of broken
 * exchanges use a raw server that sends fixed bytes and then closes, resets or holds the
 * connection. Short stall limits keep the silent cases quick. The readers and the environment
 * lookup are tested without a server.
 */
#include "http/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "http/raw_server.h"
#include "http/test_server.h"

namespace vaultry::http {
namespace {

using testing::RawServer;
using testing::TestServer;

// A stream of unknown length, so the body goes out chunked.
class UnsizedReader : public Reader {
 public:
  explicit UnsizedReader(std::string data) : inner_(std::move(data)) {}
  Result<size_t> Read(char* buffer, size_t size) override { return inner_.Read(buffer, size); }

 private:
  // Held as a member and not as a base, so that only Read is passed on and the length inner_ could
  // report stays hidden.
  StringReader inner_;
};

// Fails on the first read, before giving a byte. FailuresCarryTheirKind looks for this text in the
// request's error, which shows that a body's own failure reaches the caller.
class FailingReader : public Reader {
 public:
  Result<size_t> Read(char*, size_t) override { return Error("disk on fire"); }
};

// Reading to the end gives what is left after earlier reads and refuses more than the
// limit, whether the stream holds its text (handed over), shares it, or is read piece by
// piece; as a shared text too.
TEST(ReadAllTest, GivesTheRestAndKeepsTheLimit) {
  // An unscoped enum converts to int, so SCOPED_TRACE prints the kind as 0, 1 or 2 when a check
  // fails.
  enum Kind { kHeld, kShared, kPieces };
  for (Kind kind : {kHeld, kShared, kPieces}) {
    SCOPED_TRACE(kind);
    // The declared return type is needed: the three branches make different pointer types, which a
    // deduced return type would reject.
    auto reader = [&](std::string text) -> std::shared_ptr<Reader> {
      if (kind == kHeld) return NewStringReader(std::move(text));
      if (kind == kShared) return std::make_shared<TextReader>(SharedText(std::move(text)));
      return std::make_shared<UnsizedReader>(std::move(text));
    };
    std::shared_ptr<Reader> whole = reader("hello body");
    EXPECT_EQ("hello body", *ReadAll(*whole));
    // A stream already at its end gives an empty text, not an error.
    EXPECT_EQ("", *ReadAll(*whole));
    // The view points into a temporary result, which lives to the end of the full expression;
    // stored in a variable it would dangle.
    EXPECT_EQ("hello body", ReadAllText(*reader("hello body"))->view());

    std::shared_ptr<Reader> rest = reader("hello body");
    // Six bytes take "hello " with its blank, so "body" is what must be left.
    char first[6];
    ASSERT_EQ(6u, *rest->Read(first, sizeof first));
    EXPECT_EQ("body", *ReadAll(*rest));
    rest = reader("hello body");
    ASSERT_EQ(6u, *rest->Read(first, sizeof first));
    EXPECT_EQ("body", ReadAllText(*rest)->view());
    EXPECT_EQ("", ReadAllText(*rest)->view());

    std::shared_ptr<Reader> large = reader("hello body");
    // The text has 10 bytes, so a limit of 9 must refuse it, while the last check below passes
    // with exactly 10: the limit itself is still allowed.
    Result<std::string> refused = ReadAll(*large, 9);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ("body larger than 9 bytes", refused.error().message());
    EXPECT_EQ("body larger than 9 bytes", ReadAllText(*reader("hello body"), 9).error().message());
    EXPECT_EQ("hello body", *ReadAll(*reader("hello body"), 10));
  }
}

// More than a huge page and a bit, every byte different from its neighbours.
std::string LargeText() {
  // 5 MiB and 12345 bytes, 5255225 in all, so the end falls on no round boundary.
  std::string text((size_t{5} << 20) + 12345, ' ');
  // The letters step by 7 modulo 26 (a, h, o, v, c, ...) and repeat after 26 bytes. A piece of
  // 100000 bytes, as /large sends them, shifts the pattern by 4, so pieces put together in the
  // wrong order would show.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i * 7 % 26);
  return text;
}

// Every test gets a fresh fixture, hence a server of its own and an empty seen_. Handlers are
// registered before the server starts, so a request can't arrive ahead of its route.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stores the request before the answer goes out, so seen_ is filled by the time the client has
    // its answer. The reply header is set twice, in different case, to check that the client keeps
    // both values in order under one name.
    server_.server().Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seen_ = req;
      res.set_header("x-reply", "one");
      res.set_header("X-Reply", "two");
      res.set_content(req.body, "text/plain");
    });
    // One second is well beyond the 200 ms time limit and the 100 ms cancellation that the tests
    // set against it.
    server_.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      res.set_content("late", "text/plain");
    });
    server_.server().Get("/large", [](const httplib::Request& req, httplib::Response& res) {
      auto text = std::make_shared<std::string>(LargeText());
      if (req.has_param("sized")) {
        res.set_content(*text, "application/json");
        return;
      }
      // Without "sized" no length is announced. The provider is called again with the offset
      // reached so far: 52 pieces of 100000 bytes, then one of 55225, after which done() ends the
      // body. The lambda's shared pointer keeps the text alive after the handler has returned.
      res.set_chunked_content_provider(
          "application/json", [text](size_t offset, httplib::DataSink& sink) {
            const size_t n = std::min<size_t>(100000, text->size() - offset);
            sink.write(text->data() + offset, n);
            if (offset + n == text->size()) sink.done();
            return true;
          });
    });
    server_.server().Put("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      seen_ = req;
      res.set_content(req.body, "text/plain");
    });
    // The relative target keeps the redirect on the same host; the PUT route below leaves it.
    server_.server().Post("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/echo", 307);
    });
    server_.server().Put("/moved", [this](const httplib::Request&, httplib::Response& res) {
      // The same server under another name is another host.
      res.set_redirect("http://localhost:" + std::to_string(server_.port()) + "/echo", 308);
    });
    // Ten single bytes, 150 ms apart: the last is sent at offset 9. The whole takes about 1.5 s,
    // but no gap comes near the 400 ms stall limit of the test that uses it.
    server_.server().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        sink.write("x", 1);
        if (offset + 1 == 10) sink.done();
        return true;
      });
    });
    // Redirects to itself without end, so only the client's own limit can stop it.
    server_.server().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/loop", 302);
    });
    server_.server().Delete(
        "/item", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server_.Start();
  }

  TestServer server_;
  // The last request that reached an /echo handler. An empty path means that none has.
  httplib::Request seen_;
};

TEST_F(ClientTest, SendsHeadersAndBodiesAsGiven) {
  for (bool sized : {true, false}) {
    std::shared_ptr<Reader> body =
        sized ? NewStringReader("hello body") : std::make_shared<UnsizedReader>("hello body");
    Request request = *NewRequest("POST", server_.URL() + "/echo?q=a+b", body);
    // Replaces the whole header map. One name with two values must arrive as two header lines,
    // counted below.
    request.header = {{"x-lower", {"a", "b"}}};
    Result<std::shared_ptr<Response>> response = NewClient()->Do(request);
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(200, (*response)->status_code);
    EXPECT_EQ("200 OK", (*response)->status);
    EXPECT_EQ("hello body", *ReadAll(*(*response)->body));
    EXPECT_EQ((std::vector<std::string>{"one", "two"}),
              HeaderValues((*response)->header, "X-Reply"));
    // The server decodes the plus as a blank, so "a b" shows that the query went out as written
    // and was not escaped again.
    EXPECT_EQ("a b", seen_.get_param_value("q"));
    EXPECT_EQ(2u, seen_.get_header_value_count("x-lower"));
    // Nothing that the request did not carry.
    EXPECT_FALSE(seen_.has_header("Accept"));
    EXPECT_FALSE(seen_.has_header("Content-Type"));
    // A body of known length is announced by that length and needs no transfer encoding; one of
    // unknown length has to be chunked.
    EXPECT_EQ(sized ? "" : "chunked", seen_.get_header_value("Transfer-Encoding"));
  }
}

TEST_F(ClientTest, HeaderThatCouldSplitIsRefusedBeforeSending) {
  // The Authorization value is built with an explicit length of 10, because a plain literal would
  // end at its NUL and leave the harmless "Bearer t".
  struct Case {
    std::string name, value, error;
  } cases[] = {
      {"X-Team", "a\r\nX-Injected: 1",
       "invalid value of header \"X-Team\": CR, LF and NUL are not allowed"},
      {"Authorization", std::string("Bearer t\0X", 10),
       "invalid value of header \"Authorization\": CR, LF and NUL are not allowed"},
      {"Bad Name", "v", "invalid header name \"Bad Name\""},
  };
  for (const Case& c : cases) {
    Request request = *NewRequest("POST", server_.URL() + "/echo", NewStringReader("b"));
    request.header = {{c.name, {c.value}}};
    Error err = NewClient()->Do(request).error();
    // The message starts with the method in title case and the quoted URL, then gives the reason.
    // The offending value itself is not repeated in it.
    EXPECT_EQ("Post \"" + server_.URL() + "/echo\": " + c.error, err.message());
    EXPECT_EQ(ErrorKind::kHeader, err.kind());
  }
  EXPECT_EQ("", seen_.path);  // nothing arrived
}

// libcurl adds "Expect: 100-continue" by itself to some uploads, large ones among them, so the
// cases vary both size and framing. The last one makes sure that holding curl's header back does
// not also drop one the request sets.
TEST_F(ClientTest, NoExpectHeaderUnlessTheRequestSetsOne) {
  struct Case {
    size_t size;
    bool sized;
    std::string expect;  // the request's own, "" for none
  } cases[] = {
      {10, false, ""},
      {size_t{2} << 20, true, ""},
      {size_t{2} << 20, false, ""},
      {10, false, "100-continue"},
  };
  for (const Case& c : cases) {
    std::string data(c.size, 'x');
    std::shared_ptr<Reader> body =
        c.sized ? NewStringReader(data) : std::make_shared<UnsizedReader>(data);
    Request request = *NewRequest("POST", server_.URL() + "/echo", body);
    if (!c.expect.empty()) request.header["Expect"] = {c.expect};
    Result<std::shared_ptr<Response>> response = NewClient()->Do(request);
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(data.size(), ReadAll(*(*response)->body)->size());
    // The server gives "" for a header that is absent, so one comparison covers both the cases
    // with the header and those without.
    EXPECT_EQ(c.expect, seen_.get_header_value("Expect")) << c.size << " " << c.sized;
  }
}

// A large answer arrives whole, whether its length is announced (then it is held in
// whole pages of its own, shared with whoever reads it as a text) or not, and may be read
// either way.
TEST_F(ClientTest, LargeAnswersArriveWhole) {
  const std::string expected = LargeText();
  for (const char* path : {"/large?sized=1", "/large"}) {
    for (bool shared : {true, false}) {
      SCOPED_TRACE(std::string(path) + (shared ? " as a shared text" : " as a string"));
      Request request = *NewRequest("GET", server_.URL() + path);
      Result<std::shared_ptr<Response>> response = NewClient()->Do(request);
      ASSERT_TRUE(response.ok()) << response.error().message();
      // Refers into the response, which must outlive every use of it below.
      Reader& body = *(*response)->body;
      // The size is known even for the chunked answer, since the body has been received in full by
      // the time Do returns.
      EXPECT_EQ(static_cast<int64_t>(expected.size()), body.Size());
      // Held in pages of its own exactly when its length was announced.
      EXPECT_EQ(path == std::string("/large?sized=1"), dynamic_cast<TextReader*>(&body) != nullptr);
      if (shared) {
        // Compared inside EXPECT_TRUE so that a failure does not print two texts of 5 MB each.
        EXPECT_TRUE(ReadAllText(body)->view() == expected);
      } else {
        EXPECT_TRUE(*ReadAll(body) == expected);
      }
    }
  }
}

// A 307 or 308 sends the body again, whether it was given as a stream or is held in
// pages of its own; the Authorization header goes along only to the same host.
TEST_F(ClientTest, RedirectThatKeepsTheMethodSendsTheBodyAgain) {
  // The method picks the route: POST meets a 307 to the same host and keeps its Authorization,
  // while PUT meets a 308 to "localhost" and must arrive without it.
  struct Case {
    std::string method;
    bool shared;
    std::string authorization;  // as it arrives at /echo
  } cases[] = {
      {"POST", false, "Bearer secret"},
      {"POST", true, "Bearer secret"},
      {"PUT", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + (c.shared ? " shared" : ""));
    std::shared_ptr<Reader> body =
        c.shared ? std::shared_ptr<Reader>(std::make_shared<TextReader>(SharedText("{\"a\":1}")))
                 : NewStringReader("{\"a\":1}");
    Request request = *NewRequest(c.method, server_.URL() + "/moved", body);
    request.header["Authorization"] = {"Bearer secret"};
    Result<std::shared_ptr<Response>> response = NewClient()->Do(request);
    ASSERT_TRUE(response.ok()) << response.error().message();
    EXPECT_EQ(200, (*response)->status_code);
    // The first hop may already have consumed the stream, so a body that was not rewound would
    // come back empty or cut short.
    EXPECT_EQ("{\"a\":1}", *ReadAll(*(*response)->body));
    EXPECT_EQ(c.method, seen_.method);
    EXPECT_EQ("/echo", seen_.path);
    EXPECT_EQ(c.authorization, seen_.get_header_value("Authorization"));
  }
}

TEST_F(ClientTest, AnswerThatKeepsFlowingIsNeverCut) {
  TransportSettings settings;
  // The answer takes about 1.5 s in all but is never silent for more than about 150 ms. It would
  // fail if the limit counted the whole transfer and not the silence.
  settings.stall_limit = std::chrono::milliseconds(400);
  Request request = *NewRequest("GET", server_.URL() + "/trickle");
  Result<std::shared_ptr<Response>> response = NewClient(settings)->Do(request);
  ASSERT_TRUE(response.ok()) << response.error().message();
  EXPECT_EQ("xxxxxxxxxx", *ReadAll(*(*response)->body));
}

TEST_F(ClientTest, ErrorStatusIsAnAnswerNotAFailure) {
  Request request = *NewRequest("DELETE", server_.URL() + "/item");
  Result<std::shared_ptr<Response>> response = NewClient()->Do(request);
  // Result is an error only when no complete answer came; a 404 is left for the caller to judge by
  // its status.
  ASSERT_TRUE(response.ok());
  EXPECT_EQ(404, (*response)->status_code);
  EXPECT_EQ("", *ReadAll(*(*response)->body));
}

TEST_F(ClientTest, FailuresCarryTheirKind) {
  Request ftp = *NewRequest("GET", "ftp://127.0.0.1/x");
  Error scheme = NewClient()->Do(ftp).error();
  EXPECT_EQ("Get \"ftp://127.0.0.1/x\": unsupported protocol scheme \"ftp\"", scheme.message());
  EXPECT_EQ(ErrorKind::kScheme, scheme.kind());

  Request broken = *NewRequest("POST", server_.URL() + "/echo", std::make_shared<FailingReader>());
  // Only the reader's text is looked for, so the wording around it may change freely.
  EXPECT_NE(std::string::npos, NewClient()->Do(broken).error().message().find("disk on fire"));

  Request slow = *NewRequest("GET", server_.URL() + "/slow");
  // The handler needs a second, so the overall limit of 200 ms ends the request first. The stall
  // limit stays at its default of 60 s and can't be what fires.
  Error timeout = NewClient({}, std::chrono::milliseconds(200)).get()->Do(slow).error();
  EXPECT_EQ(ErrorKind::kTimeout, timeout.kind());

  Request loop = *NewRequest("GET", server_.URL() + "/loop");
  Error redirects = NewClient()->Do(loop).error();
  EXPECT_EQ("Get \"" + server_.URL() + "/loop\": stopped after 10 redirects", redirects.message());
  EXPECT_EQ(ErrorKind::kRedirects, redirects.kind());

  // Nothing listens on port 1.
  Request refused = *NewRequest("GET", "http://127.0.0.1:1/x");
  Error connection = NewClient()->Do(refused).error();
  EXPECT_EQ(ErrorKind::kConnection, connection.kind()) << connection.message();
}

TEST_F(ClientTest, CancellingTheContextAbortsTheRequest) {
  Request request = *NewRequest("GET", server_.URL() + "/slow");
  request.context = std::make_shared<Context>();
  // Do blocks the thread that calls it, so the cancellation has to come from another. The lambda
  // holds its own shared pointer to the context.
  std::thread canceller([context = request.context] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    context->Cancel();
  });
  auto start = std::chrono::steady_clock::now();
  Error err = NewClient()->Do(request).error();
  // Joined ahead of the checks, as destroying a thread that is still joinable ends the program.
  canceller.join();
  EXPECT_EQ(ErrorKind::kCanceled, err.kind());
  EXPECT_NE(std::string::npos, err.message().find("context canceled"));
  // Cancelled after 100 ms, while the handler answers after 1000: finishing within 900 ms proves
  // that the wait was cut and not merely reported as cancelled afterwards.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

// Replaces the default of 60 s so that the silent cases end quickly. The expected messages spell
// out "300 ms", so both must change together.
TransportSettings QuickStall() {
  TransportSettings settings;
  settings.stall_limit = std::chrono::milliseconds(300);
  return settings;
}

// The server takes the connection but sends nothing and holds it open. That has its own kind,
// kStalled, apart from the kTimeout of an overall limit, and applies with or without a request
// body.
TEST(ClientStallTest, ServerThatSaysNothingEndsTheAttempt) {
  for (std::string method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    RawServer silent("", RawServer::kHold);
    std::shared_ptr<Reader> body = method == "POST" ? NewStringReader("{}") : nullptr;
    Request request = *NewRequest(method, silent.URL() + "/x", body);
    Error err = NewClient(QuickStall())->Do(request).error();
    EXPECT_EQ(ErrorKind::kStalled, err.kind());
    const std::string title = method == "POST" ? "Post" : "Get";
    EXPECT_EQ(title + " \"" + silent.URL() + "/x\": nothing arrived for 300 ms", err.message());
  }
}

// Ends without the blank line that closes a header block, so that each case can add its own
// framing header first.
const std::string kSuccessHead = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
// 13 bytes, which is the chunk size "d" in the chunked case below. Against a Content-Length of
// 100, 87 bytes are missing.
const std::string kPartialBody = "{\"resources\":";

// Once the header block of the answer has arrived, a failure is the body's: it carries
// the answer, whose body gives what arrived and then fails with the same text.
TEST(ClientBrokenBodyTest, BodyThatBreaksOffCarriesTheAnswer) {
  // The chunked case sends one whole chunk but no closing chunk of size zero, so the end of the
  // connection alone does not count as the end of the body.
  struct Case {
    const char* name;
    std::string reply;
    RawServer::End end;
    bool partial_arrives;  // a reset may take unread bytes with it
  } cases[] = {
      {"shorter than Content-Length", kSuccessHead + "Content-Length: 100\r\n\r\n" + kPartialBody,
       RawServer::kClose, true},
      {"chunked body ended early",
       kSuccessHead + "Transfer-Encoding: chunked\r\n\r\nd\r\n" + kPartialBody + "\r\n",
       RawServer::kClose, true},
      {"reset mid-body", kSuccessHead + "Content-Length: 100\r\n\r\n" + kPartialBody,
       RawServer::kReset, false},
      {"stalled mid-body", kSuccessHead + "Content-Length: 100\r\n\r\n" + kPartialBody,
       RawServer::kHold, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply, c.end);
    Request request = *NewRequest("GET", server.URL() + "/x");
    Error err = NewClient(QuickStall())->Do(request).error();
    EXPECT_EQ(ErrorKind::kBody, err.kind()) << err.message();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(0u, err.message().rfind("Get \"" + server.URL() + "/x\": ", 0)) << err.message();
    const auto* answer = err.payload_as<std::shared_ptr<Response>>();
    ASSERT_NE(nullptr, answer);
    EXPECT_EQ(200, (*answer)->status_code);
    EXPECT_EQ("application/json", HeaderGet((*answer)->header, "Content-Type"));
    // Takes the partial bytes off first. After a reset their number is not certain, so that case
    // goes straight to the read below.
    if (c.partial_arrives) {
      char first[64];
      EXPECT_EQ(kPartialBody.size(), *(*answer)->body->Read(first, sizeof first));
    }
    // Must fail and not return a short text: otherwise a caller could take a truncated body for a
    // complete one.
    Result<std::string> rest = ReadAll(*(*answer)->body);
    ASSERT_FALSE(rest.ok());
    EXPECT_EQ(err.message(), rest.error().message());
  }
  // With the header block complete and no body byte sent, the text is the same as for a server
  // that never answers; only the kind and the payload tell the two apart.
  RawServer stalled(kSuccessHead + "Content-Length: 100\r\n\r\n", RawServer::kHold);
  Request request = *NewRequest("GET", stalled.URL() + "/x");
  EXPECT_EQ("Get \"" + stalled.URL() + "/x\": nothing arrived for 300 ms",
            NewClient(QuickStall())->Do(request).error().message());
}

// Before the header block is complete there is no answer: a plain transport failure.
TEST(ClientBrokenBodyTest, FailureBeforeTheAnswerIsNoBodyFailure) {
  // An interim 100 answer has a complete header block too, but it is not the final answer, so the
  // failure must carry no response.
  struct Case {
    const char* name;
    std::string reply;
    RawServer::End end;
  } cases[] = {
      {"closed without a word", "", RawServer::kClose},
      {"reset without a word", "", RawServer::kReset},
      {"interim answer, then closed", "HTTP/1.1 100 Continue\r\n\r\n", RawServer::kClose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply, c.end);
    Request request = *NewRequest("GET", server.URL() + "/x");
    Error err = NewClient(QuickStall())->Do(request).error();
    EXPECT_EQ(ErrorKind::kTransport, err.kind()) << err.message();
    EXPECT_EQ(nullptr, err.payload_as<std::shared_ptr<Response>>());
  }
}

TEST(TrustedAuthoritiesTest, FollowTheOpenSSLAndCurlVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string bundle, directory;
  } cases[] = {
      {{}, "", ""},
      {{{"SSL_CERT_FILE", "/ca/bundle.pem"}}, "/ca/bundle.pem", ""},
      {{{"SSL_CERT_DIR", "/ca/certs"}}, "", "/ca/certs"},
      {{{"SSL_CERT_FILE", "/ca/bundle.pem"}, {"SSL_CERT_DIR", "/ca/certs"}},
       "/ca/bundle.pem",
       "/ca/certs"},
      {{{"CURL_CA_BUNDLE", "/curl.pem"}, {"SSL_CERT_FILE", "/f.pem"}, {"SSL_CERT_DIR", "/d"}},
       "/curl.pem",
       ""},
      {{{"CURL_CA_BUNDLE", ""}, {"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", "/d"}}, "", "/d"},
  };
  for (const Case& c : cases) {
    // Stands in for getenv: null for an unset variable, a pointer to "" for one set to nothing.
    // The last case depends on that difference, as it expects empty variables to be passed over.
    // The pointers stay valid because the map outlives the call.
    TrustedAuthorities trusted = TrustedAuthoritiesFromEnvironment([&](const char* name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(c.bundle, trusted.bundle_file);
    EXPECT_EQ(c.directory, trusted.directory);
  }
}

TEST(ClientTLSTest, SelfSignedCertificateNeedsVerificationOff) {
  TestServer server(testing::NewSelfSignedServer());
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  server.Start(/*tls=*/true);

  Request request = *NewRequest("GET", server.URL() + "/");
  // Default settings verify the server, and a certificate signed by no known authority fails with
  // a kind of its own, not as a general connection error.
  Error refused = NewClient()->Do(request).error();
  EXPECT_EQ(ErrorKind::kCertificate, refused.kind()) << refused.message();

  TransportSettings insecure;
  insecure.insecure_skip_verify = true;
  // Sends the same request through a new client with its own transport, so the earlier refusal has
  // no bearing on it; the only setting changed is the verification.
  Result<std::shared_ptr<Response>> accepted = NewClient(insecure)->Do(request);
  ASSERT_TRUE(accepted.ok()) << accepted.error().message();
  EXPECT_EQ("secure", *ReadAll(*(*accepted)->body));
}

}  // namespace
}  // namespace vaultry::http
