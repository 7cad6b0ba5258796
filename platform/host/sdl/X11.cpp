#include "X11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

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

bool rootPosition(SDL_Window* window, int* x, int* y) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window child;
  Display* d = info.info.x11.display;
  return XTranslateCoordinates(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, x, y, &child);
}

bool defaultVisual(DefaultVisual* out) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const int screen = DefaultScreen(d);
  XVisualInfo want{};
  want.visualid = XVisualIDFromVisual(DefaultVisual(d, screen));
  int n = 0;
  bool ok = false;
  if (XVisualInfo* info = XGetVisualInfo(d, VisualIDMask, &want, &n)) {
    if (n > 0) {
      ok = true;
      out->id = info->visualid;
      out->depth = info->depth;
      out->trueColor = info->c_class == TrueColor;
      out->red = out->trueColor ? uint32_t(info->red_mask) : 0;
      out->green = out->trueColor ? uint32_t(info->green_mask) : 0;
      out->blue = out->trueColor ? uint32_t(info->blue_mask) : 0;
      int formats = 0;
      if (XPixmapFormatValues* f = XListPixmapFormats(d, &formats)) {
        for (int i = 0; i < formats; ++i)
          if (f[i].depth == info->depth) out->bitsPerPixel = f[i].bits_per_pixel;
        XFree(f);
      }
    }
    XFree(info);
  }
  XCloseDisplay(d);
  return ok;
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
