/*
 * Keeps a record on the X root window of the desktop's configuration and of the programs that have
 * changed its mode, so that several of them can come and go in any order. Record::enter() must run
 * before the mode change, as it may store the current configuration as the desktop's.
 * Record::leave() withdraws the holder and has planRestore() work out what the screen should show;
 * applyConfiguration() then carries that out in a separate step. Both Record methods read and
 * rewrite the shared properties under a server grab. Screen uses a connection of its own to follow
 * the size of the monitor at a given position.
 */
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

bool readProperty(Display* d, Atom property, std::vector<long>* out) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  out->clear();
  if (XGetWindowProperty(d, DefaultRootWindow(d), property, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count,
                         &after, &data) != Success)
    return false;
  // Xlib hands over format 32 data as an array of long, even where long has 64 bits, hence the
  // cast below. A property that does not exist comes back with type None and counts as not found.
  const bool found = type == XA_CARDINAL && format == 32;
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

Atom selectionOf(Display* d, unsigned long window) {
  // The prefix takes 20 characters, a 64-bit id at most 16 and the terminator one: 37 of the 48.
  char name[48];
  std::snprintf(name, sizeof name, "_VORBEL_MODE_HOLDER_%lx", window);
  return XInternAtom(d, name, False);
}

// A holder is there while its window owns its selection: both go with its connection.
bool alive(Display* d, unsigned long window) {
  return window && XGetSelectionOwner(d, selectionOf(d, window)) == window;
}

struct Holder {
  unsigned long window = 0;  // 0: gone; its size still counts as one a Vorbel asked for
  Size size;
};

std::vector<Holder> readHolders(Display* d) {
  std::vector<long> data;
  std::vector<Holder> list;
  // Three numbers make a holder: window, width, height. An incomplete group at the end is dropped,
  // so seven numbers give two holders; a missing property gives none.
  if (readProperty(d, XInternAtom(d, kHoldersProperty, False), &data))
    for (size_t i = 0; i + 3 <= data.size(); i += 3)
      list.push_back({(unsigned long)data[i], {int(data[i + 1]), int(data[i + 2])}});
  return list;
}

void writeHolders(Display* d, const std::vector<Holder>& list) {
  std::vector<long> data;
  for (const Holder& h : list) data.insert(data.end(), {long(h.window), h.size.width, h.size.height});
  writeProperty(d, XInternAtom(d, kHoldersProperty, False), data);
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

std::vector<long> Configuration::serialise() const {
  // Six numbers come first, then eight for each CRTC followed by its outputs: one CRTC with one
  // output makes 15. The leading 1 is the version that parse() insists on, so a change of layout
  // needs a new number in both.
  std::vector<long> out{1, screen.width, screen.height, mmWidth, mmHeight, long(crtcs.size())};
  for (const Crtc& c : crtcs) {
    out.insert(out.end(), {long(c.id), c.x, c.y, long(c.mode), c.size.width, c.size.height, long(c.rotation),
                           long(c.outputs.size())});
    for (unsigned long o : c.outputs) out.push_back(long(o));
  }
  return out;
}

// Builds the result aside and moves it to out at the end, so a failed parse leaves out as it was.
bool Configuration::parse(const std::vector<long>& data, Configuration* out) {
  size_t at = 0;
  auto next = [&](long* v) {
    if (at >= data.size()) return false;
    *v = data[at++];
    return true;
  };
  long version = 0, w = 0, h = 0, mmw = 0, mmh = 0, n = 0;
  if (!next(&version) || version != 1 || !next(&w) || !next(&h) || !next(&mmw) || !next(&mmh) || !next(&n) || n < 0)
    return false;
  Configuration c;
  c.screen = {int(w), int(h)};
  c.mmWidth = int(mmw);
  c.mmHeight = int(mmh);
  for (long i = 0; i < n; ++i) {
    long id, x, y, mode, mw, mh, rotation, outputs;
    // The count of outputs is checked against what is left of the data, which lets the loop below
    // index without further checks. An excessive CRTC count ends here too, as soon as next() runs
    // dry.
    if (!next(&id) || !next(&x) || !next(&y) || !next(&mode) || !next(&mw) || !next(&mh) || !next(&rotation) ||
        !next(&outputs) || outputs < 0 || size_t(outputs) > data.size() - at)
      return false;
    Crtc k{(unsigned long)id, int(x), int(y), (unsigned long)mode, {int(mw), int(mh)}, unsigned(rotation), {}};
    for (long o = 0; o < outputs; ++o) k.outputs.push_back((unsigned long)data[at++]);
    c.crtcs.push_back(std::move(k));
  }
  *out = std::move(c);
  return true;
}

// Touches no display, just compares. The last holder sends CRTCs back to the original, an earlier
// one to what it found on entering, and in both cases a CRTC is changed only while it shows a size
// that was asked for. With 640x480 asked for, a CRTC the user has since put at 1280x720 stays
// there, as does one that is switched off.
Configuration planRestore(const Configuration& original, const Configuration& before, const Configuration& now,
                          Size mine, bool last, const std::vector<Size>& asked) {
  Configuration target = now;
  bool allOriginal = true, allBefore = true;
  for (Crtc& c : target.crtcs) {
    const Crtc* o = original.find(c.id);
    const Crtc* b = before.find(c.id);
    // The x11:: is needed because the parameter asked hides the function of that name.
    if (last && o && !c.sameAs(*o) && c.mode != 0 && x11::asked(asked, c.size))
      c = *o;
    else if (!last && b && !c.sameAs(*b) && c.mode != 0 && c.size == mine)
      c = *b;
    // Checked after the replacement above, so a CRTC just put back counts as matching.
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

void applyConfiguration(Display* d, const Configuration& target) {
  Configuration now;
  if (!readConfiguration(d, &now) || now.sameAs(target)) return;
  IgnoreErrors ignore(d);
  const Window root = DefaultRootWindow(d);
  // The screen grows first, so that every CRTC fits while they change; then it takes its size.
  int minW = 0, minH = 0, maxW = 0, maxH = 0;
  XRRGetScreenSizeRange(d, root, &minW, &minH, &maxW, &maxH);
  // Going from 1024x1280 to 1920x1080, the screen is 1920x1280 while the CRTCs change and is cut
  // to 1920x1080 at the end. The server's maximum caps the growth, or 32768 if it reports none.
  const int growW = std::min(std::max(now.screen.width, target.screen.width), maxW > 0 ? maxW : 1 << 15);
  const int growH = std::min(std::max(now.screen.height, target.screen.height), maxH > 0 ? maxH : 1 << 15);
  if (growW != now.screen.width || growH != now.screen.height)
    XRRSetScreenSize(d, root, growW, growH, target.mmWidth, target.mmHeight);
  XSync(d, False);
  // Fetched after the resize because XRRSetCrtcConfig sends the configuration timestamp held in
  // res, and the server turns down an outdated one.
  if (XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root)) {
    for (const Crtc& k : target.crtcs) {
      const Crtc* current = now.find(k.id);
      if (current && current->sameAs(k)) continue;
      std::vector<RROutput> outputs(k.outputs.begin(), k.outputs.end());
      XRRSetCrtcConfig(d, res, k.id, CurrentTime, k.x, k.y, k.mode, Rotation(k.rotation), outputs.data(),
                       int(outputs.size()));
    }
    XRRFreeScreenResources(res);
  }
  if (growW != target.screen.width || growH != target.screen.height)
    XRRSetScreenSize(d, root, target.screen.width, target.screen.height, target.mmWidth, target.mmHeight);
}

Record::Record(Display* d) : d_(d) {
  // The window serves as this holder's identity: its id goes into the list and names the selection
  // that alive() checks.
  window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), -1, -1, 1, 1, 0, 0, 0);
  XStoreName(d, window_, "Vorbel mode record");  // never shown; named, so that nobody takes it for a popup
  selection_ = selectionOf(d, window_);
}

Record::~Record() {
  if (window_) XDestroyWindow(d_, window_);
}

void Record::enter(Size size) {
  const Atom desktop = XInternAtom(d_, kDesktopProperty, False);
  ServerGrab grab(d_);
  Configuration now;
  if (!readConfiguration(d_, &now)) return;
  std::vector<Holder> list = readHolders(d_);
  bool others = false;
  std::vector<Size> sizes;
  for (Holder& h : list) {
    // A holder found dead keeps its entry with window 0, because its size is still needed to
    // recognise a mode it left behind.
    if (h.window != window_ && !alive(d_, h.window)) h.window = 0;
    others = others || (h.window && h.window != window_);
    sizes.push_back(h.size);
  }
  std::vector<long> data;
  Configuration original;
  bool recorded = readProperty(d_, desktop, &data) && Configuration::parse(data, &original);
  // A record nobody holds any more still stands while the screen shows a mode one of its holders
  // asked for (a holder that went without giving it back); otherwise the screen is the desktop.
  if (recorded && !others) {
    bool showsAsked = false;
    for (const Crtc& c : now.crtcs) {
      const Crtc* o = original.find(c.id);
      // With a desktop of 1920x1080 and a dead holder that asked for 640x480, a screen still at
      // 640x480 keeps the record; one at 1280x720 becomes the new desktop.
      showsAsked = showsAsked || (o && !c.sameAs(*o) && c.mode && asked(sizes, c.size));
    }
    if (!showsAsked) recorded = false;
  }
  if (!recorded) {
    writeProperty(d_, desktop, now.serialise());
    // Sizes asked for under the old record say nothing about the new desktop, so they go with it.
    list.clear();
  }
  // Entering again without leaving keeps the first configuration: from 1920x1080 to 640x480 and
  // then 800x600, before_ stays at 1920x1080 while size_ becomes 800x600.
  if (!holding_) before_ = now;
  holding_ = true;
  size_ = size;
  XSetSelectionOwner(d_, selection_, window_, CurrentTime);
  // Removing the earlier entry first leaves one per window, with the latest size.
  std::erase_if(list, [&](const Holder& h) { return h.window == window_; });
  list.push_back({window_, size});
  writeHolders(d_, list);
}

// Ends the hold and returns the configuration to apply, without changing the screen. The caller
// may let something else restore its mode first and apply the result afterwards, as the guardian
// does. Without a hold, the record is left alone and the present configuration comes back.
Configuration Record::leave() {
  const Atom desktop = XInternAtom(d_, kDesktopProperty, False);
  ServerGrab grab(d_);
  Configuration now;
  if (!readConfiguration(d_, &now)) now = before_;
  if (!holding_) return now;
  holding_ = false;
  std::vector<Holder> list = readHolders(d_);
  bool others = false;
  std::vector<Size> sizes{size_};
  for (Holder& h : list) {
    // This holder's own entry is zeroed, not removed: if another is still there, its later leave()
    // can recognise a CRTC left in this size and return it to the original.
    if (h.window == window_ || !alive(d_, h.window)) h.window = 0;
    others = others || h.window;
    sizes.push_back(h.size);
  }
  std::vector<long> data;
  Configuration original;
  if (!readProperty(d_, desktop, &data) || !Configuration::parse(data, &original)) original = before_;
  XSetSelectionOwner(d_, selection_, None, CurrentTime);
  if (others) {
    writeHolders(d_, list);
  } else {
    // With the last holder gone both properties are deleted, so the next enter() records the
    // desktop afresh.
    XDeleteProperty(d_, DefaultRootWindow(d_), desktop);
    XDeleteProperty(d_, DefaultRootWindow(d_), XInternAtom(d_, kHoldersProperty, False));
  }
  return planRestore(original, before_, now, size_, !others, sizes);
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
