#include "ShmImages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

#include "FrameBuffers.h"
#include "VisualPixels.h"

namespace host::x11 {

namespace {

// Errors of our own connection end no program: they make the call that caused them fail. Every
// call on the connection runs with this handler in place, since Xlib reports an error whenever it
// next reads from the connection.
bool g_failed = false;
int noteError(Display*, XErrorEvent*) {
  g_failed = true;
  return 0;
}

class Trap {
 public:
  Trap() : previous_(XSetErrorHandler(noteError)) { g_failed = false; }
  ~Trap() { XSetErrorHandler(previous_); }
  bool failed() const { return g_failed; }

 private:
  XErrorHandler previous_;
};

// A server that has not read an image this long after it was put has stopped answering.
constexpr int kStallMs = 5000;

using Clock = std::chrono::steady_clock;

// Framebuffer pixels an X visual may hold as they are: 32-bit 0x00RRGGBB, 16-bit 5-6-5, and a
// 30-bit desktop's 32-bit 10-10-10.
struct Direct {
  int bits;
  uint32_t red, green, blue;
  bool usual;  // the usual channels of its depth, which a framebuffer need not name
};
constexpr Direct kDirect[] = {{32, 0xFF0000, 0x00FF00, 0x0000FF, true},
                              {16, 0xF800, 0x07E0, 0x001F, true},
                              {32, 0x3FF00000, 0x000FFC00, 0x000003FF, false}};

bool holds(const XImage& x, const Direct& d) {
  return x.byte_order == LSBFirst && x.bits_per_pixel == d.bits && x.red_mask == d.red && x.green_mask == d.green &&
         x.blue_mask == d.blue;
}

}  // namespace

struct ShmImages::Image {
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  unsigned long window = 0;
  int pending = 0;  // puts sent that the server has not reported read
};

// What a window's visual holds, and how 0x00RRGGBB pixels become its own.
struct Pixels {
  // Direct: framebuffer pixels as they are (`direct` says which); Masks: other channels; Cells: the
  // cells of a colormap.
  enum class Kind { Direct, Masks, Cells } kind = Kind::Direct;
  const Direct* direct = &kDirect[0];
  TrueColorPixels trueColor;
  Visual* visual = nullptr;
  int screen = 0;
};

struct ShmImages::Connection {
  Display* display = nullptr;
  int completion = 0;  // the event type that says an image was read
  std::map<ShmSeg, Image*> bySegment;
  std::map<uint64_t, Image*> buffers;               // the flipping chains' images, by handle
  std::map<unsigned long, std::pair<GC, int>> gcs;  // one per window shown in, and how many images use it
  uint64_t nextHandle = 1;
  uint64_t lastShown = 0;
  double waitedMs = 0;
  std::string lost;
  // An 8-bit PseudoColor visual's: one colormap of our own for every window, its cells given out to
  // the colours the windows show, and the windows that share it.
  Colormap colormap = 0;
  ColormapPixels cells;
  int storedCells = 0;  // the cells whose colours the server has
  std::vector<Converted*> sharing;
  Clock::time_point refilled;
  // Whether the desktop's visual is 8-bit PseudoColor, where SDL makes its windows on an 8-bit
  // TrueColor visual instead: their pixels are shown in a child window of the desktop's visual.
  bool pseudoColorDesktop = false;

  // An image for the window; with `direct`, only of those framebuffer pixels.
  Image* make(unsigned long xid, int width, int height, const Direct* direct, std::string* why);
  // What the window's visual holds; false, with the reason, for a visual no conversion reaches.
  bool describe(unsigned long xid, Pixels* out, std::string* why);
  bool useColormap(unsigned long xid, const Pixels& format, std::string* why);
  // A child window of the desktop's visual and our colormap, covering the window `xid`.
  unsigned long overlay(unsigned long xid, int width, int height, std::string* why);
  void poll();
  void storeCells();
  void free(Image* image);
  void drain();
  bool settle(Image& image);
  bool put(Image& image, int x, int y, int w, int h, int toX, int toY);
};

ShmImages::Image* ShmImages::Connection::make(unsigned long xid, int width, int height, const Direct* direct,
                                              std::string* why) {
  Trap trap;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xid, &attributes) || trap.failed()) {
    *why = "the window is gone";
    return nullptr;
  }
  auto* image = new Image;
  image->window = xid;
  image->image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                                 &image->segment, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)));
  auto fail = [&](const char* reason) -> Image* {
    *why = reason;
    if (image->image) XDestroyImage(image->image);
    delete image;
    return nullptr;
  };
  if (!image->image) return fail("XShmCreateImage failed");
  XImage* x = image->image;
  if (direct && !holds(*x, *direct)) return fail("the window's pixels are not 32-bit 0x00RRGGBB");
  if (x->byte_order != LSBFirst) return fail("the window's pixels are not in this machine's byte order");
  image->segment.shmid = shmget(IPC_PRIVATE, size_t(x->bytes_per_line) * size_t(x->height), IPC_CREAT | 0600);
  if (image->segment.shmid < 0) return fail("no shared-memory segment could be had");
  image->segment.shmaddr = x->data = static_cast<char*>(shmat(image->segment.shmid, nullptr, 0));
  if (image->segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(image->segment.shmid, IPC_RMID, nullptr);
    x->data = nullptr;
    return fail("the shared-memory segment could not be mapped");
  }
  image->segment.readOnly = True;
  const bool attached = XShmAttach(display, &image->segment) && XSync(display, False) && !trap.failed();
  // Marked for removal now, so that the segment goes with the last process that maps it.
  shmctl(image->segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(image->segment.shmaddr);
    x->data = nullptr;
    return fail("the X server refused the shared-memory segment");
  }
  auto& gc = gcs[xid];
  if (!gc.first) gc.first = XCreateGC(display, xid, 0, nullptr);
  ++gc.second;
  bySegment[image->segment.shmseg] = image;
  return image;
}

void ShmImages::Connection::free(Image* image) {
  settle(*image);
  {
    Trap trap;
    XShmDetach(display, &image->segment);
    XSync(display, False);
  }
  shmdt(image->segment.shmaddr);
  image->image->data = nullptr;
  XDestroyImage(image->image);
  bySegment.erase(image->segment.shmseg);
  auto gc = gcs.find(image->window);
  if (gc != gcs.end() && --gc->second.second == 0) {
    Trap trap;
    XFreeGC(display, gc->second.first);
    gcs.erase(gc);
  }
  delete image;
}

void ShmImages::Connection::drain() {
  XEvent e;
  while (XCheckTypedEvent(display, completion, &e)) {
    const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
    auto it = bySegment.find(done.shmseg);
    if (it != bySegment.end() && it->second->pending > 0) --it->second->pending;
  }
}

// Waits until the server has read every put of the image: the completions it sends, in order, once
// it has.
bool ShmImages::Connection::settle(Image& image) {
  if (!image.pending) return true;
  if (!lost.empty()) return false;
  Trap trap;
  drain();
  if (!image.pending) return true;
  const auto start = Clock::now();
  int left = kStallMs;
  while (image.pending && left > 0) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    ::poll(&p, 1, left);
    drain();
    left = kStallMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }
  waitedMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (image.pending) {
    lost = "the X server has not read a frame in " + std::to_string(kStallMs / 1000) + " s";
    return false;
  }
  return !trap.failed();
}

bool ShmImages::Connection::put(Image& image, int x, int y, int w, int h, int toX, int toY) {
  if (w <= 0 || h <= 0) return true;
  Trap trap;
  XShmPutImage(display, image.window, gcs[image.window].first, image.image, x, y, toX, toY, unsigned(w), unsigned(h),
               True);
  if (trap.failed()) return false;
  ++image.pending;
  return true;
}

// A window's framebuffer: two images, drawn in by turns, of its visual's pixels, which are framebuffer
// pixels (32-bit 0x00RRGGBB or 16-bit 5-6-5).
class ShmImages::Frames final : public Presenter {
 public:
  Frames(Connection& x, unsigned long xid, const Direct& pixels) : x_(x), xid_(xid), pixels_(pixels) {}
  ~Frames() override { release(); }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  bool fit(int width, int height) override {
    if (images_[0] && width == fb_.width && height == fb_.height) return true;
    std::string why;
    Image* made[2] = {x_.make(xid_, width, height, &pixels_, &why), nullptr};
    if (made[0]) made[1] = x_.make(xid_, width, height, &pixels_, &why);
    if (!made[1]) {
      if (made[0]) x_.free(made[0]);
      why_ = why;
      return false;
    }
    // What was drawn stays where it was, as a window's pixels do when it is resized.
    if (images_[0]) {
      const XImage& from = *images_[set_.current()]->image;
      XImage& to = *made[0]->image;
      const size_t row = size_t(std::min(width, fb_.width)) * size_t(pixels_.bits / 8);
      for (int y = 0; y < std::min(height, fb_.height); ++y)
        std::memcpy(to.data + size_t(y) * size_t(to.bytes_per_line),
                    from.data + size_t(y) * size_t(from.bytes_per_line), row);
    }
    release();
    images_[0] = made[0];
    images_[1] = made[1];
    set_.reset(2, width, height, pixels_.bits / 8);
    for (int i = 0; i < 2; ++i)
      set_.setPixels(i, reinterpret_cast<uint8_t*>(images_[i]->image->data), images_[i]->image->bytes_per_line);
    set_.start(0);
    fb_ = Framebuffer{set_.pixels(0), set_.pitch(0), width, height, pixels_.bits};
    if (!pixels_.usual) fb_.redMask = pixels_.red, fb_.greenMask = pixels_.green, fb_.blueMask = pixels_.blue;
    return true;
  }

  Framebuffer* framebuffer(const int* replaced) override {
    if (set_.mustSwitch()) {
      const int next = 1 - set_.current();
      if (!x_.settle(*images_[next])) {
        lost_ = x_.lost;
        return nullptr;
      }
      const FrameRect r = replaced ? FrameRect{replaced[0], replaced[1], replaced[2], replaced[3]} : FrameRect{};
      set_.drawInto(next, replaced ? &r : nullptr);
      fb_.pixels = set_.pixels(next);
      fb_.pitch = set_.pitch(next);
    }
    return &fb_;
  }

  bool present(const int* rects, int count) override {
    if (!lost_.empty()) return false;
    Image& image = *images_[set_.current()];
    bool ok = true;
    if (count == 0) {
      ok = x_.put(image, 0, 0, fb_.width, fb_.height, 0, 0);
    } else {
      for (int i = 0; i < count; ++i) {
        const int* r = rects + 4 * i;
        const int x0 = std::max(r[0], 0), y0 = std::max(r[1], 0);
        const int x1 = std::min(r[0] + r[2], fb_.width), y1 = std::min(r[1] + r[3], fb_.height);
        ok = x_.put(image, x0, y0, x1 - x0, y1 - y0, x0, y0) && ok;
      }
    }
    XFlush(x_.display);
    static_assert(sizeof(FrameRect) == 4 * sizeof(int));
    set_.shown(reinterpret_cast<const FrameRect*>(rects), count);
    return ok;
  }

  const std::string& why() const { return why_; }

 private:
  void release() {
    for (Image*& image : images_) {
      if (image) x_.free(image);
      image = nullptr;
    }
  }
  Connection& x_;
  unsigned long xid_;
  Direct pixels_;
  Image* images_[2] = {nullptr, nullptr};
  FrameBuffers set_;
  Framebuffer fb_;
  std::string why_;
};

bool ShmImages::Connection::describe(unsigned long xid, Pixels* out, std::string* why) {
  Trap trap;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xid, &attributes) || trap.failed()) {
    *why = "the window is gone";
    return false;
  }
  XVisualInfo want{};
  want.visualid = XVisualIDFromVisual(attributes.visual);
  int n = 0;
  XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &want, &n);
  if (!info || n < 1) {
    *why = "the window's visual is unknown";
    return false;
  }
  const XVisualInfo v = *info;
  XFree(info);
  // The bytes of its pixels in an image, as the server lays them out for its depth.
  int bytes = 0;
  int formats = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(display, &formats)) {
    for (int i = 0; i < formats; ++i)
      if (f[i].depth == v.depth) bytes = f[i].bits_per_pixel / 8;
    XFree(f);
  }
  // DirectColor as SDL makes its windows there: with a colormap that passes each channel on.
  const bool masks = v.c_class == TrueColor || v.c_class == DirectColor;
  for (const Direct& d : kDirect)
    if (masks && bytes * 8 == d.bits && v.red_mask == d.red && v.green_mask == d.green && v.blue_mask == d.blue) {
      out->kind = Pixels::Kind::Direct;
      out->direct = &d;
      return true;
    }
  if (masks && out->trueColor.set(bytes, uint32_t(v.red_mask), uint32_t(v.green_mask), uint32_t(v.blue_mask))) {
    out->kind = Pixels::Kind::Masks;
    return true;
  }
  if (v.c_class == PseudoColor && v.depth == 8 && bytes == 1) {
    out->kind = Pixels::Kind::Cells;
    out->visual = v.visual;
    out->screen = v.screen;
    return true;
  }
  *why = "no conversion reaches the window's " + std::to_string(v.depth) + "-bit visual";
  return false;
}

unsigned long ShmImages::Connection::overlay(unsigned long xid, int width, int height, std::string* why) {
  Trap trap;
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  if (!colormap) colormap = XCreateColormap(display, RootWindow(display, screen), visual, AllocAll);
  XSetWindowAttributes a{};
  a.colormap = colormap;
  a.border_pixel = 0;
  a.background_pixmap = None;
  a.event_mask = ExposureMask;  // only that, on our connection: input goes on to SDL's window
  const ::Window child = XCreateWindow(display, xid, 0, 0, unsigned(std::max(width, 1)), unsigned(std::max(height, 1)),
                                       0, DefaultDepth(display, screen), InputOutput, visual,
                                       CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask, &a);
  XMapWindow(display, child);
  // A window manager installs the colormap of the child while the window has the focus.
  ::Window windows[2] = {child, xid};
  XSetWMColormapWindows(display, xid, windows, 2);
  XSync(display, False);
  if (trap.failed()) {
    *why = "no window of the desktop's visual could be made";
    return 0;
  }
  return child;
}

bool ShmImages::Connection::useColormap(unsigned long xid, const Pixels& format, std::string* why) {
  Trap trap;
  if (!colormap) {
    colormap = XCreateColormap(display, RootWindow(display, format.screen), format.visual, AllocAll);
    XSync(display, False);
    if (trap.failed()) colormap = 0;
  }
  if (!colormap) {
    *why = "no colormap of our own could be had";
    return false;
  }
  XSetWindowColormap(display, xid, colormap);
  // With no window manager to do it, the colormap of our windows is shown by us.
  XInstallColormap(display, colormap);
  return !trap.failed();
}

// The colours of cells given out since the last time, to the server, before the pixels that show
// them are put.
void ShmImages::Connection::storeCells() {
  if (cells.used() == storedCells) return;
  std::vector<XColor> colours;
  for (int c = storedCells; c < cells.used(); ++c) {
    const uint32_t rgb = cells.colour(c);
    XColor x{};
    x.pixel = static_cast<unsigned long>(c);
    x.red = uint16_t(((rgb >> 16) & 0xFF) * 257);
    x.green = uint16_t(((rgb >> 8) & 0xFF) * 257);
    x.blue = uint16_t((rgb & 0xFF) * 257);
    x.flags = DoRed | DoGreen | DoBlue;
    colours.push_back(x);
  }
  Trap trap;
  XStoreColors(display, colormap, colours.data(), int(colours.size()));
  storedCells = cells.used();
}

// A window's framebuffer on a visual of other pixels: 0x00RRGGBB pixels of our own, converted into
// one of two images of the visual's as they are presented, the image the server read last.
class ShmImages::Converted final : public Presenter {
 public:
  // `overlay`: `xid` is a child window of our own, which goes with this.
  Converted(Connection& x, unsigned long xid, const Pixels& format, bool overlay)
      : x_(x), xid_(xid), format_(format), overlay_(overlay) {
    if (format_.kind == Pixels::Kind::Cells) x_.sharing.push_back(this);
  }
  ~Converted() override {
    release();
    x_.sharing.erase(std::remove(x_.sharing.begin(), x_.sharing.end(), this), x_.sharing.end());
    // Before SDL destroys the window it lies in, which takes it along on SDL's own connection.
    if (overlay_) {
      Trap trap;
      XDestroyWindow(x_.display, xid_);
      XSync(x_.display, False);
    }
  }

  void exposed(unsigned long window, int x, int y, int w, int h) {
    if (window != xid_ || !images_[0]) return;
    const FrameRect r = clipRect({x, y, w, h}, fb_.width, fb_.height);
    x_.put(*images_[1 - next_], r.x, r.y, r.w, r.h, r.x, r.y);
  }
  Converted(const Converted&) = delete;
  Converted& operator=(const Converted&) = delete;

  bool fit(int width, int height) override {
    // SDL installs its own window's colormap when it goes full screen, and the default one when it
    // comes back (a full-screen window of a DirectColor visual has gamma ramps): ours is put back.
    if (format_.kind == Pixels::Kind::Cells) {
      Trap trap;
      XInstallColormap(x_.display, x_.colormap);
      XFlush(x_.display);
    }
    if (images_[0] && width == fb_.width && height == fb_.height) return true;
    if (overlay_) {
      Trap trap;
      XResizeWindow(x_.display, xid_, unsigned(width), unsigned(height));
    }
    std::string why;
    Image* made[2] = {x_.make(xid_, width, height, nullptr, &why), nullptr};
    if (made[0]) made[1] = x_.make(xid_, width, height, nullptr, &why);
    if (!made[1]) {
      if (made[0]) x_.free(made[0]);
      why_ = why;
      return false;
    }
    // What was drawn stays where it was, as a window's pixels do when it is resized. (Kept in 32-bit
    // words, which 16-bit rows also fill, two pixels a word.)
    const int bits = format_.kind == Pixels::Kind::Masks && format_.trueColor.takes565() ? 16 : 32;
    const int pitch = (width * bits / 8 + 3) / 4 * 4;
    std::vector<uint32_t> pixels(size_t(pitch / 4) * size_t(height), 0);
    for (int y = 0; y < std::min(height, fb_.height); ++y)
      std::memcpy(reinterpret_cast<uint8_t*>(pixels.data()) + size_t(y) * size_t(pitch),
                  fb_.pixels + size_t(y) * size_t(fb_.pitch), size_t(std::min(width, fb_.width)) * size_t(bits / 8));
    release();
    pixels_.swap(pixels);
    images_[0] = made[0];
    images_[1] = made[1];
    fb_ = Framebuffer{reinterpret_cast<uint8_t*>(pixels_.data()), pitch, width, height, bits};
    for (auto& s : stale_) s.assign(1, FrameRect{0, 0, width, height});
    return true;
  }

  Framebuffer* framebuffer(const int*) override { return &fb_; }

  bool present(const int* rects, int count) override {
    if (!lost_.empty()) return false;
    const int j = next_;
    next_ = 1 - j;
    Image& image = *images_[j];
    if (!x_.settle(image)) {
      lost_ = x_.lost;
      return false;
    }
    // Into the image: what it lacks of the frames shown from the other one, and what is new.
    std::vector<FrameRect>& into = stale_[size_t(j)];
    const FrameRect whole{0, 0, fb_.width, fb_.height};
    shownRects_.clear();
    for (int i = 0; i < count; ++i)
      shownRects_.push_back(
          clipRect({rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]}, fb_.width, fb_.height));
    if (count == 0) shownRects_.push_back(whole);
    for (const FrameRect& r : shownRects_) addRect(into, r);
    int added = 0;
    for (const FrameRect& r : into) convert(image, r, &added);
    into.clear();
    for (const FrameRect& r : shownRects_) addRect(stale_[size_t(1 - j)], r);
    if (format_.kind == Pixels::Kind::Cells && !refill()) x_.storeCells();
    bool ok = true;
    for (const FrameRect& r : shownRects_) ok = x_.put(image, r.x, r.y, r.w, r.h, r.x, r.y) && ok;
    XFlush(x_.display);
    return ok;
  }

  // The colormap's cells given out again to the colours every window shows now: once it is full,
  // colours new since would only be shown through the nearest of the old ones.
  bool refill() {
    if (!x_.cells.full() || !approximated_ || std::chrono::duration<double>(Clock::now() - x_.refilled).count() < 1.0)
      return false;
    x_.refilled = Clock::now();
    x_.cells.clear();
    x_.storedCells = 0;
    for (Converted* c : x_.sharing) {
      c->approximated_ = false;
      for (auto& s : c->stale_) s.assign(1, FrameRect{0, 0, c->fb_.width, c->fb_.height});
    }
    // Each window converted whole into the image just written, then the new colours, then the puts.
    for (Converted* c : x_.sharing) {
      const int j = 1 - c->next_;
      if (c != this && !x_.settle(*c->images_[j])) return true;
      int added = 0;
      c->convert(*c->images_[j], {0, 0, c->fb_.width, c->fb_.height}, &added);
      c->stale_[size_t(j)].clear();
    }
    x_.storeCells();
    for (Converted* c : x_.sharing)
      if (c != this) x_.put(*c->images_[1 - c->next_], 0, 0, c->fb_.width, c->fb_.height, 0, 0);
    shownRects_.assign(1, FrameRect{0, 0, fb_.width, fb_.height});
    return true;
  }

  const std::string& why() const { return why_; }

 private:
  void convert(Image& image, const FrameRect& r, int* added) {
    XImage& x = *image.image;
    const int bytes = x.bits_per_pixel / 8;
    for (int y = r.y; y < r.y + r.h; ++y) {
      const uint8_t* row = fb_.pixels + size_t(y) * size_t(fb_.pitch);
      const auto* from = reinterpret_cast<const uint32_t*>(row) + r.x;
      auto* to =
          reinterpret_cast<uint8_t*>(x.data) + size_t(y) * size_t(x.bytes_per_line) + size_t(r.x) * size_t(bytes);
      if (fb_.bitsPerPixel == 16) {
        format_.trueColor.convert565(reinterpret_cast<const uint16_t*>(row) + r.x, to, size_t(r.w));
      } else if (format_.kind == Pixels::Kind::Cells) {
        // A full colormap shows colours new to it through the nearest it has.
        const int missed = x_.cells.approximated();
        x_.cells.convert(from, to, size_t(r.w), added);
        approximated_ = approximated_ || x_.cells.approximated() != missed;
      } else {
        format_.trueColor.convert(from, to, size_t(r.w));
      }
    }
  }
  void release() {
    for (Image*& image : images_) {
      if (image) x_.free(image);
      image = nullptr;
    }
  }
  Connection& x_;
  unsigned long xid_;
  Pixels format_;
  bool overlay_;
  std::vector<uint32_t> pixels_;
  Image* images_[2] = {nullptr, nullptr};
  std::vector<FrameRect> stale_[2];  // where each image lacks frames shown from the other
  std::vector<FrameRect> shownRects_;
  int next_ = 0;  // the image written next
  bool approximated_ = false;
  Framebuffer fb_;
  std::string why_;
};

// Parts of the windows of our own that the server asks to see again: put again from the image put
// last, which holds the whole window.
void ShmImages::Connection::poll() {
  if (!display || sharing.empty()) return;
  Trap trap;
  XEvent e;
  while (XCheckTypedEvent(display, Expose, &e))
    for (Converted* c : sharing)
      c->exposed(e.xexpose.window, e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
  XFlush(display);
}

ShmImages::ShmImages() : x_(std::make_unique<Connection>()) {}

ShmImages::~ShmImages() {
  while (!x_->buffers.empty()) destroy(Buffer{{}, x_->buffers.begin()->first});
  if (!x_->display) return;
  Trap trap;
  for (auto& [window, gc] : x_->gcs) XFreeGC(x_->display, gc.first);
  if (x_->colormap) XFreeColormap(x_->display, x_->colormap);
  XCloseDisplay(x_->display);
}

bool ShmImages::open(std::string* why) {
  x_->display = XOpenDisplay(nullptr);
  if (!x_->display) {
    *why = "the X display cannot be opened a second time";
    return false;
  }
  Trap trap;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  if (!XShmQueryExtension(x_->display) || !XShmQueryVersion(x_->display, &major, &minor, &pixmaps)) {
    *why = "the X server offers no MIT-SHM";
    XCloseDisplay(x_->display);
    x_->display = nullptr;
    return false;
  }
  x_->completion = XShmGetEventBase(x_->display) + ShmCompletion;
  XVisualInfo want{};
  want.visualid = XVisualIDFromVisual(DefaultVisual(x_->display, DefaultScreen(x_->display)));
  int n = 0;
  if (XVisualInfo* info = XGetVisualInfo(x_->display, VisualIDMask, &want, &n)) {
    x_->pseudoColorDesktop = n > 0 && info->c_class == PseudoColor && info->depth == 8;
    XFree(info);
  }
  return true;
}

void ShmImages::poll() { x_->poll(); }

std::unique_ptr<Presenter> ShmImages::presenter(unsigned long xid, int width, int height, std::string* why) {
  Pixels format;
  const unsigned long overlay = x_->pseudoColorDesktop ? x_->overlay(xid, width, height, why) : 0;
  if (x_->pseudoColorDesktop && !overlay) return nullptr;
  if (overlay) xid = overlay;
  if (!x_->describe(xid, &format, why)) {
    if (overlay) XDestroyWindow(x_->display, overlay);
    return nullptr;
  }
  if (format.kind == Pixels::Kind::Direct) {
    auto frames = std::make_unique<Frames>(*x_, xid, *format.direct);
    if (!frames->fit(width, height)) {
      *why = frames->why();
      return nullptr;
    }
    return frames;
  }
  if (format.kind == Pixels::Kind::Cells && !x_->useColormap(xid, format, why)) return nullptr;
  auto converted = std::make_unique<Converted>(*x_, xid, format, overlay != 0);
  if (!converted->fit(width, height)) {
    *why = converted->why();
    return nullptr;
  }
  return converted;
}

bool ShmImages::showsDesktop(std::string* why) {
  Pixels format;
  return x_->describe(DefaultRootWindow(x_->display), &format, why);
}

bool ShmImages::create(unsigned long xid, int width, int height, Buffer* out, std::string* why) {
  Image* image = x_->make(xid, width, height, &kDirect[0], why);
  if (!image) return false;
  const uint64_t handle = x_->nextHandle++;
  x_->buffers[handle] = image;
  XImage* x = image->image;
  *out = Buffer{Framebuffer{reinterpret_cast<uint8_t*>(x->data), x->bytes_per_line, width, height}, handle};
  return true;
}

bool ShmImages::show(const Buffer& buffer, int x, int y) {
  auto it = x_->buffers.find(buffer.handle);
  if (it == x_->buffers.end()) return false;
  Image& image = *it->second;
  if (!x_->put(image, 0, 0, image.image->width, image.image->height, x, y)) return false;
  XFlush(x_->display);
  // The one shown before is the back buffer from now on: it is drawn into once the server has read
  // it, which it did before it began to read this one.
  const uint64_t previous = x_->lastShown;
  x_->lastShown = buffer.handle;
  if (previous && previous != buffer.handle) {
    auto p = x_->buffers.find(previous);
    if (p != x_->buffers.end()) return x_->settle(*p->second);
  }
  return true;
}

void ShmImages::destroy(const Buffer& buffer) {
  auto it = x_->buffers.find(buffer.handle);
  if (it == x_->buffers.end()) return;
  x_->free(it->second);
  x_->buffers.erase(it);
  if (x_->lastShown == buffer.handle) x_->lastShown = 0;
}

double ShmImages::waitedMs() const { return x_->waitedMs; }

const std::string& ShmImages::lost() const { return x_->lost; }

}  // namespace host::x11
