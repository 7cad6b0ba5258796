#pragma once
// The one seam between the platform layer and the machine. Everything above it (windows, drawing,
// DirectDraw) is shared by both hosts; what lies below is only what a machine has to offer.

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct Mode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  // The channels of its pixels where the display says them (5-5-5 at 16 bits, 10-10-10 at 32);
  // 0: the usual ones of its depth.
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  bool operator==(const Mode&) const = default;
};

struct Driver {
  std::string description;
  std::string name;
};

// A host window's pixels, rows `pitch` bytes apart: 32 bits per pixel, 0x00RRGGBB; or, where the
// host shows a desktop's own pixels as they are, those: 16-bit 5-6-5, 32-bit 10-10-10.
struct Framebuffer {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;  // 0: the usual ones of its depth
};

using WindowId = uint32_t;

// A buffer of the host's own that it can show in a window without copying it: 0x00RRGGBB like a
// framebuffer. Full-screen flipping chains at the framebuffer's depth are made of two of them.
struct Buffer {
  Framebuffer pixels;
  uint64_t handle = 0;  // the host's name for it; 0: none
};

struct WindowPlacement {
  int x = 0, y = 0, width = 0, height = 0;
  std::string title;
  bool popupMenu = false;  // drop-down lists and menus: no task bar entry, no focus of their own
  WindowId owner = 0;      // the top-level window that owns it (where a popup has to be attached)
};

// A 3D accelerator of the display adapter, and the colour model it renders in.
struct Accelerator3D {
  enum class Colour { Mono, Rgb };
  std::string description;
  std::string name;
  Colour colour = Colour::Rgb;
};

// Key codes are the program's virtual keys; modifiers below.
enum Modifier : uint32_t { kShift = 1, kControl = 2, kAlt = 4 };
enum class Button { Left, Right, Middle };

struct Event {
  enum class Kind {
    None,
    MouseMove,
    MouseDown,
    MouseUp,
    Wheel,
    KeyDown,
    KeyUp,
    Text,
    Close,
    Exposed,
    FocusGained,  // the desktop's keyboard focus came to this window
    FocusLost,    // and left it (for another window, ours or not)
    Moved,
    Quit
  };
  Kind kind = Kind::None;
  WindowId window = 0;
  int x = 0, y = 0;  // window-relative pixels for mouse events; wheel steps in y; Moved: the new place
  // Mouse events: the pointer on the screen when the event happened, where the host knows it
  // (window-relative pixels are relative to where the window was then, which a move may have changed).
  bool onScreen = false;
  int screenX = 0, screenY = 0;
  Button button = Button::Left;
  int key = 0;  // virtual key
  uint32_t modifiers = 0;
  std::string text;  // UTF-8, for Text
};

class Host {
 public:
  virtual ~Host() = default;

  // Displays and modes.
  virtual Mode desktopMode() = 0;                          // the screen as it is now
  virtual bool listDrivers(std::vector<Driver>* out) = 0;  // display drivers, primary first
  virtual bool listModes(std::vector<Mode>* out) = 0;      // full-screen modes, same order every time

  // Set and restore a mode; a window is made to cover the screen in it.
  virtual bool setMode(WindowId window, const Mode& mode) = 0;
  virtual bool restoreMode() = 0;

  // Top-level windows: borderless, at exact screen positions; the layer draws every frame itself.
  virtual WindowId createWindow(const WindowPlacement& placement) = 0;  // 0 when refused
  virtual void destroyWindow(WindowId window) = 0;
  virtual bool moveWindow(WindowId window, int x, int y, int width, int height) = 0;
  virtual void showWindow(WindowId window, bool visible) = 0;
  virtual void raiseWindow(WindowId window) = 0;
  virtual void focusWindow(WindowId window) = 0;  // keyboard input goes to this window
  // The part of a window (its caption) that moves it when dragged, for desktops that move windows
  // themselves (Wayland: a client cannot place its windows); elsewhere the layer moves them.
  virtual void setMoveArea(WindowId window, int x, int y, int width, int height) {
    (void)window, (void)x, (void)y, (void)width, (void)height;
  }
  virtual void setTitle(WindowId window, const std::string& title) = 0;
  virtual void setIcon(WindowId window, const uint32_t* argb, int width, int height) = 0;

  // Present pixels: the window's framebuffer, shown whole or by rectangles (x, y, w, h each).
  // A host may show a window's frames from more than one buffer, so that the display reads one
  // while the next is drawn: the framebuffer's pixels can lie elsewhere after a present, and it is
  // asked for again before each drawing. That is also where a host waits, when it must, until the
  // display has finished reading the buffer it hands out.
  virtual Framebuffer* framebuffer(WindowId window) = 0;
  // The same, for a caller that replaces the rectangle `replaced` (x, y, w, h) whole before it
  // presents it: what the window showed there need not be carried into the buffer handed out.
  virtual Framebuffer* framebufferToReplace(WindowId window, const int* replaced) {
    (void)replaced;
    return framebuffer(window);
  }
  virtual bool present(WindowId window, const int* rects, int count) = 0;
  // Milliseconds spent so far waiting for the display to finish reading a buffer before it was
  // drawn into again (a window's framebuffer, or one of the buffers below).
  virtual double waitedMs() { return 0; }

  // Buffers the host shows without a copy: made for a window (false when the host has none to
  // offer, and the layer copies into the framebuffer instead), shown at x, y of the window until
  // something else is presented there, and given back. A buffer is written again only after another
  // was shown in its place.
  virtual bool createBuffer(WindowId window, int width, int height, Buffer* out) {
    (void)window, (void)width, (void)height, (void)out;
    return false;
  }
  virtual bool showBuffer(WindowId window, const Buffer& buffer, int x, int y) {
    (void)window, (void)buffer, (void)x, (void)y;
    return false;
  }
  virtual void destroyBuffer(const Buffer& buffer) { (void)buffer; }
  // How the last buffers asked for reach the screen (a line for reports).
  virtual std::string presentPath() { return "copied into the window framebuffer"; }
  // How windows' framebuffers reach the screen (a line for reports).
  virtual std::string windowPath() { return "the host's window framebuffer"; }

  // Input: the next event, waiting at most `timeoutMs` (-1: until one comes).
  virtual bool nextEvent(Event* out, int timeoutMs) = 0;
  virtual void startTextInput() = 0;

  // Time: milliseconds as a 32-bit count that wraps.
  virtual uint32_t milliseconds() = 0;

  // Diagnostics.
  virtual bool debuggerAttached() = 0;
  virtual void trace(const std::string& line) = 0;

  // What stands behind the host (the SDL video driver, say), and whether the last mode set was only
  // emulated (a depth other than the desktop's, or a size the screen did not really take).
  virtual std::string driverName() = 0;
  virtual bool modeEmulated() = 0;
  virtual std::string whyEmulated() { return {}; }  // in a few words, when the last mode set was

  // 3D hardware: the accelerators of the display adapter (none: rendering is left to software),
  // whether the adapter has memory of its own, and the depths of depth buffers it offers, in bits.
  virtual bool listAccelerators(std::vector<Accelerator3D>* out) {
    out->clear();
    return true;
  }
  virtual bool videoMemory() { return false; }
  virtual std::vector<int> depthBufferBits() { return {}; }

  // The resolution fonts are drawn for, in dots per inch (the desktop's font setting).
  virtual int fontDpi() { return 96; }

  // Font look-up: the file of a font family ("sans-serif"), empty when none is found.
  virtual std::string fontFile(const std::string& family) = 0;

  // Fault injection: non-zero when this call of the named platform operation is to be refused, as
  // the result it is to return. Only the in-memory host refuses anything. `call` is a literal: the
  // in-memory host knows a name again by its address.
  virtual int64_t refusal(const char* call) {
    (void)call;
    return 0;
  }
};

// The host the layer talks to; installed by main() (SDL) or by a test fixture (memory).
Host& current();
void install(Host* host);
bool installed();

}  // namespace host
