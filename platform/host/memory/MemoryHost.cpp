/*
 * Plays a screen, its windows and their input in plain memory, on a clock that moves when the code
 * here or a test moves it. Calls that can be refused pass through refusal(), which counts them by
 * name and compares the count with the refusals a test has queued. Events and test steps wait in
 * one queue ordered by due time, which nextEvent() drains while it advances the clock. Windows and
 * buffers sit in maps whose elements keep their addresses, so pointers to them hold until they are
 * erased.
 */
#include "host/MemoryHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/fontconfig.h"

namespace host {

namespace {

// Pixels start on a 64-byte boundary, as the real hosts' framebuffers do (SDL's surfaces, MIT-SHM
// segments): rows of vector stores split across cache lines would measure this host, not the
// drawing. The vectors hold 16 pixels more than the picture for it.
uint8_t* aligned(std::vector<uint32_t>& pixels) {
  auto* base = reinterpret_cast<uint8_t*>(pixels.data());
  // A base 16 bytes past a boundary moves up 48; the outer remainder turns the 64 of an already
  // aligned base into 0. The move stays below 64 bytes, which the 16 spare pixels cover.
  return base + (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64;
}

}  // namespace

// Relies on desktop being declared before mode in the class, so that it already has its value when
// copied.
MemoryHost::MemoryHost() : mode(desktop) {}

void MemoryHost::refuse(const std::string& call, int nth, int64_t result) {
  // The relative nth becomes an absolute count: after three calls, nth 2 is stored as 5 and hits
  // the fifth call.
  refusals_.push_back({call, countCalls(call) + nth, result});
}

int MemoryHost::countCalls(const std::string& call) const {
  auto it = counts_.find(call);
  return it == counts_.end() ? 0 : it->second;
}

// Counted by name without building a string once a name has been seen: this runs for every platform
// call of every frame.
int64_t MemoryHost::refusal(const char* call) {
  // Logged before the outcome is known, so refused calls appear in the list too.
  if (logCalls) calls.emplace_back(call);
  int*& counter = byAddress_[call];
  if (!counter) {
    const std::string_view name(call);
    auto found = counts_.find(name);
    if (found == counts_.end()) found = counts_.emplace(std::string(name), 0).first;
    // Elements of an unordered_map stay where they are when it rehashes, so the cached pointer
    // remains good as names are added. Two addresses with the same text end up at the same
    // counter.
    counter = &found->second;
  }
  const int n = ++*counter;
  if (refusals_.empty()) return 0;
  for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
    if (it->call == call && it->nth == n) {
      int64_t r = it->result;
      // A refusal is used up by the call it hits. The result is copied first, because erasing
      // invalidates the iterator.
      refusals_.erase(it);
      return r;
    }
  }
  return 0;
}

bool MemoryHost::refused(const char* call) { return refusal(call) != 0; }

void MemoryHost::inject(const Event& e, uint32_t delay) {
  Scripted s{clock + delay, e, nullptr};
  // upper_bound places an entry behind those due at the same time, so two events injected with
  // delay 0 come out in the order they went in.
  auto pos =
      std::upper_bound(script_.begin(), script_.end(), s.at, [](uint32_t t, const Scripted& x) { return t < x.at; });
  script_.insert(pos, std::move(s));
}

void MemoryHost::at(uint32_t delay, std::function<void()> step) {
  Scripted s{clock + delay, Event{}, std::move(step)};
  auto pos =
      std::upper_bound(script_.begin(), script_.end(), s.at, [](uint32_t t, const Scripted& x) { return t < x.at; });
  script_.insert(pos, std::move(s));
}

MemoryHost::Window* MemoryHost::window(WindowId id) {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : &it->second;
}

uint32_t MemoryHost::pixel(WindowId id, int x, int y) {
  Window* w = window(id);
  // The value for a point outside the window cannot be mistaken for a pixel, since real ones are
  // masked to 24 bits.
  if (!w || x < 0 || y < 0 || x >= w->fb.width || y >= w->fb.height) return 0xFFFFFFFFu;
  if (const Buffer* b = w->shown) {
    // The shown buffer is looked up relative to where it was placed; points it does not cover fall
    // through to the framebuffer.
    const int bx = x - w->shownAt.x, by = y - w->shownAt.y;
    if (bx >= 0 && by >= 0 && bx < b->pixels.width && by < b->pixels.height) {
      uint32_t v;
      std::memcpy(&v, b->pixels.pixels + ptrdiff_t(by) * b->pixels.pitch + ptrdiff_t(bx) * 4, 4);
      return v & 0xFFFFFFu;
    }
  }
  uint32_t v;
  std::memcpy(&v, w->fb.pixels + ptrdiff_t(y) * w->fb.pitch + ptrdiff_t(x) * 4, 4);
  return v & 0xFFFFFFu;
}

Mode MemoryHost::desktopMode() { return mode; }

bool MemoryHost::listDrivers(std::vector<Driver>* out) {
  if (refused("Host::listDrivers")) return false;
  *out = drivers;
  return true;
}

bool MemoryHost::listModes(std::vector<Mode>* out) {
  if (refused("Host::listModes")) return false;
  *out = modes;
  return true;
}

bool MemoryHost::setMode(WindowId id, const Mode& m) {
  if (refused("Host::setMode")) return false;
  mode = m;
  modeChanged = true;
  // The screen's mode changes even when the id is unknown; a known window is moved to the origin
  // and takes the mode's size.
  if (Window* w = window(id)) {
    w->placement.x = 0;
    w->placement.y = 0;
    resize(*w, m.width, m.height);
  }
  return true;
}

bool MemoryHost::restoreMode() {
  if (refused("Host::restoreMode")) return false;
  mode = desktop;
  modeChanged = false;
  return true;
}

// Replaces the pixels with zeroes and may move them, so a pixel address taken from fb earlier must
// be fetched again. Negative sizes become 0.
void MemoryHost::resize(Window& w, int width, int height) {
  w.placement.width = std::max(width, 0);
  w.placement.height = std::max(height, 0);
  w.pixels.assign(size_t(w.placement.width) * size_t(w.placement.height) + 16, 0);
  w.fb = Framebuffer{aligned(w.pixels), w.placement.width * 4, w.placement.width, w.placement.height};
}

WindowId MemoryHost::createWindow(const WindowPlacement& placement) {
  // Ids start at 1, which leaves 0 free to mean failure.
  if (refused("Host::createWindow")) return 0;
  WindowId id = nextId_++;
  Window& w = windows[id];
  w.placement = placement;
  resize(w, placement.width, placement.height);
  return id;
}

void MemoryHost::destroyWindow(WindowId id) {
  calls.emplace_back("Host::destroyWindow");
  windows.erase(id);
}

bool MemoryHost::moveWindow(WindowId id, int x, int y, int width, int height) {
  if (refused("Host::moveWindow")) return false;
  Window* w = window(id);
  if (!w) return false;
  w->placement.x = x;
  w->placement.y = y;
  // Moving without a change of size keeps the picture, as resize() would clear it.
  if (width != w->placement.width || height != w->placement.height) resize(*w, width, height);
  return true;
}

void MemoryHost::showWindow(WindowId id, bool visible) {
  if (Window* w = window(id)) w->visible = visible;
}

void MemoryHost::raiseWindow(WindowId) {}

void MemoryHost::setTitle(WindowId id, const std::string& title) {
  if (Window* w = window(id)) w->placement.title = title;
}

void MemoryHost::setIcon(WindowId id, const uint32_t* argb, int width, int height) {
  if (Window* w = window(id)) w->icon.assign(argb, argb + size_t(width) * size_t(height));
}

Framebuffer* MemoryHost::framebuffer(WindowId id) {
  Window* w = window(id);
  return w ? &w->fb : nullptr;
}

bool MemoryHost::present(WindowId id, const int*, int) {
  if (refused("Host::present")) return false;
  Window* w = window(id);
  if (!w) return false;
  w->shown = nullptr;
  ++w->presents;
  clock += msPerPresent;
  return true;
}

bool MemoryHost::createBuffer(WindowId id, int width, int height, Buffer* out) {
  // These cases return before refused(), so they are neither counted nor able to use up a refusal.
  if (!buffers || !window(id) || width <= 0 || height <= 0) return false;
  if (refused("Host::createBuffer")) return false;
  const uint64_t handle = nextBuffer_++;
  Stored& s = buffers_[handle];
  s.pixels.assign(size_t(width) * size_t(height) + 16, 0);
  s.buffer = Buffer{Framebuffer{aligned(s.pixels), width * 4, width, height}, handle};
  *out = s.buffer;
  return true;
}

// Showing a buffer is a pointer exchange: the window shows it until the next present.
bool MemoryHost::showBuffer(WindowId id, const Buffer& buffer, int x, int y) {
  if (refused("Host::showBuffer")) return false;
  Window* w = window(id);
  auto it = buffers_.find(buffer.handle);
  if (!w || it == buffers_.end()) return false;
  // Points at the stored buffer, not the caller's copy, so it stays valid until destroyBuffer().
  w->shown = &it->second.buffer;
  w->shownAt = {x, y};
  ++w->presents;
  clock += msPerPresent;
  return true;
}

void MemoryHost::destroyBuffer(const Buffer& buffer) {
  if (logCalls) calls.emplace_back("Host::destroyBuffer");
  auto it = buffers_.find(buffer.handle);
  if (it == buffers_.end()) return;
  // Windows let go of the buffer before it is erased; otherwise pixel() would read freed memory.
  for (auto& [id, w] : windows)
    if (w.shown == &it->second.buffer) w.shown = nullptr;
  buffers_.erase(it);
}

bool MemoryHost::nextEvent(Event* out, int timeoutMs) {
  if (script_.empty() && timeoutMs < 0) {
    std::fprintf(stderr, "memory host: the script ran out while the program waits for input\n");
    std::abort();
  }
  // With the clock at 100 and a timeout of 20, an entry due at 130 leaves the clock at 120 and
  // returns false, while one due at 115 is taken below and sets it to 115.
  if (script_.empty() || (timeoutMs >= 0 && script_.front().at > clock + uint32_t(timeoutMs))) {
    clock += uint32_t(std::max(timeoutMs, 0));
    return false;
  }
  Scripted s = std::move(script_.front());
  // The entry leaves the queue before its step runs, so the step may itself call inject() or at().
  script_.pop_front();
  if (s.at > clock) clock = s.at;
  if (s.step) {
    s.step();
    // To the caller a step looks like a wait that ended without an event.
    return false;
  }
  *out = s.event;
  return true;
}

std::string MemoryHost::fontFile(const std::string& family) {
  if (refused("Host::fontFile")) return {};
  return fontPath.empty() ? findFontFile(family) : fontPath;
}

}  // namespace host
