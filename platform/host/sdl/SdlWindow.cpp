// The SDL host's windows and their framebuffers, and presenting them.

#include "host/SdlHost.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Presenter.h"
#include "ShmImages.h"
#include "WaylandFrames.h"
#include "WaylandPopups.h"
#include "X11.h"
#include "X11Input.h"

namespace host {

SdlHost::Window* SdlHost::find(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

bool SdlHost::attachFramebuffer(Window& w) {
  if (w.popup) return true;  // its pixels are in buffers of our own
  if (w.presenter) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(w.sdl, &width, &height);
    if (w.presenter->fit(std::max(width, 1), std::max(height, 1))) return true;
    windowFailure_ = "no buffers for a window of " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  w.surface = SDL_GetWindowSurface(w.sdl);
  if (!w.surface) return false;
  if (w.shadow && (w.shadow->w != w.surface->w || w.shadow->h != w.surface->h)) {
    SDL_FreeSurface(w.shadow);
    w.shadow = nullptr;
  }
  SDL_Surface* target = w.surface;
  if (w.surface->format->format != SDL_PIXELFORMAT_RGB888 && w.surface->format->format != SDL_PIXELFORMAT_ARGB8888) {
    if (!w.shadow) w.shadow = SDL_CreateRGBSurfaceWithFormat(0, w.surface->w, w.surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (!w.shadow) return false;
    target = w.shadow;
  }
  w.fb = Framebuffer{static_cast<uint8_t*>(target->pixels), target->pitch, target->w, target->h};
  return true;
}

WindowId SdlHost::createWindow(const WindowPlacement& placement) {
  x11::ErrorHandlerGuard keep;
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  const bool waylandPopup = wayland_ && placement.popupMenu && find(placement.owner);
  if (placement.popupMenu && !wayland_) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
  SDL_Window* sdl = SDL_CreateWindow(placement.title.c_str(), placement.x, placement.y, std::max(placement.width, 1),
                                     std::max(placement.height, 1), flags);
  if (!sdl) {
    windowFailure_ = SDL_GetError();
    return 0;
  }
  WindowId id = nextId_++;
  Window& w = windows_[id];
  w.sdl = sdl;
  w.x = placement.x;
  w.y = placement.y;
  w.owner = placement.owner;
  SDL_SetWindowData(sdl, "vorbel", reinterpret_cast<void*>(uintptr_t(id)));
  if (!waylandPopup) makePresenter(w);
  if (waylandPopup ? !makePopup(w, placement) : !attachFramebuffer(w)) {
    delete w.presenter;
    windowFailure_ = waylandPopup ? "no sub-surface for a popup" : SDL_GetError();
    SDL_DestroyWindow(sdl);
    windows_.erase(id);
    return 0;
  }
  return id;
}

// A drop-down list or menu under Wayland: a sub-surface of its owner, where the layer placed it
// relative to the owner (the only place a Wayland client can say anything about).
bool SdlHost::makePopup(Window& w, const WindowPlacement& placement) {
  Window* owner = find(placement.owner);
  if (!owner) return false;
  if (!popups_) popups_ = WaylandPopups::open(w.sdl);
  if (!popups_) return false;
  w.popup = popups_->create(w.sdl, owner->sdl, placement.x - owner->x, placement.y - owner->y, placement.width,
                            placement.height);
  return w.popup != nullptr;
}

void SdlHost::destroyWindow(WindowId id) {
  x11::ErrorHandlerGuard keep;
  Window* w = find(id);
  if (!w) return;
  if (fullscreen_ == id) restoreMode();
  if (w->popup) popups_->destroy(w->popup);
  delete w->presenter;
  if (w->shadow) SDL_FreeSurface(w->shadow);
  SDL_DestroyWindow(w->sdl);
  windows_.erase(id);
}

bool SdlHost::moveWindow(WindowId id, int x, int y, int width, int height) {
  Window* w = find(id);
  if (!w) return false;
  w->x = x;
  w->y = y;
  w->movedByLayer = true;
  if (w->popup) {
    Window* owner = find(w->owner);
    SDL_SetWindowSize(w->sdl, std::max(width, 1), std::max(height, 1));  // for SDL's pointer events
    return owner && popups_->place(w->popup, x - owner->x, y - owner->y, width, height);
  }
  SDL_SetWindowPosition(w->sdl, x, y);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  if (cw != width || ch != height) SDL_SetWindowSize(w->sdl, std::max(width, 1), std::max(height, 1));
  return attachFramebuffer(*w);
}

void SdlHost::showWindow(WindowId id, bool visible) {
  x11::ErrorHandlerGuard keep;
  Window* w = find(id);
  if (!w) return;
  if (w->popup) {
    shownWindow_ = shownWindow_ || visible;
    popups_->show(w->popup, visible);
    return;
  }
  if (visible) {
    shownWindow_ = true;
    if (!(x11_ && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_POPUP_MENU) && x11::showKeepingFocus(w->sdl)))
      SDL_ShowWindow(w->sdl);
    attachFramebuffer(*w);
    if (w->presenter) w->presenter->shown(true);
  } else {
    // SDL gives a full-screen window's mode back when it is hidden, to the mode it found at its
    // start: the mode is given back here first, the way every restore goes (see restoreMode).
    if (fullscreen_ == id) restoreMode();
    SDL_HideWindow(w->sdl);
    if (w->presenter) w->presenter->shown(false);
  }
}

// SDL asks the window manager to make a window full screen, and does no more: under a manager that
// does not (twm), the window stays in its frame below the title bar, and without one it keeps the
// desktop's size. There the host holds the window at 0,0 at the mode's size itself.
void SdlHost::holdScreen(Window& w, const Mode& mode) {
  hold_.reset();
  if (x11_) hold_ = x11::ScreenHold::take(w.sdl, mode.width, mode.height);
}

void SdlHost::releaseScreen() { hold_.reset(); }

// Under Wayland a window is raised and given the keyboard only by the compositor, where it offers
// xdg-activation: asked with the latest key or button pressed in a window of ours (SDL's own request
// names no input event, which compositors that keep focus from being stolen refuse).
void SdlHost::raiseWindow(WindowId id) {
  x11::ErrorHandlerGuard keep;
  if (Window* w = find(id); w && !w->popup)
    if (!x11::raise(w->sdl) && !(wayland_ && frames_ && frames_->activate(w->sdl))) SDL_RaiseWindow(w->sdl);
}

void SdlHost::focusWindow(WindowId id) {
  x11::ErrorHandlerGuard keep;
  Window* w = find(id);
  if (!w || w->popup) return;
  if (!(wayland_ && frames_ && frames_->activate(w->sdl))) SDL_SetWindowInputFocus(w->sdl);
}

// Under Wayland the compositor moves a window that is dragged by its caption; SDL asks where a
// press is, and hands a press on the caption to the compositor instead of to us.
void SdlHost::setMoveArea(WindowId id, int x, int y, int width, int height) {
  Window* w = find(id);
  if (!w || !wayland_ || w->popup) return;
  const bool first = w->moveArea[2] == 0;
  w->moveArea[0] = x, w->moveArea[1] = y, w->moveArea[2] = width, w->moveArea[3] = height;
  if (!first) return;
  SDL_SetWindowHitTest(
      w->sdl,
      [](SDL_Window*, const SDL_Point* p, void* data) {
        const int* a = static_cast<const int*>(data);
        const bool in = p->x >= a[0] && p->y >= a[1] && p->x < a[0] + a[2] && p->y < a[1] + a[3];
        return in ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
      },
      w->moveArea);
}

void SdlHost::setTitle(WindowId id, const std::string& title) {
  if (Window* w = find(id)) SDL_SetWindowTitle(w->sdl, title.c_str());
}

void SdlHost::setIcon(WindowId id, const uint32_t* argb, int width, int height) {
  Window* w = find(id);
  if (!w) return;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                      SDL_PIXELFORMAT_ARGB8888);
  if (!s) return;
  SDL_SetWindowIcon(w->sdl, s);
  SDL_FreeSurface(s);
}

// A window's framebuffer in buffers of our own: under X11 two MIT-SHM images on a connection of
// our own, put without waiting for the server; under Wayland shared-memory buffers attached to the
// window's surface, with no GL. Without them, SDL's window surface, which SDL puts and waits for
// (under Wayland: a texture of an OpenGL renderer).
void SdlHost::makePresenter(Window& w) {
  int width = 0, height = 0;
  SDL_GetWindowSizeInPixels(w.sdl, &width, &height);
  width = std::max(width, 1);
  height = std::max(height, 1);
  std::string why;
  std::unique_ptr<Presenter> made;
  if (x11_) {
    if (openShm(&why)) made = shm_->presenter(x11::windowOf(w.sdl), width, height, &why);
    windowPath_ = made ? "two MIT-SHM images a window, put without waiting for the server"
                       : "SDL's window framebuffer, put and waited for: " + why;
  } else if (wayland_) {
    if (openFrames(w.sdl, &why)) made = frames_->presenter(w.sdl, width, height, &why);
    if (!made) useSdlFramebuffer(why);
  }
  w.presenter = made.release();
}

bool SdlHost::openShm(std::string* why) {
  if (shm_) return true;
  if (shmRefused_) {
    *why = shmWhy_;
    return false;
  }
  if (driverName() != "x11") {
    *why = "the " + driverName() + " video driver shows no shared images of ours";
  } else if (const char* off = std::getenv("VORBEL_NO_MIT_SHM"); off && *off) {
    *why = "MIT-SHM turned off by VORBEL_NO_MIT_SHM";
  } else {
    auto images = std::make_unique<x11::ShmImages>();
    if (images->open(why)) shm_ = std::move(images);
  }
  if (!shm_) {
    shmRefused_ = true;
    shmWhy_ = *why;
  }
  return shm_ != nullptr;
}

bool SdlHost::openFrames(SDL_Window* any, std::string* why) {
  if (frames_) return true;
  if (framesRefused_) {
    *why = framesWhy_;
    return false;
  }
  if (const char* off = std::getenv("VORBEL_NO_WL_SHM"); off && *off)
    *why = "shared memory turned off by VORBEL_NO_WL_SHM";
  else
    frames_ = WaylandFrames::open(any, why);
  if (!frames_) {
    framesRefused_ = true;
    framesWhy_ = *why;
  }
  return frames_ != nullptr;
}

// Under Wayland SDL's window surface is a streaming texture of an OpenGL renderer (Mesa's software
// one without a GPU): taken only where shared memory of ours cannot be had, and said once.
void SdlHost::useSdlFramebuffer(const std::string& why) {
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1", SDL_HINT_OVERRIDE);
  const std::string path = "SDL's OpenGL texture framebuffer: " + why;
  if (windowPath_ != path) trace("Wayland: windows shown through " + path);
  windowPath_ = path;
}

void SdlHost::displayLost(const std::string& why) {
  trace(std::string(program_invocation_short_name) + ": " + why);
  emergencyRestore();
  std::fflush(nullptr);
  _exit(1);
}

void SdlHost::pollDisplay() {
  if (frames_ && !frames_->poll()) displayLost(frames_->lost());
  if (shm_) shm_->poll();
}

// SDL 2.26 notices no compositor that went away, and SDL knows nothing of the windows of our own
// connection to the X server: the wait is cut into slices, and our connections are looked at
// between them.
bool SdlHost::waitEvent(SDL_Event* e, int timeoutMs) {
  if (!frames_ && !shm_) return SDL_WaitEventTimeout(e, timeoutMs < 0 ? -1 : timeoutMs) != 0;
  constexpr int kSliceMs = 100;
  const uint32_t start = SDL_GetTicks();
  for (;;) {
    pollDisplay();
    const int left = timeoutMs < 0 ? kSliceMs : timeoutMs - int(SDL_GetTicks() - start);
    if (SDL_WaitEventTimeout(e, std::clamp(left, 0, kSliceMs))) return true;
    if (timeoutMs >= 0 && int(SDL_GetTicks() - start) >= timeoutMs) return false;
  }
}

double SdlHost::waitedMs() { return (shm_ ? shm_->waitedMs() : 0) + (frames_ ? frames_->waitedMs() : 0); }

Framebuffer* SdlHost::framebuffer(WindowId id) { return framebufferToReplace(id, nullptr); }

Framebuffer* SdlHost::framebufferToReplace(WindowId id, const int* replaced) {
  Window* w = find(id);
  if (!w) return nullptr;
  if (w->popup) return popups_->framebuffer(w->popup);
  if (!w->presenter) return &w->fb;
  Framebuffer* fb = w->presenter->framebuffer(replaced);
  if (!fb) displayLost(w->presenter->lost());
  return fb;
}

bool SdlHost::present(WindowId id, const int* rects, int count) {
  Window* w = find(id);
  if (w && w->popup) return popups_->present(w->popup);
  if (w && w->presenter) {
    if (w->presenter->present(rects, count)) return true;
    if (!w->presenter->lost().empty()) displayLost(w->presenter->lost());
    return false;
  }
  if (!w || !w->surface) return false;
  if (w->shadow) {
    if (count == 0) {
      SDL_BlitSurface(w->shadow, nullptr, w->surface, nullptr);
    } else {
      for (int i = 0; i < count; ++i) {
        SDL_Rect r{rects[4 * i], rects[4 * i + 1], rects[4 * i + 2], rects[4 * i + 3]};
        SDL_Rect d = r;
        SDL_BlitSurface(w->shadow, &r, w->surface, &d);
      }
    }
  }
  if (count == 0) return SDL_UpdateWindowSurface(w->sdl) == 0;
  static_assert(sizeof(SDL_Rect) == 4 * sizeof(int));
  return SDL_UpdateWindowSurfaceRects(w->sdl, reinterpret_cast<const SDL_Rect*>(rects), count) == 0;
}

// Full-screen flipping chains at the framebuffer's depth live in buffers that the display shows as
// they lie (MIT-SHM images, Wayland shared-memory buffers); without them (no MIT-SHM, a refused
// segment, SDL's GL path) the layer copies frames into the window framebuffer, and the reason is
// in the present path.
bool SdlHost::createBuffer(WindowId id, int width, int height, Buffer* out) {
  Window* w = find(id);
  if (!w) return false;
  std::string why;
  bool made = false;
  const char* path = "";
  if (wayland_) {
    path = "Wayland shared-memory buffers attached as they are";
    if (!w->presenter || !frames_)
      why = "the window is shown through SDL's framebuffer";
    else
      made = frames_->create(w->sdl, width, height, out, &why);
  } else {
    path = "MIT-SHM images shown with XShmPutImage";
    if (openShm(&why)) {
      SDL_SysWMinfo info;
      SDL_VERSION(&info.version);
      if (!SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
      made = shm_->create(info.info.x11.window, width, height, out, &why);
    }
  }
  presentPath_ = made ? std::string(path) : Host::presentPath() + ": " + why;
  return made;
}

bool SdlHost::showBuffer(WindowId id, const Buffer& buffer, int x, int y) {
  if (!find(id)) return false;
  if (frames_ && wayland_) {
    if (x != 0 || y != 0) return false;
    if (frames_->show(buffer)) return true;
    if (!frames_->lost().empty()) displayLost(frames_->lost());
    return false;
  }
  if (!shm_) return false;
  if (shm_->show(buffer, x, y)) return true;
  if (!shm_->lost().empty()) displayLost(shm_->lost());
  return false;
}

void SdlHost::destroyBuffer(const Buffer& buffer) {
  if (frames_ && wayland_)
    frames_->destroy(buffer);
  else if (shm_)
    shm_->destroy(buffer);
}

}  // namespace host
