#include "WaylandPopups.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace host {

// What sub-surfaces need, bound on a queue of our own so that SDL's event pump, which reads the
// connection, dispatches none of our events (buffer releases) into SDL's handlers.
struct WaylandPopups::Globals {
  wl_display* display = nullptr;
  wl_event_queue* queue = nullptr;
  wl_display* wrapper = nullptr;
  wl_registry* registry = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
};

struct WaylandPopup {
  struct Buffer {
    wl_buffer* buffer = nullptr;
    bool busy = false;  // the compositor holds it until it sends a release
  };
  wl_surface* surface = nullptr;
  wl_surface* parent = nullptr;
  wl_subsurface* subsurface = nullptr;
  int width = 0, height = 0;
  int fd = -1;
  void* map = MAP_FAILED;
  size_t mapSize = 0;
  wl_shm_pool* pool = nullptr;
  Buffer buffers[2];
  int last = -1;                 // the buffer attached last
  std::vector<uint32_t> pixels;  // what the layer draws into; copied into a free buffer when shown
  Framebuffer fb;
  bool visible = false;
};

namespace {

wl_surface* surfaceOf(SDL_Window* window, wl_display** display) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return nullptr;
  if (display) *display = info.info.wl.display;
  return info.info.wl.surface;
}

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* g = static_cast<WaylandPopups::Globals*>(data);
  if (std::strcmp(interface, wl_subcompositor_interface.name) == 0)
    g->subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

void globalRemoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemoved};

void released(void* data, wl_buffer*) { static_cast<WaylandPopups::Popup::Buffer*>(data)->busy = false; }

const wl_buffer_listener kBufferListener = {released};

void freeBuffers(WaylandPopups::Popup& p) {
  for (auto& b : p.buffers) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b = {};
  }
  if (p.pool) wl_shm_pool_destroy(p.pool);
  p.pool = nullptr;
  if (p.map != MAP_FAILED) munmap(p.map, p.mapSize);
  p.map = MAP_FAILED;
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
  p.last = -1;
}

// Two buffers of the popup's size in one shared-memory pool, and the layer's own pixels.
bool makeBuffers(WaylandPopups::Globals& g, WaylandPopups::Popup& p, int width, int height) {
  freeBuffers(p);
  p.width = width;
  p.height = height;
  const size_t one = size_t(width) * size_t(height) * 4;
  p.mapSize = 2 * one;
  p.fd = memfd_create("vorbel-popup", MFD_CLOEXEC);
  if (p.fd < 0 || ftruncate(p.fd, off_t(p.mapSize)) != 0) return false;
  p.map = mmap(nullptr, p.mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, p.fd, 0);
  if (p.map == MAP_FAILED) return false;
  p.pool = wl_shm_create_pool(g.shm, p.fd, int32_t(p.mapSize));
  for (int i = 0; i < 2; ++i) {
    p.buffers[i].buffer =
        wl_shm_pool_create_buffer(p.pool, int32_t(i * one), width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(p.buffers[i].buffer, &kBufferListener, &p.buffers[i]);
  }
  std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
  // What was drawn stays where it was, as a window's pixels do when it is resized.
  for (int y = 0; y < std::min(height, p.fb.height); ++y)
    std::memcpy(&pixels[size_t(y) * width], &p.pixels[size_t(y) * p.fb.width], size_t(std::min(width, p.fb.width)) * 4);
  p.pixels.swap(pixels);
  p.fb = Framebuffer{reinterpret_cast<uint8_t*>(p.pixels.data()), width * 4, width, height};
  return true;
}

}  // namespace

std::unique_ptr<WaylandPopups> WaylandPopups::open(SDL_Window* any) {
  auto g = std::make_unique<Globals>();
  if (!surfaceOf(any, &g->display) || !g->display) return nullptr;
  g->queue = wl_display_create_queue(g->display);
  g->wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(g->display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(g->wrapper), g->queue);
  g->registry = wl_display_get_registry(g->wrapper);
  wl_registry_add_listener(g->registry, &kRegistryListener, g.get());
  wl_display_roundtrip_queue(g->display, g->queue);
  std::unique_ptr<WaylandPopups> popups(new WaylandPopups(std::move(g)));
  if (!popups->g_->subcompositor || !popups->g_->shm) return nullptr;
  return popups;
}

WaylandPopups::WaylandPopups(std::unique_ptr<Globals> globals) : g_(std::move(globals)) {}

WaylandPopups::~WaylandPopups() {
  if (g_->subcompositor) wl_subcompositor_destroy(g_->subcompositor);
  if (g_->shm) wl_shm_destroy(g_->shm);
  if (g_->registry) wl_registry_destroy(g_->registry);
  if (g_->wrapper) wl_proxy_wrapper_destroy(g_->wrapper);
  if (g_->queue) wl_event_queue_destroy(g_->queue);
}

WaylandPopups::Popup* WaylandPopups::create(SDL_Window* window, SDL_Window* owner, int x, int y, int width,
                                            int height) {
  auto p = std::make_unique<Popup>();
  p->surface = surfaceOf(window, nullptr);
  p->parent = surfaceOf(owner, nullptr);
  if (!p->surface || !p->parent || !makeBuffers(*g_, *p, std::max(width, 1), std::max(height, 1))) {
    freeBuffers(*p);
    return nullptr;
  }
  p->subsurface = wl_subcompositor_get_subsurface(g_->subcompositor, p->surface, p->parent);
  wl_subsurface_set_desync(p->subsurface);  // its pixels show when it commits them, not with its owner's
  wl_subsurface_set_position(p->subsurface, x, y);
  wl_surface_commit(p->parent);  // where a sub-surface sits is part of its parent's state
  wl_display_flush(g_->display);
  return p.release();
}

void WaylandPopups::destroy(Popup* p) {
  if (!p) return;
  if (p->subsurface) wl_subsurface_destroy(p->subsurface);
  wl_surface_attach(p->surface, nullptr, 0, 0);
  wl_surface_commit(p->surface);
  freeBuffers(*p);
  wl_display_flush(g_->display);
  delete p;
}

bool WaylandPopups::place(Popup* p, int x, int y, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if ((width != p->width || height != p->height) && !makeBuffers(*g_, *p, width, height)) return false;
  wl_subsurface_set_position(p->subsurface, x, y);
  wl_surface_commit(p->parent);
  if (p->visible) present(p);
  wl_display_flush(g_->display);
  return true;
}

void WaylandPopups::show(Popup* p, bool visible) {
  p->visible = visible;
  if (visible) {
    present(p);
  } else {
    wl_surface_attach(p->surface, nullptr, 0, 0);
    wl_surface_commit(p->surface);
    wl_display_flush(g_->display);
  }
}

Framebuffer* WaylandPopups::framebuffer(Popup* p) { return &p->fb; }

bool WaylandPopups::present(Popup* p) {
  if (!p->visible) return true;  // the pixels wait in the layer's buffer until the popup shows
  wl_display_dispatch_queue_pending(g_->display, g_->queue);
  // A buffer the compositor has given back, the other one than last time when both are free; when
  // neither is, the older one (the compositor keeps a copy of what it shows).
  int i = p->last == 0 ? 1 : 0;
  if (p->buffers[i].busy && !p->buffers[1 - i].busy) i = 1 - i;
  const size_t one = size_t(p->width) * size_t(p->height) * 4;
  std::memcpy(static_cast<uint8_t*>(p->map) + i * one, p->pixels.data(), one);
  wl_surface_attach(p->surface, p->buffers[i].buffer, 0, 0);
  wl_surface_damage(p->surface, 0, 0, p->width, p->height);
  wl_surface_commit(p->surface);
  p->buffers[i].busy = true;
  p->last = i;
  return wl_display_flush(g_->display) >= 0 || errno == EAGAIN;
}

}  // namespace host
