#include "ShmImages.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <map>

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
  std::map<uint64_t, Image*> images;
  std::map<unsigned long, GC> gcs;  // one per window shown in
  uint64_t nextHandle = 1;
  uint64_t lastShown = 0;
};

ShmImages::ShmImages() : x_(std::make_unique<Connection>()) {}

ShmImages::~ShmImages() {
  while (!x_->images.empty()) destroy(Buffer{{}, x_->images.begin()->first});
  if (!x_->display) return;
  Trap trap;
  for (auto& [window, gc] : x_->gcs) XFreeGC(x_->display, gc);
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

bool ShmImages::create(unsigned long xid, int width, int height, Buffer* out, std::string* why) {
  Trap trap;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x_->display, xid, &attributes) || trap.failed()) {
    *why = "the window is gone";
    return false;
  }
  auto* image = new Image;
  image->window = xid;
  image->image = XShmCreateImage(x_->display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr,
                                 &image->segment, unsigned(width), unsigned(height));
  auto fail = [&](const char* reason) {
    *why = reason;
    if (image->image) XDestroyImage(image->image);
    delete image;
    return false;
  };
  if (!image->image) return fail("XShmCreateImage failed");
  XImage* x = image->image;
  if (x->bits_per_pixel != 32 || x->byte_order != LSBFirst || x->red_mask != 0xFF0000 || x->green_mask != 0xFF00 ||
      x->blue_mask != 0xFF)
    return fail("the window's pixels are not 32-bit 0x00RRGGBB");
  image->segment.shmid = shmget(IPC_PRIVATE, size_t(x->bytes_per_line) * size_t(height), IPC_CREAT | 0600);
  if (image->segment.shmid < 0) return fail("no shared-memory segment could be had");
  image->segment.shmaddr = x->data = static_cast<char*>(shmat(image->segment.shmid, nullptr, 0));
  if (image->segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(image->segment.shmid, IPC_RMID, nullptr);
    x->data = nullptr;
    return fail("the shared-memory segment could not be mapped");
  }
  image->segment.readOnly = True;
  const bool attached = XShmAttach(x_->display, &image->segment) && XSync(x_->display, False) && !trap.failed();
  // Marked for removal now, so that the segment goes with the last process that maps it.
  shmctl(image->segment.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(image->segment.shmaddr);
    x->data = nullptr;
    return fail("the X server refused the shared-memory segment");
  }
  if (!x_->gcs.count(xid)) x_->gcs[xid] = XCreateGC(x_->display, xid, 0, nullptr);
  const uint64_t handle = x_->nextHandle++;
  x_->images[handle] = image;
  *out = Buffer{Framebuffer{reinterpret_cast<uint8_t*>(x->data), x->bytes_per_line, width, height}, handle};
  return true;
}

bool ShmImages::settle(Image& image) {
  if (!image.pending) return true;
  Trap trap;
  auto drain = [&] {
    XEvent e;
    while (XCheckTypedEvent(x_->display, x_->completion, &e)) {
      const auto& done = reinterpret_cast<const XShmCompletionEvent&>(e);
      for (auto& [handle, other] : x_->images)
        if (other->segment.shmseg == done.shmseg && other->pending > 0) --other->pending;
    }
  };
  // Usually its completion has come already (it was sent a frame ago); otherwise, once the server
  // has answered a round trip it has read the image, whether or not the completion was sent.
  drain();
  if (image.pending) {
    XSync(x_->display, False);
    drain();
    image.pending = 0;
  }
  return !trap.failed();
}

bool ShmImages::show(const Buffer& buffer, int x, int y) {
  auto it = x_->images.find(buffer.handle);
  if (it == x_->images.end()) return false;
  Image& image = *it->second;
  {
    Trap trap;
    XShmPutImage(x_->display, image.window, x_->gcs[image.window], image.image, 0, 0, x, y,
                 unsigned(image.image->width), unsigned(image.image->height), True);
    XFlush(x_->display);
    if (trap.failed()) return false;
    ++image.pending;
  }
  // The one shown before is the back buffer from now on.
  const uint64_t previous = x_->lastShown;
  x_->lastShown = buffer.handle;
  if (previous && previous != buffer.handle) {
    auto p = x_->images.find(previous);
    if (p != x_->images.end()) return settle(*p->second);
  }
  return true;
}

void ShmImages::destroy(const Buffer& buffer) {
  auto it = x_->images.find(buffer.handle);
  if (it == x_->images.end()) return;
  Image* image = it->second;
  settle(*image);
  {
    Trap trap;
    XShmDetach(x_->display, &image->segment);
    XSync(x_->display, False);
  }
  shmdt(image->segment.shmaddr);
  image->image->data = nullptr;
  XDestroyImage(image->image);
  const unsigned long window = image->window;
  delete image;
  x_->images.erase(it);
  if (x_->lastShown == buffer.handle) x_->lastShown = 0;
  bool used = false;
  for (auto& [handle, other] : x_->images) used = used || other->window == window;
  if (!used) {
    auto gc = x_->gcs.find(window);
    if (gc != x_->gcs.end()) {
      Trap trap;
      XFreeGC(x_->display, gc->second);
      x_->gcs.erase(gc);
    }
  }
}

}  // namespace host::x11
