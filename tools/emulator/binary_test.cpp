// The vaultry-emulator program as scripts use it: the first line, signals, --data across
// restarts, HTTPS, and command-line errors.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/temp_dir.h"
#include "emulator/test_emulator.h"

namespace vaultry::emulator::testing {
namespace {

namespace fs = std::filesystem;

// A started program with its standard output on a pipe and standard error in a file.
struct Program {
  pid_t pid = -1;
  int out = -1;
  std::string err_file;

  // Waits for the exit; the exit status, or -1 when it ended otherwise.
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    // The read end stays open until the child has ended; closing it earlier could kill a child
    // that is still writing with SIGPIPE.
    if (out >= 0) close(out);
    // Marks the child as collected, so the destructor does not signal a process number that the
    // system may have given to another process.
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Stderr() const {
    std::ifstream in(err_file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // One line of standard output (without "\n"), waiting at most 10 s.
  std::string ReadLine() {
    std::string line;
    char c;
    while (true) {
      pollfd p{out, POLLIN, 0};
      // Reads one byte at a time so that nothing after the newline is taken from the pipe. The 10
      // s count starts anew for each byte. A timeout or the end of output returns what has arrived
      // so far, which is "" for a program that printed nothing.
      if (poll(&p, 1, 10000) <= 0 || read(out, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }

  ~Program() {
    // Reached with a live child when a failed assertion leaves the test early. SIGKILL cannot be
    // caught, so the wait that follows does not hang on a program that ignores other signals.
    if (pid > 0) {
      kill(pid, SIGKILL);
      Wait();
    }
  }
};

// Returns void because the ASSERT macros need that, and hands its results back through `program`.
// The first argument is the path of the program itself, as execv does no PATH search.
void Start(Program& program, const std::vector<std::string>& args, const std::string& err_file) {
  int pipe_fds[2];
  ASSERT_EQ(0, pipe(pipe_fds));
  program.err_file = err_file;
  program.pid = fork();
  ASSERT_GE(program.pid, 0);
  if (program.pid == 0) {
    dup2(pipe_fds[1], 1);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    close(pipe_fds[0]);
    std::vector<char*> argv;
    // execv takes pointers to non-const characters but does not change them, so the cast is sound;
    // the list must end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
    // the buffers copied from the test process, and 127 is the shell's status for a command not
    // found.
    _exit(127);
  }
  // The parent must give up its copy of the write end, or the pipe would stay open after the child
  // exits and ReadLine would wait for its timeout instead of seeing the end.
  close(pipe_fds[1]);
  program.out = pipe_fds[0];
}

// Runs a helper to its end with both streams discarded. Unlike Start it uses execvp, so a bare
// name such as "openssl" is found through PATH.
int RunQuietly(const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first column of the first row of `sql` run on the database `path`.
std::string QueryText(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string text;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0)) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return text;
}

struct EmulatorProgram : ::testing::Test {
  TempDir temp{"emulator-program"};
  const std::string dir = temp.path();
};

TEST_F(EmulatorProgram, ServesUntilSignalledAndKeepsItsData) {
  const std::string data = dir + "/data.json";
  const std::vector<std::string> args = {VAULTRY_EMULATOR_BINARY, "--apikey", "demo-key", "--data",
                                         data};
  std::string group_id;
  for (int signal_number : {SIGTERM, SIGINT}) {
    Program p;
    Start(p, args, dir + "/stderr.txt");
    const std::string line = p.ReadLine();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on http://127\.0\.0\.1:(\d+))")))
        << line;
    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    auto grant = client.Post("/identity/token",
                             "grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&"
                             "apikey=demo-key",
                             "application/x-www-form-urlencoded");
    ASSERT_TRUE(grant);
    const std::string token = Json::parse(grant->body)["access_token"];
    httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    if (group_id.empty()) {
      auto created =
          client.Post("/api/v1/secret_groups", auth,
                      Single(kGroupCollection, {{"name", "kept"}}).dump(), "application/json");
      ASSERT_TRUE(created);
      ASSERT_EQ(201, created->status);
      group_id = Json::parse(created->body)["resources"][0]["id"];
    } else {
      auto read = client.Get("/api/v1/secret_groups/" + group_id, auth);
      ASSERT_TRUE(read);
      EXPECT_EQ(200, read->status);
      EXPECT_EQ("kept", Json::parse(read->body)["resources"][0]["name"]);
    }
    kill(p.pid, signal_number);
    EXPECT_EQ(0, p.Wait());
    // The file alone holds everything: its log was folded back in and removed.
    EXPECT_FALSE(fs::exists(data + "-wal"));
    EXPECT_FALSE(fs::exists(data + "-shm"));
    const std::string copy = dir + "/copy.db";
    fs::copy_file(data, copy, fs::copy_options::overwrite_existing);
    EXPECT_EQ("engine_config,secret_groups,secrets",
              QueryText(copy,
                        "SELECT group_concat(name) FROM "
                        "(SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)"));
    EXPECT_EQ("kept", QueryText(copy, "SELECT name FROM secret_groups"));
    const std::string log = p.Stderr();
    EXPECT_NE(std::string::npos, log.find(" POST /identity/token 200 ")) << log;
    EXPECT_EQ(std::string::npos, log.find("demo-key"));
    EXPECT_EQ(std::string::npos, log.find(token.substr(token.rfind('.') + 1)));
  }
}

TEST_F(EmulatorProgram, OneEmulatorPerDataFile) {
  const std::string data = dir + "/state.db";
  const std::vector<std::string> args = {
      VAULTRY_EMULATOR_BINARY, "--auth", "none", "--quiet", "--data", data};
  Program first;
  Start(first, args, dir + "/first.txt");
  ASSERT_EQ(0u, first.ReadLine().rfind("listening on ", 0)) << first.Stderr();
  Program second;
  Start(second, args, dir + "/second.txt");
  const std::string served = second.ReadLine();
  EXPECT_EQ("", served);
  if (!served.empty()) kill(second.pid, SIGKILL);
  EXPECT_EQ(1, second.Wait());
  EXPECT_EQ("vaultry-emulator: cannot load the data file: " + data +
                ": in use by another vaultry-emulator\n",
            second.Stderr());
  // Once the first has stopped, the file is free again.
  kill(first.pid, SIGTERM);
  EXPECT_EQ(0, first.Wait());
  Program third;
  Start(third, args, dir + "/third.txt");
  EXPECT_EQ(0u, third.ReadLine().rfind("listening on ", 0)) << third.Stderr();
  kill(third.pid, SIGTERM);
  EXPECT_EQ(0, third.Wait());
}

TEST_F(EmulatorProgram, ServesHttps) {
  const std::string cert = dir + "/cert.pem";
  const std::string key = dir + "/key.pem";
  // Makes a self-signed certificate valid for one day; -nodes leaves the key unencrypted, so no
  // passphrase is asked for.
  ASSERT_EQ(0, RunQuietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                           key, "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1"}));
  Program p;
  Start(
      p,
      {VAULTRY_EMULATOR_BINARY, "--auth", "none", "--tls-cert", cert, "--tls-key", key, "--quiet"},
      dir + "/stderr.txt");
  const std::string line = p.ReadLine();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, std::regex(R"(listening on https://127\.0\.0\.1:(\d+))")))
      << line << p.Stderr();
  httplib::SSLClient client("127.0.0.1", std::stoi(m[1]));
  // The certificate is signed by itself and by no authority the client knows, so verification
  // would fail the connection.
  client.enable_server_certificate_verification(false);
  auto listed = client.Get("/api/v1/secret_groups");
  ASSERT_TRUE(listed) << httplib::to_string(listed.error());
  EXPECT_EQ(200, listed->status);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(0, p.Wait());
  EXPECT_EQ("", p.Stderr());  // --quiet: no access log
}

// Without credentials it makes up an API key and says how to use it, on the line after
// the first.
TEST_F(EmulatorProgram, DevelopmentServerPrintsItsExports) {
  Program p;
  Start(p, {VAULTRY_EMULATOR_BINARY, "--port", "0", "--quiet"}, dir + "/stderr.txt");
  std::smatch m;
  const std::string first = p.ReadLine();
  ASSERT_TRUE(std::regex_match(first, m, std::regex(R"(listening on (http://127\.0\.0\.1:(\d+)))")))
      << first << p.Stderr();
  const std::string url = m[1];
  const int port = std::stoi(m[2]);
  const std::string second = p.ReadLine();
  ASSERT_TRUE(std::regex_match(second, m,
                               std::regex("export VAULTRY_URL=" + url + " VAULTRY_AUTH_URL=" + url +
                                          " VAULTRY_APIKEY=(dev-[A-Za-z0-9_-]{24})")))
      << second;
  httplib::Client client("127.0.0.1", port);
  auto grant = client.Post(
      "/identity/token",
      "grant_type=urn%3Azelvor%3Aparams%3Aoauth%3Agrant-type%3Aapikey&apikey=" + m[1].str(),
      "application/x-www-form-urlencoded");
  ASSERT_TRUE(grant);
  EXPECT_EQ(200, grant->status) << grant->body;
  kill(p.pid, SIGTERM);
  EXPECT_EQ(0, p.Wait());
}

TEST_F(EmulatorProgram, PrintsItsVersion) {
  for (const char* flag : {"--version", "-v"}) {
    Program p;
    Start(p, {VAULTRY_EMULATOR_BINARY, flag}, dir + "/stderr.txt");
    EXPECT_EQ("vaultry-emulator version 0.0.10", p.ReadLine());
    EXPECT_EQ(0, p.Wait());
  }
}

TEST_F(EmulatorProgram, RefusesATakenPort) {
  const int taken = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(taken, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(0, bind(taken, reinterpret_cast<sockaddr*>(&address), length));
  ASSERT_EQ(0, listen(taken, 1));
  ASSERT_EQ(0, getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length));
  const std::string port = std::to_string(ntohs(address.sin_port));
  Program p;
  Start(p, {VAULTRY_EMULATOR_BINARY, "--port", port}, dir + "/stderr.txt");
  EXPECT_EQ("", p.ReadLine());
  EXPECT_EQ(1, p.Wait());
  EXPECT_EQ("vaultry-emulator: cannot listen on 127.0.0.1:" + port +
                " (another program may be using the port: --port PORT picks another one, "
                "--port 0 any free one)\n",
            p.Stderr());
  close(taken);
}

TEST_F(EmulatorProgram, RefusesBadStarts) {
  std::ofstream(dir + "/corrupt.json") << "{";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first_line;
  } cases[] = {
      {{"--port", "http"},
       2,
       "vaultry-emulator: --port: expected a whole number from 0 to 65535, got \"http\""},
      {{"--verbose"}, 2, "vaultry-emulator: unknown flag \"--verbose\""},
      {{"--auth", "token,basic"}, 2, "vaultry-emulator: --auth basic needs at least one --user"},
      {{"--auth", "none", "--data", dir + "/corrupt.json"},
       1,
       "vaultry-emulator: cannot load the data file: " + dir + "/corrupt.json: "},
      {{"--auth", "none", "--tls-cert", dir + "/none.pem", "--tls-key", dir + "/none.pem"},
       1,
       "vaultry-emulator: cannot set up TLS with the certificate " + dir +
           "/none.pem and the key " + dir + "/none.pem"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {VAULTRY_EMULATOR_BINARY};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Program p;
    Start(p, args, dir + "/stderr.txt");
    EXPECT_EQ("", p.ReadLine());
    EXPECT_EQ(c.status, p.Wait()) << c.first_line;
    std::string err = p.Stderr();
    EXPECT_EQ(0u, err.rfind(c.first_line, 0)) << err;
  }
  Program help;
  Start(help, {VAULTRY_EMULATOR_BINARY, "--help"}, dir + "/stderr.txt");
  EXPECT_EQ("Usage: vaultry-emulator [flags]", help.ReadLine());
  EXPECT_EQ(0, help.Wait());
}

}  // namespace
}  // namespace vaultry::emulator::testing
