/*
 * Holds the process-wide host pointer; install must precede current, which aborts while the
 * pointer is null.
 */
#include "host/Host.h"

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {
Host* g_host = nullptr;
}

Host& current() {
  if (!g_host) {
    std::fprintf(stderr, "vorbel: no host installed\n");
    std::abort();
  }
  return *g_host;
}

void install(Host* h) { g_host = h; }
bool installed() { return g_host != nullptr; }

}  // namespace host
