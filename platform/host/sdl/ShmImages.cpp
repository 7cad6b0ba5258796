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

bool isXrgb(const XImage& x) {
  return x.bits_per_pixel == 32 && x.byte_order == LSBFirst && x.red_mask == 0xFF0000 && x.green_mask == 0xFF00 &&
         x.blue_mask == 0xFF;
}

}  // namespace

struct ShmImages::Image {
  XShmSegmentInfo segment{};
  XImage* image = nullptr;
  unsigned long window = 0;
  int pending = 0;  // puts sent that the server has not reported read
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

  Image* make(unsigned long xid, int width, int height, std::string* why);
  void free(Image* image);
  void drain();
  bool settle(Image& image);
  bool put(Image& image, int x, int y, int w, int h, int toX, int toY);
};

ShmImages::Image* ShmImages::Connection::make(unsigned long xid, int width, int height, std::string* why) {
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
  if (!isXrgb(*x)) return fail("the window's pixels are not 32-bit 0x00RRGGBB");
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
    poll(&p, 1, left);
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

// A window's framebuffer: two images, drawn in by turns.
class ShmImages::Frames final : public Presenter {
 public:
  Frames(Connection& x, unsigned long xid) : x_(x), xid_(xid) {}
  ~Frames() override { release(); }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  bool fit(int width, int height) override {
    if (images_[0] && width == fb_.width && height == fb_.height) return true;
    std::string why;
    Image* made[2] = {x_.make(xid_, width, height, &why), nullptr};
    if (made[0]) made[1] = x_.make(xid_, width, height, &why);
    if (!made[1]) {
      if (made[0]) x_.free(made[0]);
      why_ = why;
      return false;
    }
    // What was drawn stays where it was, as a window's pixels do when it is resized.
    if (images_[0]) {
      const XImage& from = *images_[set_.current()]->image;
      XImage& to = *made[0]->image;
      const size_t row = size_t(std::min(width, fb_.width)) * 4;
      for (int y = 0; y < std::min(height, fb_.height); ++y)
        std::memcpy(to.data + size_t(y) * size_t(to.bytes_per_line),
                    from.data + size_t(y) * size_t(from.bytes_per_line), row);
    }
    release();
    images_[0] = made[0];
    images_[1] = made[1];
    set_.reset(2, width, height, 4);
    for (int i = 0; i < 2; ++i)
      set_.setPixels(i, reinterpret_cast<uint8_t*>(images_[i]->image->data), images_[i]->image->bytes_per_line);
    set_.start(0);
    fb_ = Framebuffer{set_.pixels(0), set_.pitch(0), width, height};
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
  Image* images_[2] = {nullptr, nullptr};
  FrameBuffers set_;
  Framebuffer fb_;
  std::string why_;
};

ShmImages::ShmImages() : x_(std::make_unique<Connection>()) {}

ShmImages::~ShmImages() {
  while (!x_->buffers.empty()) destroy(Buffer{{}, x_->buffers.begin()->first});
  if (!x_->display) return;
  Trap trap;
  for (auto& [window, gc] : x_->gcs) XFreeGC(x_->display, gc.first);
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
  return true;
}

std::unique_ptr<Presenter> ShmImages::presenter(unsigned long xid, int width, int height, std::string* why) {
  auto frames = std::make_unique<Frames>(*x_, xid);
  if (!frames->fit(width, height)) {
    *why = frames->why();
    return nullptr;
  }
  return frames;
}

bool ShmImages::create(unsigned long xid, int width, int height, Buffer* out, std::string* why) {
  Image* image = x_->make(xid, width, height, why);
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
