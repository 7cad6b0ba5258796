// Linked before the program's own code: a memory host exists before the program's static
// initialisation, and refuses the retained-mode object it makes there.

#include <cstdio>
#include <cstdlib>

#include "afxwin.h"
#include "host/MemoryHost.h"

namespace {

host::MemoryHost* makeHost() {
  static host::MemoryHost machine;
  machine.refuse("Direct3DRMCreate", 1, E_OUTOFMEMORY);
  host::install(&machine);
  // Registered before the program's objects, so it runs after their destructors.
  std::atexit([] {
    if (AfxGetApp() != nullptr) {
      std::fprintf(stderr, "the application object outlived the exit\n");
      std::_Exit(1);
    }
  });
  return &machine;
}

}  // namespace

extern host::MemoryHost* const g_startupHost;
host::MemoryHost* const g_startupHost = makeHost();
