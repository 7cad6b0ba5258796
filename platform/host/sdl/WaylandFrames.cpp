/*
 * Shows software-drawn frames on the Wayland surfaces of SDL's windows, through wl_shm buffers
 * shared with the compositor. The objects made here live on an event queue of their own on SDL's
 * connection, so Connection::read handles their events and SDL's dispatching does not. A window is
 * drawn through framebuffer() and handed on by present(), which commits at once or leaves the
 * frame to the callback of the last commit. Full-screen flips attach separate buffers to the same
 * surface. Once the Connection's `lost` is set, reading and presenting return false. poll() has to
 * be called regularly, since it lets waiting frames out and checks that the compositor still
 * answers.
 */
#include "WaylandFrames.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <vector>

#include "FrameBuffers.h"
#include "xdg-activation-v1-client-protocol.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// A compositor that has not answered this long has stopped answering.
constexpr int kStallMs = 5000;
// A frame callback this late is looked into: is the compositor still there?
constexpr int kLateFrameMs = 1000;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

wl_surface* surfaceOf(SDL_Window* window, wl_display** display) {
  SDL_SysWMinfo info;
  // SDL fills the struct only if it is told which version's layout the caller was built with, so
  // this comes before the query.
  SDL_VERSION(&info.version);
  // The subsystem decides which member of the info union is valid; under another video driver the
  // wl fields would be read from unrelated data.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  if (display) *display = info.info.wl.display;
  return info.info.wl.surface;
}

// Shared memory the compositor maps too: a memfd of its own, and the pool made of it.
struct Pool {
  int fd = -1;
  void* map = MAP_FAILED;
  size_t size = 0;
  wl_shm_pool* pool = nullptr;

  // On failure whatever was already made stays in the members, so the caller has to call free()
  // after a false return too.
  bool make(wl_shm* shm, size_t bytes) {
    size = bytes;
    fd = memfd_create("vorbel-frames", MFD_CLOEXEC);
    // A new memfd is empty: it needs its size before it is mapped, and the bytes it grows by read
    // as zero.
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) return false;
    map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    // The protocol takes a signed 32-bit size, which is why callers ask tooBig() before they get
    // here.
    pool = wl_shm_create_pool(shm, fd, int32_t(bytes));
    return pool != nullptr;
  }
  // Each member goes back to its empty value, so a second call, or one after a make() that got
  // half way, does nothing wrong.
  void free() {
    if (pool) wl_shm_pool_destroy(pool);
    pool = nullptr;
    if (map != MAP_FAILED) munmap(map, size);
    map = MAP_FAILED;
    if (fd >= 0) close(fd);
    fd = -1;
  }
  uint8_t* at(size_t offset) const { return static_cast<uint8_t*>(map) + offset; }
};

// The address of a Held is the listener's data for its buffer, so it must not move while the
// buffer exists: Frames keeps them in a member array, and flips sit in map nodes.
struct Held {
  wl_buffer* buffer = nullptr;
  bool busy = false;  // the compositor holds it until it sends a release
};

void released(void* data, wl_buffer*) { static_cast<Held*>(data)->busy = false; }
const wl_buffer_listener kBufferListener = {released};

// The product is taken in 64 bits, for all buffers of the pool together. At 16384 x 16384, one
// buffer takes 1,073,741,824 bytes and passes, while three take 3,221,225,472 and exceed
// INT32_MAX.
bool tooBig(int width, int height, int buffers) {
  return width <= 0 || height <= 0 || int64_t(width) * height * 4 * buffers > INT32_MAX;
}

}  // namespace

struct WaylandFrames::Connection {
  // SDL's connection, only borrowed: it is never disconnected here.
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  // A proxy of the display assigned to our queue. Objects created through it inherit that queue
  // from birth, so none of their events can slip into SDL's.
  wl_display* wrapper = nullptr;
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  // The reason the connection was given up, empty while it works. Nothing clears it.
  std::string lost;
  double waitedMs = 0;
  std::map<wl_surface*, Frames*> frames;  // each window's, by its surface

  struct Flip {
    Held held;
    Pool pool;
    wl_surface* surface = nullptr;
  };
  std::map<uint64_t, Flip> flips;
  // Handles start at 1, so that 0 in lastShown can mean that no flip is being shown.
  uint64_t nextHandle = 1;
  uint64_t lastShown = 0;

  wl_callback* probe = nullptr;  // a round trip asked for, to see whether the compositor answers
  Clock::time_point probeSent;

  // Activation: the keyboard given to a window where the compositor offers xdg-activation. The seat
  // tells, on input objects of our own, the serial of the latest key or button pressed (what a
  // compositor takes as proof that the user asked for it) and the surface with the keyboard.
  xdg_activation_v1* activation = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  uint32_t serial = 0;
  bool haveSerial = false;
  wl_surface* focused = nullptr;
  struct Activation {
    xdg_activation_token_v1* token;
    wl_surface* surface;  // to be activated; null once it is gone
  };
  std::vector<Activation*> activations;
  void forget(wl_surface* surface);  // a surface that goes

  // Keeps the first reason, since later failures are usually consequences of it. Returns false so
  // that callers can return its result directly.
  bool fail() {
    if (lost.empty()) {
      const int e = wl_display_get_error(display);
      lost = e == EPIPE || e == ECONNRESET || e == 0
                 ? "the Wayland compositor has gone"
                 : std::string("the Wayland connection failed: ") + std::strerror(e);
    }
    return false;
  }
  // Reads what the compositor sent, waiting at most `timeoutMs` for it, and handles what is ours.
  bool read(int timeoutMs);
  // Waits until `done`, at most kStallMs; the time goes into waitedMs.
  template <class Done>
  bool waitFor(Done done, const char* what);
  bool watch();
  void answered();  // the round trip came back
};

bool WaylandFrames::Connection::read(int timeoutMs) {
  if (!lost.empty()) return false;
  // SDL reads the same socket, and its reads may already have put events in our queue; they are
  // handled before any waiting.
  if (wl_display_dispatch_queue_pending(display, queue) < 0) return fail();
  // Preparing fails when events arrived in our queue meanwhile. They are dispatched and the call
  // ends without polling, so a caller waiting for something has to loop, as waitFor() does.
  if (wl_display_prepare_read_queue(display, queue) != 0)
    return wl_display_dispatch_queue_pending(display, queue) >= 0 || fail();
  // Requests must leave before the wait, or the compositor may have nothing to answer. EAGAIN only
  // means that the socket is full for now. From a successful prepare on, each path must either
  // read or cancel, or other readers of the display would block.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return fail();
  }
  pollfd p{wl_display_get_fd(display), POLLIN, 0};
  // The global poll has to be named with ::, as WaylandFrames has a poll of its own that would be
  // found first.
  if (::poll(&p, 1, timeoutMs) > 0) {
    // Reads events for every queue of the connection; those of SDL's stay queued for SDL, as only
    // ours is dispatched below.
    if (wl_display_read_events(display) < 0) return fail();
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_queue_pending(display, queue) < 0 || wl_display_get_error(display)) return fail();
  return true;
}

template <class Done>
bool WaylandFrames::Connection::waitFor(Done done, const char* what) {
  // Nothing is added to waitedMs when there is no need to wait.
  if (done()) return true;
  const auto start = Clock::now();
  while (!done()) {
    // Each pass gets only what is left of the limit: after 1200.7 ms the next read waits at most
    // 3800 ms, so unrelated events cannot prolong the wait.
    const int left = kStallMs - int(msSince(start));
    if (left <= 0) {
      lost = std::string("the Wayland compositor has not ") + what + " in " + std::to_string(kStallMs / 1000) + " s";
      break;
    }
    if (!read(left)) break;
  }
  waitedMs += msSince(start);
  return lost.empty();
}

// A window's framebuffer: three buffers in one pool, drawn in by turns.
class WaylandFrames::Frames final : public Presenter {
 public:
  static constexpr int kBuffers = 3;

  // Keeps a reference to the Connection, which the destructor uses as well, so a Frames has to be
  // destroyed before the WaylandFrames it came from.
  Frames(Connection& c, wl_surface* surface) : c_(c), surface_(surface) {
    wrapped_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped_), c.queue);
    // wl_surface.damage_buffer exists from version 4 of the interface; sending it to an older
    // surface would be a protocol error.
    damageBuffer_ = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >= 4;
    c_.frames[surface_] = this;
  }
  // The callback and the buffers go first, because their listeners hold pointers into this object.
  ~Frames() override {
    c_.forget(surface_);
    dropFrame();
    freeBuffers();
    c_.frames.erase(surface_);
    wl_proxy_wrapper_destroy(wrapped_);
    wl_display_flush(c_.display);
  }
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;

  bool fit(int width, int height) override {
    if (pool_.pool && width == fb_.width && height == fb_.height) return true;
    if (tooBig(width, height, kBuffers)) {
      why_ = "a window too large for a shared-memory pool";
      return false;
    }
    const size_t one = size_t(width) * size_t(height) * 4;
    Pool pool;
    if (!pool.make(c_.shm, one * kBuffers)) {
      pool.free();
      why_ = std::string("no shared memory for the window's buffers: ") + std::strerror(errno);
      return false;
    }
    // What was drawn stays where it was, as a window's pixels do when it is resized.
    if (pool_.pool) {
      // Only the overlap is copied, row by row because the two widths differ: from 800x600 to
      // 1024x500, 500 rows of 3200 bytes. The rest of the new buffer stays zero. It goes to offset
      // 0, which is buffer 0, the one drawing starts in below.
      const uint8_t* from = set_.pixels(set_.current());
      const size_t row = size_t(std::min(width, fb_.width)) * 4;
      for (int y = 0; y < std::min(height, fb_.height); ++y)
        std::memcpy(pool.at(size_t(y) * size_t(width) * 4), from + size_t(y) * size_t(fb_.pitch), row);
    }
    // After the copy, since this unmaps the memory that `from` points into.
    freeBuffers();
    // A Pool has no destructor, so this plain copy hands over the descriptor, the mapping and the
    // pool; the local one must not be freed.
    pool_ = pool;
    set_.reset(kBuffers, width, height, 4);
    for (int i = 0; i < kBuffers; ++i) {
      // The three buffers lie one after another in the pool, buffer i at i times the size of one.
      held_[i].buffer = wl_shm_pool_create_buffer(pool_.pool, int32_t(size_t(i) * one), width, height, width * 4,
                                                  WL_SHM_FORMAT_XRGB8888);
      held_[i].busy = false;
      wl_buffer_add_listener(held_[i].buffer, &kBufferListener, &held_[i]);
      set_.setPixels(i, pool_.at(size_t(i) * one), width * 4);
    }
    set_.start(0);
    fb_ = Framebuffer{set_.pixels(0), width * 4, width, height};
    damageAll_ = true;
    return true;
  }

  Framebuffer* framebuffer(const int* replaced) override {
    if (!set_.mustSwitch()) return &fb_;
    // A buffer the compositor is not holding, other than the one committed last.
    int next = -1;
    // Tries the two others in turn: with buffer 2 committed last, 0 and then 1. It is asked again
    // after each read, as releases come in.
    auto found = [&] {
      for (int k = 1; k < kBuffers && next < 0; ++k) {
        const int i = (set_.latest() + k) % kBuffers;
        if (!held_[i].busy) next = i;
      }
      return next >= 0;
    };
    if (!c_.waitFor(found, "given a buffer back")) {
      lost_ = c_.lost;
      return nullptr;
    }
    const FrameRect r = replaced ? FrameRect{replaced[0], replaced[1], replaced[2], replaced[3]} : FrameRect{};
    set_.drawInto(next, replaced ? &r : nullptr);
    fb_.pixels = set_.pixels(next);
    return &fb_;
  }

  bool present(const int* rects, int count) override {
    if (!c_.lost.empty()) {
      lost_ = c_.lost;
      return false;
    }
    // A count of 0 stands for the whole window, not for an empty change.
    if (count == 0) damageAll_ = true;
    for (int i = 0; i < count && !damageAll_; ++i) {
      const FrameRect r{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]};
      // At most 16 rectangles are kept between commits; a seventeenth turns the damage into the
      // whole surface, which covers them all.
      if (damage_.size() >= 16)
        damageAll_ = true;
      else
        damage_.push_back(r);
    }
    waiting_ = true;
    if (!visible_) return true;  // committed once the window shows
    // The compositor asked for no new frame yet: this one waits for its frame callback, and the next
    // drawing goes on in the same buffer.
    if (frame_ && !c_.read(0)) {
      lost_ = c_.lost;
      return false;
    }
    // Still set in two cases: the callback has not come, or it came during the read and
    // frameDone() committed this frame, asking for a new callback. Either way nothing is left to
    // do.
    if (frame_) return true;
    return commit();
  }

  void shown(bool visible) override {
    visible_ = visible;
    // SDL gives the surface a new role (or none), and the buffer it had is let go: what is drawn is
    // committed whole, as the first frame of the window's new life.
    dropFrame();
    if (visible) {
      damageAll_ = true;
      waiting_ = true;
      commit();
    }
  }

  // A full-screen flip attached a buffer of its own: the next frame of ours is committed whole.
  void covered() { damageAll_ = true; }

  // A frame callback came: the frame that waited for it is committed now.
  void frameDone() {
    // The callback has fired and is spent; clearing it also lets the next present() commit at once
    // if no frame is waiting.
    dropFrame();
    if (waiting_ && visible_) commit();
  }
  // Whether a frame has waited for the compositor longer than `ms`.
  bool waitingLonger(double ms) const { return waiting_ && frame_ && msSince(frameAsked_) > ms; }
  // Restarts the clock of the late frame, so that the next probe is at least kLateFrameMs away.
  void stillThere() { frameAsked_ = Clock::now(); }

  int width() const { return fb_.width; }
  int height() const { return fb_.height; }
  const std::string& why() const { return why_; }

 private:
  // Expects frame_ to be null, as its callers ensure; a callback still pending would be
  // overwritten and its proxy lost. Attach, damage and frame request are all pending state that
  // the surface commit applies together, so they come before it.
  bool commit() {
    const int i = set_.current();
    wl_surface_attach(surface_, held_[i].buffer, 0, 0);
    if (damageAll_ || !damageBuffer_) {
      if (damageBuffer_)
        wl_surface_damage_buffer(surface_, 0, 0, INT32_MAX, INT32_MAX);
      else
        wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
    } else {
      for (const FrameRect& r : damage_) wl_surface_damage_buffer(surface_, r.x, r.y, r.w, r.h);
    }
    // Asked for through the wrapper, so that the callback is delivered on our queue.
    frame_ = wl_surface_frame(wrapped_);
    wl_callback_add_listener(frame_, &kFrameListener, this);
    frameAsked_ = Clock::now();
    wl_surface_commit(surface_);
    held_[i].busy = true;
    // Null and 0 stand for the whole buffer here. The list is passed on before it is cleared
    // below.
    set_.shown(damageAll_ ? nullptr : damage_.data(), damageAll_ ? 0 : int(damage_.size()));
    damage_.clear();
    damageAll_ = false;
    waiting_ = false;
    if (wl_display_flush(c_.display) < 0 && errno != EAGAIN) {
      c_.fail();
      lost_ = c_.lost;
      return false;
    }
    return true;
  }
  void dropFrame() {
    if (frame_) wl_callback_destroy(frame_);
    frame_ = nullptr;
  }
  void freeBuffers() {
    for (Held& h : held_) {
      // Buffers are destroyed before the memory they show is unmapped.
      if (h.buffer) wl_buffer_destroy(h.buffer);
      h = {};
    }
    pool_.free();
  }
  static void done(void* data, wl_callback*, uint32_t) { static_cast<Frames*>(data)->frameDone(); }
  static constexpr wl_callback_listener kFrameListener = {done};

  Connection& c_;
  wl_surface* surface_;
  wl_surface* wrapped_ = nullptr;  // the surface, for requests whose events come to our queue
  bool damageBuffer_ = true;
  Pool pool_;
  Held held_[kBuffers];
  FrameBuffers set_;
  Framebuffer fb_;
  bool visible_ = false;
  wl_callback* frame_ = nullptr;  // the frame callback of the last commit, until it comes
  Clock::time_point frameAsked_;
  std::vector<FrameRect> damage_;  // presented since the last commit
  bool damageAll_ = true;
  bool waiting_ = false;  // a frame presented and not committed yet
  std::string why_;
};

namespace {

// The descriptor that comes with the event belongs to the receiver, and would leak with each
// keymap if it were not closed.
void keymap(void*, wl_keyboard*, uint32_t, int32_t fd, uint32_t) { close(fd); }
void entered(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface, wl_array*) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  // The serial of the keyboard's arrival is kept too, so there is one to send before any key is
  // pressed.
  c->serial = serial, c->haveSerial = true, c->focused = surface;
}
void left(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  // Clears only its own surface, so a leave for another window cannot wipe out the current focus.
  if (c->focused == surface) c->focused = nullptr;
}
void keyed(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED) c->serial = serial, c->haveSerial = true;
}
void modifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
// The seat is bound at version 1 and its keyboard and pointer inherit that version, so the events
// of later versions are not sent and their entries can be null.
const wl_keyboard_listener kKeyboardListener = {keymap, entered, left, keyed, modifiers, nullptr};

void pointerEntered(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {}
void pointerLeft(void*, wl_pointer*, uint32_t, wl_surface*) {}
void moved(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void pressed(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t, uint32_t state) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  if (state == WL_POINTER_BUTTON_STATE_PRESSED) c->serial = serial, c->haveSerial = true;
}
void scrolled(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
const wl_pointer_listener kPointerListener = {pointerEntered, pointerLeft, moved,   pressed, scrolled,
                                              nullptr,        nullptr,     nullptr, nullptr, nullptr};

void capabilities(void* data, wl_seat* seat, uint32_t caps) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  // Capabilities are sent again whenever they change; the null check keeps a second keyboard
  // object from being made.
  if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !c->keyboard) {
    c->keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(c->keyboard, &kKeyboardListener, c);
  }
  if ((caps & WL_SEAT_CAPABILITY_POINTER) && !c->pointer) {
    c->pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(c->pointer, &kPointerListener, c);
  }
}
const wl_seat_listener kSeatListener = {capabilities, nullptr};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
    c->activation = static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c->seat) {
    c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    wl_seat_add_listener(c->seat, &kSeatListener, c);
  }
}

// The answer to the token that activate() asked for. The token is spent whether or not its surface
// still exists; leaving the loop at once matters, as the erase invalidates the iterator.
void tokenDone(void* data, xdg_activation_token_v1* token, const char* text) {
  auto* c = static_cast<WaylandFrames::Connection*>(data);
  for (auto it = c->activations.begin(); it != c->activations.end(); ++it) {
    if ((*it)->token != token) continue;
    if ((*it)->surface) xdg_activation_v1_activate(c->activation, text, (*it)->surface);
    xdg_activation_token_v1_destroy(token);
    delete *it;
    c->activations.erase(it);
    break;
  }
  wl_display_flush(c->display);
}
const xdg_activation_token_v1_listener kTokenListener = {tokenDone};

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemoved};

void probed(void* data, wl_callback* callback, uint32_t) {
  wl_callback_destroy(callback);
  static_cast<WaylandFrames::Connection*>(data)->answered();
}

const wl_callback_listener kProbeListener = {probed};

}  // namespace

void WaylandFrames::Connection::forget(wl_surface* surface) {
  if (focused == surface) focused = nullptr;
  // The request stays in the list, since its token is still to be answered and freed; with a null
  // surface it activates nothing.
  for (Activation* a : activations)
    if (a->surface == surface) a->surface = nullptr;
}

void WaylandFrames::Connection::answered() {
  // probed() has already destroyed the callback. Left set, it would be destroyed again at the end,
  // and no further probe would be sent.
  probe = nullptr;
  for (auto& [surface, f] : frames) f->stillThere();
}

bool WaylandFrames::Connection::watch() {
  if (!read(0)) return false;
  // A frame has waited long for its callback: a round trip tells a compositor that throttles us (a
  // hidden window, say) from one that no longer answers.
  bool late = false;
  for (auto& [surface, f] : frames) late = late || f->waitingLonger(kLateFrameMs);
  if (!late) return true;
  // With regular calls, a compositor gone silent is noticed after about 6 s: a frame waits over
  // 1000 ms, the probe is sent, and over 5000 ms pass without an answer.
  if (!probe) {
    probe = wl_display_sync(wrapper);
    wl_callback_add_listener(probe, &kProbeListener, this);
    probeSent = Clock::now();
    wl_display_flush(display);
    return true;
  }
  if (msSince(probeSent) > kStallMs) {
    lost = "the Wayland compositor has not answered in " + std::to_string(kStallMs / 1000) + " s";
    return false;
  }
  return true;
}

std::unique_ptr<WaylandFrames> WaylandFrames::open(SDL_Window* any, std::string* why) {
  auto c = std::make_unique<Connection>();
  if (!surfaceOf(any, &c->display) || !c->display) {
    *why = "SDL's window has no Wayland surface";
    return nullptr;
  }
  c->queue = wl_display_create_queue(c->display);
  c->wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(c->display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(c->wrapper), c->queue);
  c->registry = wl_display_get_registry(c->wrapper);
  wl_registry_add_listener(c->registry, &kRegistryListener, c.get());
  // By the time this returns the globals have been announced, so shm can be judged below. What the
  // seat can do may come only with a later read.
  wl_display_roundtrip_queue(c->display, c->queue);
  // Wrapped before the check for shm, so that a failure there cleans up through the destructor.
  std::unique_ptr<WaylandFrames> frames(new WaylandFrames(std::move(c)));
  if (!frames->c_->shm) {
    *why = "the compositor offers no wl_shm";
    return nullptr;
  }
  return frames;
}

WaylandFrames::WaylandFrames(std::unique_ptr<Connection> c) : c_(std::move(c)) {}

WaylandFrames::~WaylandFrames() {
  while (!c_->flips.empty()) destroy(Buffer{{}, c_->flips.begin()->first});
  // Tokens not answered yet: without their answer, nothing else would free them.
  for (Connection::Activation* a : c_->activations) {
    xdg_activation_token_v1_destroy(a->token);
    delete a;
  }
  if (c_->keyboard) wl_keyboard_destroy(c_->keyboard);
  if (c_->pointer) wl_pointer_destroy(c_->pointer);
  if (c_->seat) wl_seat_destroy(c_->seat);
  if (c_->activation) xdg_activation_v1_destroy(c_->activation);
  if (c_->probe) wl_callback_destroy(c_->probe);
  if (c_->shm) wl_shm_destroy(c_->shm);
  if (c_->registry) wl_registry_destroy(c_->registry);
  if (c_->wrapper) wl_proxy_wrapper_destroy(c_->wrapper);
  // Last, after every object assigned to it is gone.
  if (c_->queue) wl_event_queue_destroy(c_->queue);
}

std::unique_ptr<Presenter> WaylandFrames::presenter(SDL_Window* window, int width, int height, std::string* why) {
  wl_surface* surface = surfaceOf(window, nullptr);
  if (!surface) {
    *why = "SDL's window has no Wayland surface";
    return nullptr;
  }
  auto frames = std::make_unique<Frames>(*c_, surface);
  if (!frames->fit(width, height)) {
    *why = frames->why();
    return nullptr;
  }
  return frames;
}

// The window must already have a presenter of exactly this size. The buffer stays owned here,
// under its handle, until destroy() or the end of the WaylandFrames.
bool WaylandFrames::create(SDL_Window* window, int width, int height, Buffer* out, std::string* why) {
  wl_surface* surface = surfaceOf(window, nullptr);
  auto f = c_->frames.find(surface);
  if (!surface || f == c_->frames.end() || f->second->width() != width || f->second->height() != height) {
    *why = "a buffer of another size than the window's";
    return false;
  }
  if (tooBig(width, height, 1)) {
    *why = "a buffer too large for a shared-memory pool";
    return false;
  }
  const uint64_t handle = c_->nextHandle++;
  Connection::Flip& flip = c_->flips[handle];
  flip.surface = surface;
  if (!flip.pool.make(c_->shm, size_t(width) * size_t(height) * 4)) {
    *why = std::string("no shared memory for a buffer: ") + std::strerror(errno);
    flip.pool.free();
    c_->flips.erase(handle);
    return false;
  }
  flip.held.buffer = wl_shm_pool_create_buffer(flip.pool.pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_buffer_add_listener(flip.held.buffer, &kBufferListener, &flip.held);
  *out = Buffer{Framebuffer{flip.pool.at(0), width * 4, width, height}, handle};
  return true;
}

bool WaylandFrames::show(const Buffer& buffer) {
  auto it = c_->flips.find(buffer.handle);
  if (it == c_->flips.end() || !c_->lost.empty()) return false;
  Connection::Flip& flip = it->second;
  auto f = c_->frames.find(flip.surface);
  // The window's own damage list knows nothing of these pixels, so its next frame has to repaint
  // everything.
  if (f != c_->frames.end()) f->second->covered();
  wl_surface_attach(flip.surface, flip.held.buffer, 0, 0);
  wl_surface_damage_buffer(flip.surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(flip.surface);
  flip.held.busy = true;
  if (wl_display_flush(c_->display) < 0 && errno != EAGAIN) return c_->fail();
  // The one shown before is the back buffer from now on: drawn into once the compositor let it go,
  // which it does as it takes this one.
  const uint64_t previous = c_->lastShown;
  c_->lastShown = buffer.handle;
  // With two buffers, show(1) returns at once, show(2) waits for 1 to be released, and the next
  // show(1) waits for 2. Showing the same one again waits for nothing.
  if (!previous || previous == buffer.handle) return true;
  auto p = c_->flips.find(previous);
  if (p == c_->flips.end()) return true;
  const Held& back = p->second.held;
  return c_->waitFor([&] { return !back.busy; }, "given a buffer back");
}

void WaylandFrames::destroy(const Buffer& buffer) {
  auto it = c_->flips.find(buffer.handle);
  if (it == c_->flips.end()) return;
  if (it->second.held.buffer) wl_buffer_destroy(it->second.held.buffer);
  it->second.pool.free();
  c_->flips.erase(it);
  // A handle that is gone must not be taken for the buffer shown before.
  if (c_->lastShown == buffer.handle) c_->lastShown = 0;
  wl_display_flush(c_->display);
}

// True means that the keyboard is there already or has been asked for, not that the window has
// received it; the activation itself follows in tokenDone().
bool WaylandFrames::activate(SDL_Window* window) {
  wl_surface* surface = surfaceOf(window, nullptr);
  if (!c_->activation || !surface || !c_->lost.empty()) return false;
  if (surface == c_->focused) return true;  // it has the keyboard already
  for (const Connection::Activation* a : c_->activations)
    if (a->surface == surface) return true;  // asked for already
  auto* a = new Connection::Activation{xdg_activation_v1_get_activation_token(c_->activation), surface};
  xdg_activation_token_v1_add_listener(a->token, &kTokenListener, c_.get());
  // Serial and surface describe the request and must be set before the token's commit. Either is
  // left out when it is not known, and the compositor decides what to make of that.
  if (c_->haveSerial && c_->seat) xdg_activation_token_v1_set_serial(a->token, c_->serial, c_->seat);
  if (c_->focused) xdg_activation_token_v1_set_surface(a->token, c_->focused);
  xdg_activation_token_v1_commit(a->token);
  c_->activations.push_back(a);
  wl_display_flush(c_->display);
  return true;
}

bool WaylandFrames::poll() {
  if (!c_->watch()) return false;
  return c_->lost.empty();
}

// A running total that is never reset, so the wait of one frame is the difference between two
// readings.
double WaylandFrames::waitedMs() const { return c_->waitedMs; }

const std::string& WaylandFrames::lost() const { return c_->lost; }

}  // namespace host
