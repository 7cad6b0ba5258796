// Preloaded into a program by the end-to-end tests: SIGUSR1 makes it call exit() wherever it stands
// (inside a mode change, say), as a library deep inside it might.

#include <csignal>
#include <cstdlib>

namespace {

struct ExitOnSignal {
  ExitOnSignal() {
    std::signal(SIGUSR1, [](int) { std::exit(3); });
  }
} exitOnSignal;

}  // namespace
