#pragma once
// How one window's framebuffer reaches the screen when the host shows it from buffers of its own
// (MIT-SHM images under X11, shared-memory buffers under Wayland) instead of SDL's window surface.

#include <string>

#include "host/Host.h"

namespace host {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Buffers of this size from now on (the window's, in pixels), keeping what was drawn.
  virtual bool fit(int width, int height) = 0;
  // The buffer to draw in next (see Host::framebufferToReplace); null when the display failed.
  virtual Framebuffer* framebuffer(const int* replaced) = 0;
  virtual bool present(const int* rects, int count) = 0;
  // The window was shown or hidden.
  virtual void shown(bool visible) { (void)visible; }
  // Set when the display went away or stopped answering: why, in a few words. The host ends.
  const std::string& lost() const { return lost_; }

 protected:
  std::string lost_;
};

}  // namespace host
