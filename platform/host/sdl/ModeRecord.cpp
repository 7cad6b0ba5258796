#include "ModeRecord.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>

namespace host::x11 {

namespace {

const char* const kDesktopProperty = "_VORBEL_DESKTOP_MODE";
const char* const kHoldersProperty = "_VORBEL_MODE_HOLDERS";

// Bounds of what a record of ours can hold: anything longer is no record of ours, and reading or
// checking it never takes longer than these allow.
constexpr size_t kMostHolders = 16;
constexpr long kMostCrtcs = 32;
constexpr long kMostOutputs = 32;  // of one CRTC
constexpr long kMostLongs = 6 + kMostCrtcs * (8 + kMostOutputs);
constexpr long kMostCoordinate = 32767;   // X's coordinates are 16-bit
constexpr long kMostId = (1L << 29) - 1;  // X's resource ids have 29 bits

// The property, if it is ours in type and format and no longer than `most` longs.
bool readProperty(Display* d, Atom property, long most, std::vector<long>* out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  out->clear();
  if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, most, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success)
    return false;
  const bool found = type == XA_CARDINAL && format == 32 && after == 0;
  if (found) out->assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  if (data) XFree(data);
  return found;
}

void writeProperty(Display* d, Atom property, const std::vector<long>& data) {
  XChangeProperty(d, DefaultRootWindow(d), property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
}

// Errors of the requests in between are ignored: a mode that went, a CRTC that cannot take it.
struct IgnoreErrors {
  IgnoreErrors(Display* d) : d(d) {
    // X errors arrive late: this sync lets those of earlier requests reach the previous handler,
    // and the one in the destructor collects those in between before that handler returns.
    XSync(d, False);
    previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~IgnoreErrors() {
    XSync(d, False);
    XSetErrorHandler(previous);
  }
  Display* d;
  XErrorHandler previous;
};

// While the grab lasts, the server handles no other client's requests, so reading the holders and
// writing them back is one step. Without it, two programs entering together could each overwrite
// the other's entry.
struct ServerGrab {
  ServerGrab(Display* d) : d(d) { XGrabServer(d); }
  ~ServerGrab() {
    XUngrabServer(d);
    // Sends the ungrab at once; left in Xlib's output buffer, it would keep the other clients
    // waiting.
    XSync(d, False);
  }
  Display* d;
};

bool asked(const std::vector<Size>& sizes, Size s) { return std::find(sizes.begin(), sizes.end(), s) != sizes.end(); }

template <typename T>
bool contains(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

std::string selectionName(unsigned long window) {
  char name[48];
  std::snprintf(name, sizeof name, "_VORBEL_MODE_HOLDER_%lx", window);
  return name;
}

// A holder is there while its window owns its selection: both go with its program's connection.
// Its atom is looked up, never made: a list of made-up holders leaves no atoms behind.
bool alive(Display* d, unsigned long window) {
  if (!window) return false;
  const Atom selection = XInternAtom(d, selectionName(window).c_str(), True);
  return selection != None && XGetSelectionOwner(d, selection) == window;
}

struct Holding {
  unsigned long window = 0;  // 0: gone; its size still counts as one a Vorbel asked for
  Size size;
};

bool inRange(long v, long least, long most) { return v >= least && v <= most; }

// The list as written, or none at all when any of it is not a holder's.
std::vector<Holding> readHolders(Display* d) {
  std::vector<long> data;
  std::vector<Holding> list;
  if (!readProperty(d, XInternAtom(d, kHoldersProperty, False), long(3 * kMostHolders), &data) || data.size() % 3 != 0)
    return list;
  for (size_t i = 0; i < data.size(); i += 3) {
    if (!inRange(data[i], 0, kMostId) || !inRange(data[i + 1], 1, kMostCoordinate) ||
        !inRange(data[i + 2], 1, kMostCoordinate))
      return {};
    list.push_back({(unsigned long)data[i], {int(data[i + 1]), int(data[i + 2])}});
  }
  return list;
}

void writeHolders(Display* d, std::vector<Holding> list) {
  // The oldest of those gone make room first; a holder that lives is never left out.
  for (auto it = list.begin(); list.size() > kMostHolders && it != list.end();)
    it = it->window == 0 ? list.erase(it) : it + 1;
  if (list.size() > kMostHolders) list.erase(list.begin(), list.end() - long(kMostHolders));
  std::vector<long> data;
  for (const Holding& h : list) data.insert(data.end(), {long(h.window), h.size.width, h.size.height});
  writeProperty(d, XInternAtom(d, kHoldersProperty, False), data);
}

// The width and height a CRTC takes on the screen: turned a quarter, they change places.
Size extent(const Crtc& c) {
  const bool turned = (c.rotation & (2 | 8)) != 0;  // RR_Rotate_90, RR_Rotate_270
  return turned ? Size{c.size.height, c.size.width} : c.size;
}

// The CRTC a change at `x`, `y` is made on: the one on there, else the first one on.
unsigned long crtcAt(const Configuration& c, int x, int y) {
  const Crtc* first = nullptr;
  for (const Crtc& k : c.crtcs) {
    if (!k.mode) continue;
    if (k.x == x && k.y == y) return k.id;
    if (!first) first = &k;
  }
  return first ? first->id : 0;
}

}  // namespace

const Crtc* Configuration::find(unsigned long id) const {
  for (const Crtc& c : crtcs)
    if (c.id == id) return &c;
  return nullptr;
}

// CRTCs are paired by id, so their order does not matter. The size in millimetres is not compared.
bool Configuration::sameAs(const Configuration& o) const {
  if (!(screen == o.screen) || crtcs.size() != o.crtcs.size()) return false;
  for (const Crtc& c : crtcs) {
    const Crtc* other = o.find(c.id);
    if (!other || !c.sameAs(*other)) return false;
  }
  return true;
}

bool Configuration::possibleOn(const Resources& r) const {
  if (screen.width < std::max(r.least.width, 1) || screen.height < std::max(r.least.height, 1) ||
      (r.most.width > 0 && screen.width > r.most.width) || (r.most.height > 0 && screen.height > r.most.height) ||
      !inRange(mmWidth, 0, 1 << 20) || !inRange(mmHeight, 0, 1 << 20))
    return false;
  std::vector<unsigned long> seenCrtcs, seenOutputs;
  for (const Crtc& c : crtcs) {
    if (!contains(r.crtcs, c.id) || contains(seenCrtcs, c.id)) return false;
    seenCrtcs.push_back(c.id);
    const unsigned turn = c.rotation & 0xF;
    if ((c.rotation & ~0x3Fu) != 0 || turn == 0 || (turn & (turn - 1)) != 0) return false;
    if (c.mode == 0) {
      if (!c.outputs.empty()) return false;
      continue;
    }
    bool known = false;
    for (const Resources::ModeSize& m : r.modes) known = known || (m.id == c.mode && m.size == c.size);
    const Size e = extent(c);
    if (!known || c.size.width <= 0 || c.size.height <= 0 || c.outputs.empty() || c.x < 0 || c.y < 0 ||
        c.x + e.width > screen.width || c.y + e.height > screen.height)
      return false;
    for (unsigned long o : c.outputs) {
      if (!contains(r.outputs, o) || contains(seenOutputs, o)) return false;
      seenOutputs.push_back(o);
    }
  }
  return true;
}

void Configuration::serialise(std::vector<long>* out) const {
  out->insert(out->end(), {1, screen.width, screen.height, mmWidth, mmHeight, long(crtcs.size())});
  for (const Crtc& c : crtcs) {
    out->insert(out->end(), {long(c.id), c.x, c.y, long(c.mode), c.size.width, c.size.height, long(c.rotation),
                             long(c.outputs.size())});
    for (unsigned long o : c.outputs) out->push_back(long(o));
  }
}

std::vector<long> Configuration::serialise() const {
  std::vector<long> out;
  serialise(&out);
  return out;
}

bool Configuration::parse(const std::vector<long>& data, size_t* at, Configuration* out) {
  // Each value is taken only within the range of what it stands for.
  auto next = [&](long* v, long least, long most) {
    if (*at >= data.size() || !inRange(data[*at], least, most)) return false;
    *v = data[(*at)++];
    return true;
  };
  long version = 0, w = 0, h = 0, mmw = 0, mmh = 0, n = 0;
  if (!next(&version, 1, 1) || !next(&w, 1, kMostCoordinate) || !next(&h, 1, kMostCoordinate) ||
      !next(&mmw, 0, 1 << 20) || !next(&mmh, 0, 1 << 20) || !next(&n, 0, kMostCrtcs))
    return false;
  Configuration c;
  c.screen = {int(w), int(h)};
  c.mmWidth = int(mmw);
  c.mmHeight = int(mmh);
  for (long i = 0; i < n; ++i) {
    long id, x, y, mode, mw, mh, rotation, outputs;
    if (!next(&id, 1, kMostId) || !next(&x, -kMostCoordinate, kMostCoordinate) ||
        !next(&y, -kMostCoordinate, kMostCoordinate) || !next(&mode, 0, kMostId) || !next(&mw, 0, kMostCoordinate) ||
        !next(&mh, 0, kMostCoordinate) || !next(&rotation, 0, 0xFFFF) || !next(&outputs, 0, kMostOutputs))
      return false;
    Crtc k{(unsigned long)id, int(x), int(y), (unsigned long)mode, {int(mw), int(mh)}, unsigned(rotation), {}};
    for (long o = 0; o < outputs; ++o) {
      long output;
      if (!next(&output, 1, kMostId)) return false;
      k.outputs.push_back((unsigned long)output);
    }
    c.crtcs.push_back(std::move(k));
  }
  *out = std::move(c);
  return true;
}

std::vector<long> Hold::serialise() const {
  std::vector<long> out{long(holder), long(shown), size.width, size.height, long(crtc)};
  original.serialise(&out);
  before.serialise(&out);
  return out;
}

bool Hold::parse(const std::vector<long>& data, Hold* out) {
  if (data.size() < 5) return false;
  Hold h;
  h.holder = (unsigned long)data[0];
  h.shown = (unsigned long)data[1];
  h.size = {int(data[2]), int(data[3])};
  h.crtc = (unsigned long)data[4];
  size_t at = 5;
  if (!Configuration::parse(data, &at, &h.original) || !Configuration::parse(data, &at, &h.before) || at != data.size())
    return false;
  *out = std::move(h);
  return true;
}

Configuration planRestore(const Configuration& original, const Configuration& before, const Configuration& now,
                          Size mine, bool last, const std::vector<Size>& asked, unsigned long changed) {
  Configuration target = now;
  bool allOriginal = true, allBefore = true;
  for (Crtc& c : target.crtcs) {
    const Crtc* o = original.find(c.id);
    const Crtc* b = before.find(c.id);
    const bool cutShort = c.id == changed && c.mode == 0;
    if (last && o && o->mode != 0 && !c.sameAs(*o) && (cutShort || (c.mode != 0 && x11::asked(asked, c.size))))
      c = *o;
    else if (!last && b && b->mode != 0 && !c.sameAs(*b) && (cutShort || (c.mode != 0 && c.size == mine)))
      c = *b;
    allOriginal = allOriginal && o && c.sameAs(*o);
    allBefore = allBefore && b && c.sameAs(*b);
  }
  // The screen takes the size of the configuration the CRTCs are back in; one left as the user set
  // it keeps the size it has now.
  const Configuration* sized = allOriginal && last ? &original : allBefore && !last ? &before : nullptr;
  if (sized) {
    target.screen = sized->screen;
    target.mmWidth = sized->mmWidth;
    target.mmHeight = sized->mmHeight;
  }
  // A change cut short may have left the screen smaller than a CRTC put back needs: it grows, at
  // the same size of a pixel.
  Size need = target.screen;
  for (const Crtc& c : target.crtcs)
    if (c.mode) {
      const Size e = extent(c);
      need = {std::max(need.width, c.x + e.width), std::max(need.height, c.y + e.height)};
    }
  if (!(need == target.screen)) {
    target.mmWidth = int(long(target.mmWidth) * need.width / std::max(target.screen.width, 1));
    target.mmHeight = int(long(target.mmHeight) * need.height / std::max(target.screen.height, 1));
    target.screen = need;
  }
  return target;
}

bool readConfiguration(Display* d, Configuration* out) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) return false;
  const Window root = DefaultRootWindow(d);
  const int screen = DefaultScreen(d);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
  if (!res) return false;
  Configuration c;
  // The root window's geometry is the server's own; Xlib's cached screen size lags behind changes.
  Window r;
  int x, y;
  unsigned w, h, border, depth;
  XGetGeometry(d, root, &r, &x, &y, &w, &h, &border, &depth);
  c.screen = {int(w), int(h)};
  c.mmWidth = DisplayWidthMM(d, screen);
  c.mmHeight = DisplayHeightMM(d, screen);
  for (int i = 0; i < res->ncrtc; ++i) {
    XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, res->crtcs[i]);
    if (!info) continue;
    Crtc k{res->crtcs[i],
           info->x,
           info->y,
           info->mode,
           {int(info->width), int(info->height)},
           info->rotation,
           std::vector<unsigned long>(info->outputs, info->outputs + info->noutput)};
    // The CRTC reports its size after rotation: a 1920x1080 mode turned by 90 degrees reads
    // 1080x1920. The mode's own size replaces it, so that rotation does not upset comparisons with
    // the size asked for.
    for (int m = 0; m < res->nmode; ++m)
      if (res->modes[m].id == info->mode) k.size = {int(res->modes[m].width), int(res->modes[m].height)};
    c.crtcs.push_back(std::move(k));
    XRRFreeCrtcInfo(info);
  }
  XRRFreeScreenResources(res);
  *out = std::move(c);
  return true;
}

bool readResources(Display* d, Resources* out) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(d, &eventBase, &errorBase)) return false;
  const Window root = DefaultRootWindow(d);
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
  if (!res) return false;
  Resources r;
  r.crtcs.assign(res->crtcs, res->crtcs + res->ncrtc);
  r.outputs.assign(res->outputs, res->outputs + res->noutput);
  for (int m = 0; m < res->nmode; ++m)
    r.modes.push_back({res->modes[m].id, {int(res->modes[m].width), int(res->modes[m].height)}});
  XRRFreeScreenResources(res);
  XRRGetScreenSizeRange(d, root, &r.least.width, &r.least.height, &r.most.width, &r.most.height);
  *out = std::move(r);
  return true;
}

void applyConfiguration(Display* d, const Configuration& target) {
  Configuration now;
  if (!readConfiguration(d, &now) || now.sameAs(target)) return;
  IgnoreErrors ignore(d);
  const Window root = DefaultRootWindow(d);
  // The screen grows first, so that every CRTC fits while they change; then it takes its size.
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH);
  const int growW = std::min(std::max(now.screen.width, target.screen.width), maxW > 0 ? maxW : 1 << 15);
  const int growH = std::min(std::max(now.screen.height, target.screen.height), maxH > 0 ? maxH : 1 << 15);
  if (growW != now.screen.width || growH != now.screen.height)
    XRRSetScreenSize(d, root, growW, growH, target.mmWidth, target.mmHeight);
  XSync(d, False);
  if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
    for (const Crtc& k : target.crtcs) {
      const Crtc* current = now.find(k.id);
      if (!current || current->sameAs(k)) continue;
      if (k.mode == 0) continue;  // a restore switches nothing off
      std::vector<RROutput> outputs(k.outputs.begin(), k.outputs.end());
      XRRSetCrtcConfig(d, res, k.id, CurrentTime, k.x, k.y, k.mode, Rotation(k.rotation), outputs.data(),
                       int(outputs.size()));
    }
    XRRFreeScreenResources(res);
  }
  if (growW != target.screen.width || growH != target.screen.height)
    XRRSetScreenSize(d, root, target.screen.width, target.screen.height, target.mmWidth, target.mmHeight);
}

Holder::Holder(Display* d) : d_(d) {
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, 0);
  // Never shown; named, so that nobody takes it for a popup, and not after the program, so that a
  // search for the program's windows by name (xdotool search --name Vorbel) never finds it.
  XStoreName(d, window_, "display mode record");
  XSetSelectionOwner(d, XInternAtom(d, selectionName(window_).c_str(), False), window_, CurrentTime);
  XSync(d, False);
}

Holder::~Holder() {
  if (window_) XDestroyWindow(d_, window_);
  XSync(d_, False);
}

bool enterRecord(Display* d, Size size, int x, int y, bool again, Hold* hold) {
  const Atom desktop = XInternAtom(d, kDesktopProperty, False);
  ServerGrab grab(d);
  Configuration now;
  Resources resources;
  if (!readConfiguration(d, &now) || !readResources(d, &resources)) return false;
  std::vector<Holding> list = readHolders(d);
  bool others = false;
  for (Holding& h : list) {
    if (h.window != hold->holder && !alive(d, h.window)) h.window = 0;
    others = others || (h.window && h.window != hold->holder);
  }
  if (!again) {
    // The record stands while another holder lives and the server could show what it says; a
    // record nobody holds, or one the server could not show, is no record: the screen as it is
    // now is the desktop's.
    std::vector<long> data;
    size_t at = 0;
    const bool recorded = others && readProperty(d, desktop, kMostLongs, &data) &&
                          Configuration::parse(data, &at, &hold->original) && at == data.size() &&
                          hold->original.possibleOn(resources);
    if (!recorded) {
      hold->original = now;
      writeProperty(d, desktop, now.serialise());
      list.clear();
    }
    hold->before = now;
    hold->crtc = crtcAt(now, x, y);
  }
  hold->size = size;
  std::erase_if(list, [&](const Holding& h) { return h.window == hold->holder; });
  list.push_back({hold->holder, size});
  writeHolders(d, list);
  return true;
}

Configuration leaveRecord(Display* d, const Hold& hold) {
  const Atom desktop = XInternAtom(d, kDesktopProperty, False);
  ServerGrab grab(d);
  Configuration now;
  if (!readConfiguration(d, &now)) now = hold.before;
  std::vector<Holding> list = readHolders(d);
  bool others = false;
  std::vector<Size> sizes{hold.size};
  for (Holding& h : list) {
    if (h.window == hold.holder || !alive(d, h.window)) h.window = 0;
    others = others || h.window;
    sizes.push_back(h.size);
  }
  if (others) {
    writeHolders(d, list);
  } else {
    XDeleteProperty(d, DefaultRootWindow(d), desktop);
    XDeleteProperty(d, DefaultRootWindow(d), XInternAtom(d, kHoldersProperty, False));
  }
  return planRestore(hold.original, hold.before, now, hold.size, !others, sizes, hold.crtc);
}

// Null when the display cannot be opened; otherwise the caller owns the object, which closes its
// connection when deleted.
Screen* Screen::open() {
  Display* d = XOpenDisplay(nullptr);
  return d ? new Screen(d) : nullptr;
}

Screen::Screen(Display* d) : d_(d) {
  XRRSelectInput(d, DefaultRootWindow(d), RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
}

Screen::~Screen() { XCloseDisplay(d_); }

bool Screen::size(int x, int y, Size* out) {
  // A width of 0 means nothing has been read yet, which forces a read on the first call; after
  // that the configuration is read again only when events have come in.
  bool changed = size_.width == 0;
  // Empties the queue without blocking, so a burst of notifications costs a single read.
  while (XEventsQueued(d_, QueuedAfterReading) > 0) {
    XEvent e;
    XNextEvent(d_, &e);
    changed = true;
  }
  Configuration now;
  if (changed && readConfiguration(d_, &now)) {
    // The first active CRTC is the fallback, and one placed exactly at x, y replaces it. With
    // monitors at 0,0 and 1920,0, asking for 1920,0 gives the second, asking for 50,50 the first.
    // If none is active, the last known size stands.
    const Crtc* shown = nullptr;
    for (const Crtc& c : now.crtcs)
      if (c.mode && (!shown || (c.x == x && c.y == y))) shown = &c;
    if (shown) size_ = shown->size;
  }
  *out = size_;
  return size_.width > 0;
}

}  // namespace host::x11
