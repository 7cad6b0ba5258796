#include "X11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>

namespace host::x11 {

namespace {

// A request about a window that has just gone (a drop-down list or a menu closed meanwhile, or a
// wake-up SDL sends to a window it has just destroyed) is no reason to end the program, which is
// what Xlib's default handler does; other errors go on to that handler.
//
// The handler is installed before SDL starts, so that SDL takes it for the one it found and puts it
// back when it ends: SDL closes its connections after that, and errors still pending on them are
// read then.
XErrorHandler g_xlibHandler = nullptr;  // the one before ours

int tolerant(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return g_xlibHandler ? g_xlibHandler(d, e) : 0;
}

bool g_guardXErrors = false;
void guardXErrors() {
  if (!g_guardXErrors) return;
  XErrorHandler current = XSetErrorHandler(tolerant);
  if (!g_xlibHandler && current != tolerant) g_xlibHandler = current;
}

}  // namespace

void tolerateGoneWindows() {
  g_guardXErrors = true;
  guardXErrors();
}

ErrorHandlerGuard::~ErrorHandlerGuard() { guardXErrors(); }

// Xft.dpi as the resource manager matches it (so "Xft.dpi", "Xft*dpi", "*dpi" and "?.dpi" all
// count), from the resources of the display and, over them, those of the screen. Desktops write it
// as a whole or a fractional number.
int xftDpi(int fallback) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fallback;
  XrmInitialize();
  XrmDatabase db = nullptr;
  if (const char* display = XResourceManagerString(d)) db = XrmGetStringDatabase(display);
  if (char* screen = XScreenResourceString(DefaultScreenOfDisplay(d))) {
    if (XrmDatabase own = XrmGetStringDatabase(screen)) XrmMergeDatabases(own, &db);
    XFree(screen);
  }
  int dpi = fallback;
  char* type = nullptr;
  XrmValue value{};
  if (db && XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    char* end = nullptr;
    const double v = std::strtod(value.addr, &end);
    if (end != value.addr && v >= 48 && v <= 480) dpi = int(std::lround(v));
  }
  if (db) XrmDestroyDatabase(db);
  XCloseDisplay(d);
  return dpi;
}

bool rootPosition(SDL_Window* window, int* x, int* y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window child;
  Display* d = info.info.x11.display;
  return XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, x, y, &child);
}

std::string visualName() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return "unknown";
  const int screen = DefaultScreen(d);
  const char* const classes[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};
  XVisualInfo want{};
  want.visualid = XVisualIDFromVisual(DefaultVisual(d, screen));
  int n = 0;
  std::string name = std::to_string(DefaultDepth(d, screen)) + "-bit";
  if (XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &want, &n)) {
    if (n > 0 && info->c_class >= 0 && info->c_class < 6) name += std::string(" ") + classes[info->c_class];
    XFree(info);
  }
  XCloseDisplay(d);
  return name;
}

}  // namespace host::x11
