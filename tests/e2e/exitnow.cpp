// Preloaded into a program by the end-to-end tests: SIGUSR1 makes it call exit() wherever it stands
// (inside a mode change, say), as a library deep inside it might; SIGUSR2 makes an allocation fail
// there, std::bad_alloc thrown from wherever it stands.

#include <csignal>
#include <cstdlib>
#include <new>

namespace {

struct ExitOnSignal {
  ExitOnSignal() {
    std::signal(SIGUSR1, [](int) { std::exit(3); });
    std::signal(SIGUSR2, [](int) { throw std::bad_alloc(); });
  }
} exitOnSignal;

}  // namespace
