// The SDL host's windows and their framebuffers, and presenting them.

#include "host/SdlHost.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdlib>

#include "ShmImages.h"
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
  if (waylandPopup ? !makePopup(w, placement) : !attachFramebuffer(w)) {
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
  } else {
    // SDL gives a full-screen window's mode back when it is hidden, to the mode it found at its
    // start: the mode is given back here first, the way every restore goes (see restoreMode).
    if (fullscreen_ == id) restoreMode();
    SDL_HideWindow(w->sdl);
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

void SdlHost::raiseWindow(WindowId id) {
  x11::ErrorHandlerGuard keep;
  if (Window* w = find(id); w && !w->popup)
    if (!x11::raise(w->sdl)) SDL_RaiseWindow(w->sdl);
}

void SdlHost::focusWindow(WindowId id) {
  x11::ErrorHandlerGuard keep;
  if (Window* w = find(id); w && !w->popup) SDL_SetWindowInputFocus(w->sdl);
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

Framebuffer* SdlHost::framebuffer(WindowId id) {
  Window* w = find(id);
  if (w && w->popup) return popups_->framebuffer(w->popup);
  return w ? &w->fb : nullptr;
}

bool SdlHost::present(WindowId id, const int* rects, int count) {
  Window* w = find(id);
  if (w && w->popup) return popups_->present(w->popup);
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

// Full-screen flipping chains at the framebuffer's depth live in MIT-SHM images that the server
// shows as they lie; without them (no X11, no MIT-SHM, a refused segment) the layer copies frames
// into the window framebuffer, and the reason is in the present path.
bool SdlHost::createBuffer(WindowId id, int width, int height, Buffer* out) {
  Window* w = find(id);
  if (!w || shmRefused_) return false;
  std::string why;
  if (!shm_) {
    if (driverName() != "x11") {
      why = "the " + driverName() + " video driver shows no shared images of ours";
    } else if (const char* off = std::getenv("VORBEL_NO_MIT_SHM"); off && *off) {
      why = "MIT-SHM turned off by VORBEL_NO_MIT_SHM";
    } else {
      auto images = std::make_unique<x11::ShmImages>();
      if (images->open(&why)) shm_ = std::move(images);
    }
    if (!shm_) {
      shmRefused_ = true;
      presentPath_ = Host::presentPath() + ": " + why;
      return false;
    }
  }
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w->sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  if (!shm_->create(info.info.x11.window, width, height, out, &why)) {
    presentPath_ = Host::presentPath() + ": " + why;
    return false;
  }
  presentPath_ = "MIT-SHM images shown with XShmPutImage";
  return true;
}

bool SdlHost::showBuffer(WindowId id, const Buffer& buffer, int x, int y) {
  return find(id) && shm_ && shm_->show(buffer, x, y);
}

void SdlHost::destroyBuffer(const Buffer& buffer) {
  if (shm_) shm_->destroy(buffer);
}

}  // namespace host
