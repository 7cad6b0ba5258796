#pragma once
// Windows' pixels under SDL's Wayland driver without GL: buffers of our own in shared memory
// (wl_shm, memfd pools), attached to the window's own surface. A window draws in one of three
// while the compositor holds another; a buffer is drawn into again only once the compositor has
// released it, and frames are committed no faster than the compositor's frame callbacks ask for
// them. Full-screen flipping chains are buffers of the same kind, attached as they are.

#include <cstdint>
#include <memory>
#include <string>

#include "Presenter.h"
#include "host/Host.h"

struct SDL_Window;

namespace host {

class WaylandFrames {
 public:
  // Binds wl_shm on a queue of our own on the connection of SDL's window `any`; null, with the
  // reason, when it cannot.
  static std::unique_ptr<WaylandFrames> open(SDL_Window* any, std::string* why);
  ~WaylandFrames();
  WaylandFrames(const WaylandFrames&) = delete;
  WaylandFrames& operator=(const WaylandFrames&) = delete;

  // The framebuffer of SDL's window `window`, `width` x `height` pixels (its drawable size).
  std::unique_ptr<Presenter> presenter(SDL_Window* window, int width, int height, std::string* why);

  // A buffer that can be attached to the surface of SDL's window `window` as it is: only of the
  // size of the window's framebuffer.
  bool create(SDL_Window* window, int width, int height, Buffer* out, std::string* why);
  // Attaches the buffer; the one attached before is written again after this, so this waits until
  // the compositor has released it.
  bool show(const Buffer& buffer);
  void destroy(const Buffer& buffer);

  // Asks the compositor to give SDL's window `window` the keyboard, where it offers xdg-activation,
  // with the latest key or button the user pressed in a window of ours as the reason; false where
  // it offers none.
  bool activate(SDL_Window* window);

  // Reads what the compositor sent without waiting, and commits the frames that waited for a frame
  // callback. False once the compositor has gone or stopped answering (`lost` says which).
  bool poll();
  double waitedMs() const;
  const std::string& lost() const;

  struct Connection;
  class Frames;

 private:
  explicit WaylandFrames(std::unique_ptr<Connection> c);
  std::unique_ptr<Connection> c_;
};

}  // namespace host
