#pragma once
// Drop-down lists and menus under SDL's Wayland driver. A Wayland client cannot place a window on
// the screen, and SDL 2.26's own popup windows open at the pointer with a positioner the compositor
// refuses, so ours are sub-surfaces of their owner's surface, at the owner-relative place the layer
// asks for. Their pixels live in shared-memory buffers of our own; their SDL window (never shown,
// so SDL gives its surface no role) still receives the pointer's events, as SDL made the surface.

#include <cstdint>
#include <memory>

#include "host/Host.h"

struct SDL_Window;

namespace host {

struct WaylandPopup;

class WaylandPopups {
 public:
  // Binds what sub-surfaces need on the connection of SDL's window `any`; null when it cannot.
  static std::unique_ptr<WaylandPopups> open(SDL_Window* any);
  ~WaylandPopups();

  using Popup = WaylandPopup;
  // A popup of `owner` with its top left corner at `x`, `y` of the owner's surface; null if refused.
  Popup* create(SDL_Window* window, SDL_Window* owner, int x, int y, int width, int height);
  void destroy(Popup* popup);
  bool place(Popup* popup, int x, int y, int width, int height);
  void show(Popup* popup, bool visible);
  Framebuffer* framebuffer(Popup* popup);
  bool present(Popup* popup);

  struct Globals;

 private:
  explicit WaylandPopups(std::unique_ptr<Globals> globals);
  std::unique_ptr<Globals> g_;
};

}  // namespace host
