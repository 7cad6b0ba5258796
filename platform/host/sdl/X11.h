#pragma once
// What the SDL host needs of X11 beyond SDL: an error handler that survives SDL's own, and the
// desktop's font resolution.

#include <cstdint>
#include <memory>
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

// Xft.dpi of the X resources, as desktops set it for their fonts and X clients read it; `fallback`
// without one (or with one out of reason).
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
// A full-screen window taken out of the window manager's hands, where the manager would not make
// it cover the screen (twm and others of its age honour no full-screen request, and frame it with
// their title bar) or where there is none: the window lies at 0,0 at the mode's size inside a
// window of ours that no manager touches (override-redirect), with the keyboard grabbed to it.
// Ending the hold gives the window back to the root where it was, a new window for the manager,
// and lets the keyboard go.
class ScreenHold {
 public:
  // Null where the window manager makes windows full screen itself, or the window is not an X one.
  static std::unique_ptr<ScreenHold> take(SDL_Window* window, int width, int height);
  ~ScreenHold();
  unsigned long window() const;  // the X window held
  ScreenHold(const ScreenHold&) = delete;
  ScreenHold& operator=(const ScreenHold&) = delete;

 private:
  ScreenHold() = default;
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace host::x11
