#pragma once
// Shared-memory images of X11's MIT-SHM extension, on a connection of our own: buffers the server
// shows in a window with XShmPutImage, reading them where they lie. A window's framebuffer is two
// of them, put without waiting: the server reads one while the next frame is drawn in the other,
// and the client waits only before it draws into an image the server has not finished reading.
// Full-screen flipping chains are two more, shown as they are, so that a flip copies nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "Presenter.h"
#include "host/Host.h"

namespace host::x11 {

class ShmImages {
 public:
  ShmImages();
  ~ShmImages();
  ShmImages(const ShmImages&) = delete;
  ShmImages& operator=(const ShmImages&) = delete;

  // Connects and asks for the extension; false, with the reason, when this display has none (a
  // remote display, a server without it).
  bool open(std::string* why);

  // The framebuffer of the X window `xid`, `width` x `height` pixels; null, with the reason, when
  // the window's visual has pixels of another kind or the server refused the segments.
  std::unique_ptr<Presenter> presenter(unsigned long xid, int width, int height, std::string* why);
  // Whether windows of the desktop's visual can be shown so; false, with the reason, when not.
  bool showsDesktop(std::string* why);

  // An image of 0x00RRGGBB pixels that can be shown in the X window `xid`; false, with the reason,
  // when the window's visual has other pixels or the server refused the segment.
  bool create(unsigned long xid, int width, int height, Buffer* out, std::string* why);
  // Shows the image at x, y of its window. The image shown before it is written again after this,
  // so this waits until the server has read that one.
  bool show(const Buffer& buffer, int x, int y);
  void destroy(const Buffer& buffer);

  // Handles what the server sent for windows of our own (their exposures).
  void poll();
  // Milliseconds spent waiting for the server to finish reading an image.
  double waitedMs() const;
  // Why the last call failed for good (the server stopped answering), empty otherwise.
  const std::string& lost() const;

  struct Image;
  struct Connection;  // Xlib's types stay in the source file
  class Frames;
  class Converted;

 private:
  std::unique_ptr<Connection> x_;
};

}  // namespace host::x11
