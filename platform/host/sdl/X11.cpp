#include "X11.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace host::x11 {

namespace {

// A request about a window that has just gone (a drop-down list or a menu closed meanwhile) is no
// reason to end the program, which is what Xlib's default handler does; other errors go on to it.
XErrorHandler g_previousXErrors = nullptr;

int tolerant(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return g_previousXErrors ? g_previousXErrors(d, e) : 0;
}

bool g_guardXErrors = false;
void guardXErrors() {
  if (!g_guardXErrors) return;
  XErrorHandler current = XSetErrorHandler(tolerant);
  if (current != tolerant) g_previousXErrors = current;
}

}  // namespace

void tolerateGoneWindows() {
  g_guardXErrors = true;
  guardXErrors();
}

ErrorHandlerGuard::~ErrorHandlerGuard() { guardXErrors(); }

int xftDpi(int fallback) {
  int dpi = fallback;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return dpi;
  if (const char* resources = XResourceManagerString(d)) {
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (at) {
      const int value = std::atoi(at + 8);
      if (value >= 48 && value <= 480) dpi = value;
    }
  }
  XCloseDisplay(d);
  return dpi;
}

}  // namespace host::x11
