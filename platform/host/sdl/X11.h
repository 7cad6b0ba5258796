#pragma once
// What the SDL host needs of X11 beyond SDL: an error handler that survives SDL's own, and the
// desktop's font resolution.

#include <cstdint>
#include <string>

struct SDL_Window;

namespace host::x11 {

// From now on, errors about windows that have just gone are tolerated (see X11.cpp): first before
// SDL starts, then again once it has.
void tolerateGoneWindows();

// Puts the tolerant error handler back in its place when it goes out of scope: SDL swaps handlers
// around some of its calls and can put back the one it saw first. One on every path into SDL
// that may do so.
class ErrorHandlerGuard {
 public:
  ErrorHandlerGuard() = default;
  ~ErrorHandlerGuard();
  ErrorHandlerGuard(const ErrorHandlerGuard&) = delete;
  ErrorHandlerGuard& operator=(const ErrorHandlerGuard&) = delete;
};

// Where an SDL window's top left corner is on the screen, as the X server has it.
bool rootPosition(SDL_Window* window, int* x, int* y);

// Xft.dpi of the X resources, as desktops set it for their fonts; `fallback` without one.
int xftDpi(int fallback);

// The screen's default visual, as "8-bit PseudoColor"; "unknown" when it cannot be read.
std::string visualName();

// The screen's default visual: its depth, the bits of its pixels in an image, and its channels
// (0 for a visual of colormap cells). False when it cannot be read.
struct DefaultVisual {
  unsigned long id = 0;
  int depth = 0, bitsPerPixel = 0;
  bool trueColor = false;
  uint32_t red = 0, green = 0, blue = 0;
};
bool defaultVisual(DefaultVisual* out);

}  // namespace host::x11
