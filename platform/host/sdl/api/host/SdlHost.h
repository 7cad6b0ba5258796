#pragma once
// The real host: SDL2 video, displays and modes, top-level windows, presenting, input and time.

#include <map>
#include <memory>
#include <string>

#include "host/Host.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace host {

class Guardian;
class Presenter;
class WaylandFrames;
class WaylandPopups;
struct WaylandPopup;
namespace x11 {
class Screen;
class ScreenHold;
class ShmImages;
}  // namespace x11

class SdlHost : public Host {
 public:
  // Starts SDL's video; false (with `error` set) when there is no display to show windows on.
  bool open(std::string* error);
  SdlHost();
  ~SdlHost() override;

  Mode desktopMode() override;
  bool listDrivers(std::vector<Driver>* out) override;
  bool listModes(std::vector<Mode>* out) override;
  bool setMode(WindowId window, const Mode& mode) override;
  bool restoreMode() override;
  WindowId createWindow(const WindowPlacement& placement) override;
  void destroyWindow(WindowId window) override;
  bool moveWindow(WindowId window, int x, int y, int width, int height) override;
  void showWindow(WindowId window, bool visible) override;
  void raiseWindow(WindowId window) override;
  void focusWindow(WindowId window) override;
  void setMoveArea(WindowId window, int x, int y, int width, int height) override;
  void setTitle(WindowId window, const std::string& title) override;
  void setIcon(WindowId window, const uint32_t* argb, int width, int height) override;
  // A window's framebuffer: under X11 two MIT-SHM images, under Wayland three shared-memory
  // buffers, of our own; SDL's window surface where those cannot be had.
  Framebuffer* framebuffer(WindowId window) override;
  Framebuffer* framebufferToReplace(WindowId window, const int* replaced) override;
  bool present(WindowId window, const int* rects, int count) override;
  double waitedMs() override;
  // MIT-SHM images under X11, shared-memory buffers under Wayland.
  bool createBuffer(WindowId window, int width, int height, Buffer* out) override;
  bool showBuffer(WindowId window, const Buffer& buffer, int x, int y) override;
  void destroyBuffer(const Buffer& buffer) override;
  std::string presentPath() override { return presentPath_; }
  std::string windowPath() override { return windowPath_; }
  bool nextEvent(Event* out, int timeoutMs) override;
  void startTextInput() override;
  uint32_t milliseconds() override;
  bool debuggerAttached() override;
  void trace(const std::string& line) override;
  std::string fontFile(const std::string& family) override;
  std::string driverName() override;
  int fontDpi() override;
  bool modeEmulated() override { return emulated_; }
  std::string whyEmulated() override { return emulated_ ? whyEmulated_ : std::string(); }

  // The versions of SDL, SDL_ttf, FreeType and fontconfig, a line each.
  static std::string libraryVersions();

  // Gives a changed display mode back, at exit or on a fatal signal when no guardian process can.
  void emergencyRestore();
  bool guarded() const;

  // Whether any window has been shown, and why the last window that could not be made was not.
  bool shownWindow() const { return shownWindow_; }
  const std::string& windowFailure() const { return windowFailure_; }

 private:
  struct Window {
    SDL_Window* sdl = nullptr;
    SDL_Surface* surface = nullptr;  // the window's own framebuffer, when it is 0x00RRGGBB
    SDL_Surface* shadow = nullptr;   // ours, converted when presented, when it is not
    Framebuffer fb;
    int x = 0, y = 0;  // where the layer placed it
    WindowId owner = 0;
    int moveArea[4] = {0, 0, 0, 0};  // x, y, width, height: dragging there moves it
    bool movedByLayer = false;       // since when where the desktop puts it is no news
    WaylandPopup* popup = nullptr;   // a drop-down list or menu under Wayland
    Presenter* presenter = nullptr;  // its framebuffer in buffers of our own, when it is
  };
  // Whether a window can show pixels here at all, found with one hidden window; false with the reason.
  bool probeWindow(std::string* error);
  bool makePopup(Window& w, const WindowPlacement& placement);
  void noteEmulation(const Mode& mode);
  bool placedByDesktop(Event* out, int x, int y);
  Window* find(WindowId id);
  void stopGuardingMode();  // at the end: the mode is no longer this host's to give back
  bool attachFramebuffer(Window& w);
  // The bits of a pixel of SDL's format; for one SDL does not know (a 30-bit or an 8-bit TrueColor
  // X visual), those of the X visual's pixels.
  int pixelBits(uint32_t sdlFormat) const;
  // A mode with the channels of the desktop's pixels where they are not the usual ones of its depth
  // (a 30-bit desktop's 32-bit modes are 10-10-10: its windows' framebuffers hold those).
  Mode withChannels(Mode mode) const;
  void makePresenter(Window& w);
  bool openShm(std::string* why);
  bool openFrames(SDL_Window* any, std::string* why);
  void useSdlFramebuffer(const std::string& why);
  // The display went away or stopped answering: says so in one line and ends the program.
  [[noreturn]] void displayLost(const std::string& why);
  void pollDisplay();  // Wayland: reads our buffers' news; ends the program when the compositor is gone
  bool waitEvent(SDL_Event* e, int timeoutMs);  // SDL's next event, the display watched meanwhile
  // Full screen under any window manager: after SDL made a window full screen, and after it gave
  // the mode back (see SdlWindow.cpp).
  void holdScreen(Window& w, const Mode& mode);
  void releaseScreen();
  bool translate(const SDL_Event& e, Event* out);  // false: nothing the layer needs to hear
  WindowId windowOfX(unsigned long xwindow);       // ours, by its X window; 0 when none
  bool pointerKnown_ = false;                      // X: the pointer of the last mouse event, on the screen
  int pointerX_ = 0, pointerY_ = 0;
  std::map<WindowId, Window> windows_;
  WindowId nextId_ = 1;
  WindowId fullscreen_ = 0;
  Mode current_;                   // the mode set, while one is
  Guardian* guardian_ = nullptr;   // gives the mode back if we cannot, and keeps the display's record
  x11::Screen* screen_ = nullptr;  // our own connection to the X server: the screen as it is now
  bool emulated_ = false;
  std::string whyEmulated_;
  bool shownWindow_ = false;
  std::string windowFailure_;
  bool open_ = false;
  bool wayland_ = false;                   // SDL's native Wayland driver
  std::unique_ptr<WaylandPopups> popups_;  // made with the first popup
  bool x11_ = false;                       // SDL's X11 driver, whose server events the host reads as well
  Event pending_;                          // a second event made from one of SDL's, to be reported next
  bool hasPending_ = false;
  std::unique_ptr<x11::ShmImages> shm_;
  bool shmRefused_ = false;  // the display has none: asked once
  std::string shmWhy_;
  std::unique_ptr<WaylandFrames> frames_;
  bool framesRefused_ = false;
  std::string framesWhy_;
  int visualBits_ = 0;    // X11: the bits of a pixel of the desktop's visual
  bool tenBits_ = false;  // X11: a 30-bit desktop's visual of 10-10-10 pixels
  std::string presentPath_ = Host::presentPath();
  std::string windowPath_ = "SDL's window framebuffer";
  std::unique_ptr<x11::ScreenHold> hold_;  // the full-screen window, out of the window manager's hands
};

}  // namespace host
