// What the end-to-end tests ask of the X server: the colours of pixels on the screen, a helper
// that adds display modes and keeps them while it runs, another program's window, a close request.
// Colours are those the screen shows: on a desktop of fewer bits than 8 a channel, each channel's
// bits repeated below them (as 5-6-5 shows C0C0C0 as C6C3C6); on one of colormap cells, the
// colours of the colormap installed.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <signal.h>
#include <unistd.h>

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The colours of the default visual's pixel values.
class Shown {
 public:
  explicit Shown(Display* d) {
    Visual* v = DefaultVisual(d, DefaultScreen(d));
    cells_ =
        v->c_class == PseudoColor || v->c_class == StaticColor || v->c_class == GrayScale || v->c_class == StaticGray;
    if (!cells_) {
      channel(v->red_mask, &r_);
      channel(v->green_mask, &g_);
      channel(v->blue_mask, &b_);
      return;
    }
    int n = 0;
    Colormap* installed = XListInstalledColormaps(d, DefaultRootWindow(d), &n);
    const Colormap map = n > 0 ? installed[0] : DefaultColormap(d, DefaultScreen(d));
    if (installed) XFree(installed);
    XColor colours[256];
    for (int i = 0; i < 256; ++i) colours[i].pixel = static_cast<unsigned long>(i);
    XQueryColors(d, map, colours, 256);
    for (int i = 0; i < 256; ++i)
      table_[i] =
          (uint32_t(colours[i].red >> 8) << 16) | (uint32_t(colours[i].green >> 8) << 8) | (colours[i].blue >> 8);
  }
  uint32_t rgb(unsigned long pixel) const {
    if (cells_) return table_[pixel & 0xFF];
    return (widen(r_, pixel) << 16) | (widen(g_, pixel) << 8) | widen(b_, pixel);
  }
  // The colour the screen shows for a colour drawn exactly (cells hold colours exactly).
  uint32_t asShown(uint32_t rgb) const {
    if (cells_) return rgb;
    auto part = [](const Channel& c, uint32_t v) {
      return (c.bits >= 8 ? v << (c.bits - 8) : v >> (8 - c.bits)) << c.shift;
    };
    const unsigned long p = part(r_, (rgb >> 16) & 0xFF) | part(g_, (rgb >> 8) & 0xFF) | part(b_, rgb & 0xFF);
    return this->rgb(p);
  }

 private:
  struct Channel {
    int shift = 0, bits = 8;
  };
  static void channel(unsigned long mask, Channel* c) {
    if (!mask) return;
    c->shift = 0;
    while (!(mask & (1ul << c->shift))) ++c->shift;
    c->bits = 0;
    while (mask & (1ul << (c->shift + c->bits))) ++c->bits;
  }
  // A channel's value as 8 bits: its top 8, or its bits repeated below them.
  static uint32_t widen(const Channel& c, unsigned long pixel) {
    const uint32_t v = uint32_t(pixel >> c.shift) & ((1u << c.bits) - 1);
    if (c.bits >= 8) return v >> (c.bits - 8);
    uint32_t r = 0;
    int filled = 0;
    while (filled < 8) r = (r << c.bits) | v, filled += c.bits;
    return r >> (filled - 8);
  }
  bool cells_ = false;
  Channel r_, g_, b_;
  uint32_t table_[256] = {};
};

int pixel(Display* d, int x, int y) {
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 1;
  const unsigned long p = XGetPixel(image, 0, 0);
  std::printf("%06X\n", Shown(d).rgb(p));
  XDestroyImage(image);
  return 0;
}

// The colour the screen shows where a program draws RRGGBB.
int shown(Display* d, const char* colour) {
  std::printf("%06X\n", Shown(d).asShown(uint32_t(std::strtoul(colour, nullptr, 16))));
  return 0;
}

// How many pixels of a rectangle have one colour (or, for "-", a hash of the whole rectangle).
int count(Display* d, const char* colour, int x, int y, int w, int h) {
  // Within the screen as it is now: a full-screen mode can make it smaller than asked.
  Window root;
  int rx, ry;
  unsigned rw, rh, border, depth;
  XGetGeometry(d, DefaultRootWindow(d), &root, &rx, &ry, &rw, &rh, &border, &depth);
  x = std::min(std::max(x, 0), int(rw) - 1);
  y = std::min(std::max(y, 0), int(rh) - 1);
  w = std::min(w, int(rw) - x);
  h = std::min(h, int(rh) - y);
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!image) return 1;
  const unsigned long want = std::strtoul(colour, nullptr, 16);
  const Shown shown(d);
  unsigned long n = 0, hash = 1469598103u;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) {
      const unsigned long p = shown.rgb(XGetPixel(image, i, j));
      n += p == want ? 1 : 0;
      hash = (hash ^ p) * 1099511628211u;
    }
  XDestroyImage(image);
  if (std::strcmp(colour, "-") == 0)
    std::printf("%016lx\n", hash);
  else
    std::printf("%lu\n", n);
  return 0;
}

// The first run, row by row, of at least `run` pixels of one colour: its first pixel and its length.
// Where a window lies when only the picture tells (a Wayland compositor places windows as it likes).
int find(Display* d, const char* colour, int run) {
  Window root;
  int rx, ry;
  unsigned rw, rh, border, depth;
  XGetGeometry(d, DefaultRootWindow(d), &root, &rx, &ry, &rw, &rh, &border, &depth);
  XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, rw, rh, AllPlanes, ZPixmap);
  if (!image) return 1;
  const unsigned long want = std::strtoul(colour, nullptr, 16);
  const Shown shown(d);
  int rc = 1;
  for (int j = 0; j < int(rh) && rc; ++j)
    for (int i = 0, n = 0; i < int(rw); ++i) {
      n = shown.rgb(XGetPixel(image, i, j)) == want ? n + 1 : 0;
      if (n == run) {
        while (i + 1 < int(rw) && shown.rgb(XGetPixel(image, i + 1, j)) == want) ++i, ++n;
        std::printf("%d %d %d\n", i - n + 1, j, n);
        rc = 0;
        break;
      }
    }
  XDestroyImage(image);
  return rc;
}

// The colours of a rectangle's pixels, a line of RRGGBB words a row.
int pixels(Display* d, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return 1;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
  if (!image) return 1;
  const Shown shown(d);
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) std::printf("%06X%c", shown.rgb(XGetPixel(image, i, j)), i + 1 < w ? ' ' : '\n');
  XDestroyImage(image);
  return 0;
}

// How many pixels from X, Y downwards have the colour of that pixel.
int runDown(Display* d, int x, int y) {
  Window root;
  int rx, ry;
  unsigned rw, rh, border, depth;
  XGetGeometry(d, DefaultRootWindow(d), &root, &rx, &ry, &rw, &rh, &border, &depth);
  if (x < 0 || y < 0 || x >= int(rw) || y >= int(rh)) return 1;
  XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, rh - unsigned(y), AllPlanes, ZPixmap);
  if (!image) return 1;
  const unsigned long first = XGetPixel(image, 0, 0);
  int n = 1;
  while (y + n < int(rh) && XGetPixel(image, 0, n) == first) ++n;
  XDestroyImage(image);
  std::printf("%d\n", n);
  return 0;
}

// Asks a window to close, as a window manager's close button does (WM_DELETE_WINDOW).
int closeWindow(Display* d, unsigned long window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &e);
  XSync(d, False);
  return 0;
}

// Adds each WIDTHxHEIGHT mode to every output, then stays connected (the server forgets modes
// added by a client that has gone) until it is stopped.
int addModes(Display* d, int count, char** sizes) {
  Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResources(d, root);
  if (!res || res->noutput == 0) {
    std::fprintf(stderr, "xprobe: no RandR outputs\n");
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(sizes[i], "%dx%d", &w, &h) != 2) {
      std::fprintf(stderr, "xprobe: not a size: %s\n", sizes[i]);
      return 2;
    }
    XRRModeInfo info{};
    char name[32];
    std::snprintf(name, sizeof name, "%dx%d", w, h);
    info.width = unsigned(w);
    info.height = unsigned(h);
    info.hSyncStart = unsigned(w + 16);
    info.hSyncEnd = unsigned(w + 112);
    info.hTotal = unsigned(w + 160);
    info.vSyncStart = unsigned(h + 10);
    info.vSyncEnd = unsigned(h + 12);
    info.vTotal = unsigned(h + 45);
    info.dotClock = static_cast<unsigned long>(info.hTotal) * info.vTotal * 60;
    info.name = name;
    info.nameLength = unsigned(std::strlen(name));
    RRMode mode = XRRCreateMode(d, root, &info);
    for (int o = 0; o < res->noutput; ++o) XRRAddOutputMode(d, res->outputs[o], mode);
  }
  XRRFreeScreenResources(res);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) pause();
}

// Another program's window: a plain white window with the title TITLE at X Y, W x H, that takes
// the keyboard focus when offered it; it stays until the process is ended.
[[noreturn]] int otherWindow(Display* d, const char* title, int x, int y, int w, int h) {
  const int screen = DefaultScreen(d);
  Window win = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, unsigned(w), unsigned(h), 0, BlackPixel(d, screen),
                                   WhitePixel(d, screen));
  XStoreName(d, win, title);
  XSizeHints hints{};
  hints.flags = USPosition | USSize;
  hints.x = x;
  hints.y = y;
  hints.width = w;
  hints.height = h;
  XSetWMNormalHints(d, win, &hints);
  XWMHints wm{};
  wm.flags = InputHint;
  wm.input = True;
  XSetWMHints(d, win, &wm);
  XSelectInput(d, win, KeyPressMask);
  XMapRaised(d, win);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    XEvent e;
    XNextEvent(d, &e);
  }
}

// Waits for the COUNT-th RandR event on the screen (a CRTC or the screen's size changing), then
// sends SIGNAL to TARGET (a process id, or minus a process group's): an end that lands inside a
// mode change, between its steps, which no fixed delay hits. Says "ready" once it listens, and
// gives up after SECONDS.
int signalAt(Display* d, int count, int sig, long target, int seconds) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) {
    std::fprintf(stderr, "xprobe: no RandR\n");
    return 1;
  }
  XRRSelectInput(d, DefaultRootWindow(d), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
  XSync(d, False);
  std::printf("ready\n");
  std::fflush(stdout);
  alarm(unsigned(seconds));
  for (int seen = 0; seen < count;) {
    XEvent e;
    XNextEvent(d, &e);
    if (e.type == eventBase + RRScreenChangeNotify || e.type == eventBase + RRNotify) ++seen;
  }
  kill(pid_t(target), sig);
  return 0;
}

// Another client's word in the display's record of the desktop's mode, as Vorbel writes it (a
// CARDINAL list: 1, the screen's width, height, width and height in mm, the count of CRTCs, then of
// each its id, x, y, mode, the mode's width and height, rotation, count of outputs and outputs).
// `record` writes a desktop whose CRTC that is on shows SIZE (WxH) or is switched off ("off"),
// with a holder that has gone added to the list; `holders` writes a list of COUNT such holders.
void appendHolders(Display* d, int count) {
  Window root = DefaultRootWindow(d);
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  std::vector<long> list;
  for (int i = 0; i < count; ++i) list.insert(list.end(), {0x1ffff000L + i, a.width, a.height});
  XChangeProperty(d, root, XInternAtom(d, "_VORBEL_MODE_HOLDERS", False), XA_CARDINAL, 32,
                  count == 1 ? PropModeAppend : PropModeReplace, reinterpret_cast<unsigned char*>(list.data()),
                  int(list.size()));
}

int writeRecord(Display* d, const char* size) {
  Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
  if (!res) return 1;
  int w = 0, h = 0;
  const bool off = std::strcmp(size, "off") == 0;
  if (!off && std::sscanf(size, "%dx%d", &w, &h) != 2) return 2;
  RRMode mode = 0;
  for (int m = 0; m < res->nmode; ++m)
    if (int(res->modes[m].width) == w && int(res->modes[m].height) == h) mode = res->modes[m].id;
  if (!off && !mode) {
    std::fprintf(stderr, "xprobe: no mode %s\n", size);
    return 1;
  }
  XWindowAttributes a;
  XGetWindowAttributes(d, root, &a);
  std::vector<long> record{1, a.width, a.height, DisplayWidthMM(d, 0), DisplayHeightMM(d, 0), res->ncrtc};
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* c = XRRGetCrtcInfo(d, res, res->crtcs[i]);
    const bool on = c->mode != 0;
    record.insert(record.end(), {long(res->crtcs[i]), c->x, c->y, long(on ? (off ? 0 : mode) : 0), on && !off ? w : 0,
                                 on && !off ? h : 0, long(c->rotation), on && !off ? c->noutput : 0});
    if (on && !off) record.insert(record.end(), c->outputs, c->outputs + c->noutput);
    XRRFreeCrtcInfo(c);
  }
  XRRFreeScreenResources(res);
  XChangeProperty(d, root, XInternAtom(d, "_VORBEL_DESKTOP_MODE", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(record.data()), int(record.size()));
  appendHolders(d, 1);
  XSync(d, False);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(
        stderr,
        "usage: xprobe pixel X Y | xprobe shown RRGGBB | xprobe pixels X Y W H | xprobe count RRGGBB|- X Y W H | "
        "xprobe find RRGGBB RUN | xprobe down X Y | xprobe modes WxH... | xprobe window TITLE X Y W H | "
        "xprobe close WINDOW | xprobe signal-at COUNT SIGNAL PID SECONDS | xprobe record WxH|off | "
        "xprobe holders COUNT\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "xprobe: cannot open the display\n");
    return 1;
  }
  // A window that went meanwhile is no error of the test's.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  int rc = 2;
  if (std::strcmp(argv[1], "pixel") == 0 && argc == 4) rc = pixel(d, std::atoi(argv[2]), std::atoi(argv[3]));
  if (std::strcmp(argv[1], "shown") == 0 && argc == 3) rc = shown(d, argv[2]);
  if (std::strcmp(argv[1], "modes") == 0 && argc >= 3) rc = addModes(d, argc - 2, argv + 2);
  if (std::strcmp(argv[1], "window") == 0 && argc == 7)
    otherWindow(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  if (std::strcmp(argv[1], "close") == 0 && argc == 3) rc = closeWindow(d, std::strtoul(argv[2], nullptr, 0));
  if (std::strcmp(argv[1], "count") == 0 && argc == 7)
    rc = count(d, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]));
  if (std::strcmp(argv[1], "down") == 0 && argc == 4) rc = runDown(d, std::atoi(argv[2]), std::atoi(argv[3]));
  if (std::strcmp(argv[1], "pixels") == 0 && argc == 6)
    rc = pixels(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
  if (std::strcmp(argv[1], "signal-at") == 0 && argc == 6)
    rc = signalAt(d, std::atoi(argv[2]), std::atoi(argv[3]), std::atol(argv[4]), std::atoi(argv[5]));
  if (std::strcmp(argv[1], "record") == 0 && argc == 3) rc = writeRecord(d, argv[2]);
  if (std::strcmp(argv[1], "holders") == 0 && argc == 3) {
    appendHolders(d, std::atoi(argv[2]));
    XSync(d, False);
    rc = 0;
  }
  if (std::strcmp(argv[1], "find") == 0 && argc == 4) rc = find(d, argv[2], std::atoi(argv[3]));
  XCloseDisplay(d);
  return rc;
}
