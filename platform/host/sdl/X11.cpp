#include "X11.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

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

// The first value of a window's property of 32-bit items of `type`, or of all of them.
std::vector<unsigned long> property(Display* d, ::Window w, const char* name, Atom type, long most) {
  Atom got = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, most, False, type, &got, &format, &n, &after, &data) ==
          Success &&
      got == type && format == 32) {
    const auto* items = reinterpret_cast<const unsigned long*>(data);  // Xlib hands 32-bit items as longs
    out.assign(items, items + n);
  }
  if (data) XFree(data);
  return out;
}

// A window manager that makes windows full screen says so on the root window: its check window
// names itself, and _NET_SUPPORTED lists _NET_WM_STATE_FULLSCREEN. twm and managers of its age say
// nothing, nor does a screen without a manager (or with the stale word of one that has gone).
bool managerDoesFullScreen(Display* d, ::Window root) {
  const auto wm = property(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1);
  if (wm.empty() || property(d, wm[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1) != wm) return false;
  const auto supported = property(d, root, "_NET_SUPPORTED", XA_ATOM, 4096);
  const Atom fullscreen = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  return std::find(supported.begin(), supported.end(), fullscreen) != supported.end();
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

struct ScreenHold::State {
  Display* d = nullptr;
  ::Window window = 0, root = 0, box = 0;
  int x = 0, y = 0;  // where the window was on the root
};

std::unique_ptr<ScreenHold> ScreenHold::take(SDL_Window* window, int width, int height) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  Display* d = info.info.x11.display;
  const ::Window w = info.info.x11.window;
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a) || managerDoesFullScreen(d, a.root)) return nullptr;
  std::unique_ptr<ScreenHold> hold(new ScreenHold);
  auto s = std::make_unique<State>();
  s->d = d, s->window = w, s->root = a.root;
  ::Window child;
  XTranslateCoordinates(d, w, a.root, 0, 0, &s->x, &s->y, &child);
  XSetWindowAttributes set{};
  set.override_redirect = True;
  set.background_pixel = BlackPixelOfScreen(a.screen);
  s->box = XCreateWindow(d, a.root, 0, 0, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)), 0,
                         CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &set);
  XStoreName(d, s->box, "Full-screen frame");  // named, so that nobody takes it for a popup of ours
  XMapRaised(d, s->box);
  // A mapped window is unmapped, moved and mapped again by one request, which SDL knows not to
  // take for the window being hidden; the manager lets go of a window that leaves its frame.
  XReparentWindow(d, w, s->box, 0, 0);
  XMoveResizeWindow(d, w, 0, 0, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
  XSync(d, False);
  // A manager lets go of the window once it has left its frame; it then gives the focus elsewhere
  // (twm to the root), which must come before the window takes it.
  const Atom wmState = XInternAtom(d, "WM_STATE", False);
  for (int waited = 0; waited < 300; waited += 5) {
    const auto state = property(d, w, "WM_STATE", wmState, 1);
    if (state.empty() || state[0] == WithdrawnState) break;
    SDL_Delay(5);
  }
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  // Another client may hold the keyboard for a moment (a manager's own key binding).
  for (int tries = 0; tries < 50; ++tries) {
    if (XGrabKeyboard(d, w, True, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess) break;
    SDL_Delay(2);
  }
  XSync(d, False);
  hold->s_ = std::move(s);
  return hold;
}

unsigned long ScreenHold::window() const { return s_->window; }

ScreenHold::~ScreenHold() {
  Display* d = s_->d;
  XUngrabKeyboard(d, CurrentTime);
  // Unmapped first, so that mapping it on the root again hands it to the manager (if there is one).
  XUnmapWindow(d, s_->window);
  XReparentWindow(d, s_->window, s_->root, s_->x, s_->y);
  XDestroyWindow(d, s_->box);
  XMapWindow(d, s_->window);
  XSync(d, False);
}

}  // namespace host::x11
