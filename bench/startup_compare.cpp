// Whole-process times of several commands, run in turn: one run of each, then the next
// round. Runs that alternate see the same state of the machine, so the ratio of their
// medians stays put where blocks of runs one command after the other drift apart.
//
// Usage: startup_compare ROUNDS NAME=COMMAND [NAME=COMMAND ...]
// COMMAND is a program path and its arguments, split at blanks. Standard output and
// error go to /dev/null. Prints each median and its ratio to the first command's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::vector<std::string> words;
  std::vector<double> milliseconds;
};

constexpr int kWarmupRounds = 20;

// One run of `command`, in milliseconds; exits the tool if it cannot be started.
double RunOnce(const Command& command, const posix_spawn_file_actions_t& quiet) {
  std::vector<char*> argv;
  for (const std::string& word : command.words) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "startup_compare: cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status;
  waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_compare ROUNDS NAME=COMMAND [NAME=COMMAND ...]\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  if (rounds < 1) {
    std::fprintf(stderr, "startup_compare: ROUNDS must be a positive number\n");
    return 2;
  }
  std::vector<Command> commands;
  for (int i = 2; i < argc; ++i) {
    const std::string named = argv[i];
    const size_t equals = named.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "startup_compare: %s is not NAME=COMMAND\n", argv[i]);
      return 2;
    }
    Command command{named.substr(0, equals), {}, {}};
    std::istringstream words(named.substr(equals + 1));
    for (std::string word; words >> word;) command.words.push_back(word);
    if (command.words.empty()) {
      std::fprintf(stderr, "startup_compare: %s names no program\n", argv[i]);
      return 2;
    }
    commands.push_back(std::move(command));
  }

  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int round = -kWarmupRounds; round < rounds; ++round) {
    for (Command& command : commands) {
      const double ms = RunOnce(command, quiet);
      if (round >= 0) command.milliseconds.push_back(ms);
    }
  }
  posix_spawn_file_actions_destroy(&quiet);

  const double base = Median(commands.front().milliseconds);
  std::printf("%-10s %10s %7s\n", "command", "median", "ratio");
  for (const Command& command : commands) {
    const double median = Median(command.milliseconds);
    std::printf("%-10s %8.3fms %7.2f\n", command.name.c_str(), median, median / base);
  }
  return 0;
}
