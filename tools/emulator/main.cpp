// vaultry-emulator: start-up, signal handling and the first line scripts wait for.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vaultry/settings.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/exit.h"
#include "emulator/options.h"
#include "emulator/server.h"

int main(int argc, char** argv) {
  using namespace vaultry::emulator;
  using vaultry::Result;
  Result<EmulatorOptions> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!options.ok()) {
    std::cerr << "vaultry-emulator: " << options.error().message() << "\n\n" << kUsage;
    vaultry::Exit(2);
  }
  if (options->help) {
    std::cout << kUsage;
    vaultry::Exit(0);
  }
  if (options->version) {
    std::cout << "vaultry-emulator version " << vaultry::settings::kVersion << "\n";
    vaultry::Exit(0);
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, so they must be blocked in
  // every thread, which inherit the mask of this one. A client that hangs up must not
  // end the process through SIGPIPE.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Every connection holds a descriptor: allow as many as the system lets this process.
  rlimit descriptors{};
  if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    setrlimit(RLIMIT_NOFILE, &descriptors);
  }

  auto emulator =
      Emulator::Create(*options, SystemMillis, options->access_log ? &std::cerr : nullptr);
  if (!emulator.ok()) {
    std::cerr << "vaultry-emulator: " << emulator.error().message() << "\n";
    vaultry::Exit(1);
  }
  Result<int> port = (*emulator)->Bind();
  if (!port.ok()) {
    std::cerr << "vaultry-emulator: " << port.error().message();
    if (options->port != 0) {
      std::cerr << " (another program may be using the port: --port PORT picks another one, "
                   "--port 0 any free one)";
    }
    std::cerr << "\n";
    vaultry::Exit(1);
  }
  std::cout << "listening on " << (*emulator)->URL() << std::endl;
  if (options->generated_api_key) {
    std::cout << ExportLine((*emulator)->URL(), options->api_keys.front().key) << std::endl;
  }

  std::thread signal_waiter([&] {
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    (*emulator)->Stop();
  });
  bool served = (*emulator)->Run();
  // When serving ended on its own, wake the waiter with the signal it waits for.
  kill(getpid(), SIGTERM);
  signal_waiter.join();
  // Exit skips the destructors of this scope: close the data file here, which folds its
  // write-ahead log back into it and releases its lock.
  emulator->reset();
  vaultry::Exit(served ? 0 : 1);
}
