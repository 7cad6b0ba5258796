// The SDL host's displays and modes: listing them, setting one on a window, and giving it back
// however the program ends.

#include "host/SdlHost.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Guardian.h"
#include "ModeRecord.h"
#include "X11.h"

namespace host {

namespace {

// The display mode is given back however the program ends: at exit, and on the fatal signals,
// after which the signal takes its usual course.
SdlHost* g_modeOwner = nullptr;
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGTERM, SIGINT};

void restoreAtExit() { giveModeBack(); }

void restoreOnSignal(int sig) {
  giveModeBack();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void guardMode(SdlHost* host) {
  static bool installed = false;
  g_modeOwner = host;
  if (installed) return;
  installed = true;
  std::atexit(restoreAtExit);
  // A signal the program was started with ignored (SIGINT of a job started in the background)
  // stays ignored.
  for (int sig : kFatalSignals)
    if (std::signal(sig, restoreOnSignal) == SIG_IGN) std::signal(sig, SIG_IGN);
}

}  // namespace

// With a guardian alive, the end of the process is enough: it puts the mode back when its socket
// closes, from a process of its own, where a signal cannot have caught a display connection
// half-way. Without one (never started, or died: its socket has hung up), the program gives the
// mode back itself, as best it can.
void giveModeBack() {
  if (g_modeOwner && !g_modeOwner->guarded()) g_modeOwner->emergencyRestore();
}

void SdlHost::stopGuardingMode() {
  if (g_modeOwner == this) g_modeOwner = nullptr;
}

Mode SdlHost::desktopMode() {
  if (fullscreen_) return current_;
  SDL_DisplayMode m{};
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
  const int bits = pixelBits(m.format);
  // SDL keeps the size it found at its start, which another program (another Vorbel's full-screen
  // test, say) may have changed since: under X the screen is asked.
  SDL_Rect bounds{};
  x11::Size size;
  if (screen_ && driverName() == "x11" && SDL_GetDisplayBounds(0, &bounds) == 0 &&
      screen_->size(bounds.x, bounds.y, &size))
    return withChannels({size.width, size.height, bits});
  return withChannels({m.w, m.h, bits});
}

bool SdlHost::listDrivers(std::vector<Driver>* out) {
  out->clear();
  const char* name = SDL_GetDisplayName(0);
  out->push_back({"Primary Display Driver", name ? name : "display"});
  return true;
}

bool SdlHost::listModes(std::vector<Mode>* out) {
  out->clear();
  int n = SDL_GetNumDisplayModes(0);
  if (n < 0) return false;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode m{};
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    if (std::find(sizes.begin(), sizes.end(), std::pair{m.w, m.h}) == sizes.end()) sizes.emplace_back(m.w, m.h);
  }
  for (auto [w, h] : sizes)
    for (int bpp : {8, 16, 24, 32}) out->push_back(withChannels({w, h, bpp}));
  return true;
}

bool SdlHost::setMode(WindowId id, const Mode& mode) {
  x11::ErrorHandlerGuard keep;
  Window* w = find(id);
  if (!w) return false;
  SDL_DisplayMode want{0, mode.width, mode.height, 0, nullptr};
  SDL_DisplayMode got{};
  if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != mode.width || got.h != mode.height) return false;
  // The restore is armed, and the guardian holds the record, before the mode is asked for: a mode
  // change takes tens of milliseconds, and an end in the middle of it must find the mode guarded.
  // (Giving back a mode that has not changed yet changes nothing.)
  fullscreen_ = id;
  current_ = mode;
  guardMode(this);
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  const unsigned long xWindow =
      SDL_GetWindowWMInfo(w->sdl, &wm) && wm.subsystem == SDL_SYSWM_X11 ? wm.info.x11.window : 0;
  SDL_Rect bounds{};
  SDL_GetDisplayBounds(0, &bounds);
  guardian_->arm({mode.width, mode.height}, xWindow, bounds.x, bounds.y);
  if (SDL_SetWindowDisplayMode(w->sdl, &got) != 0 || SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0) {
    restoreMode();
    return false;
  }
  holdScreen(*w, mode);
  // The screen really took the mode when its size is the one asked and its depth the desktop's.
  SDL_DisplayMode now{};
  SDL_DisplayMode desktop{};
  emulated_ = SDL_GetCurrentDisplayMode(0, &now) != 0 || now.w != mode.width || now.h != mode.height ||
              SDL_GetDesktopDisplayMode(0, &desktop) != 0 || pixelBits(desktop.format) != mode.bitsPerPixel;
  noteEmulation(mode);
  attachFramebuffer(*w);
  return true;
}

// Why the mode set is not the screen's own. A Wayland client cannot change the mode at all: SDL
// shows a full-screen surface of the mode's size that the compositor scales to the screen, and
// reports the mode as current, so there only the desktop's own size is a real full screen.
void SdlHost::noteEmulation(const Mode& mode) {
  SDL_DisplayMode desktop{};
  SDL_GetDesktopDisplayMode(0, &desktop);
  const int depth = pixelBits(desktop.format);
  // Xwayland names its outputs so; its mode changes are make-believe for X clients.
  const char* name = SDL_GetDisplayName(0);
  const bool xwayland = !wayland_ && name && std::strncmp(name, "XWAYLAND", 8) == 0;
  char why[160];
  if (wayland_ && (mode.width != desktop.w || mode.height != desktop.h)) {
    emulated_ = true;
    std::snprintf(why, sizeof why, "Wayland offers no mode change, the compositor scales %dx%d to the %dx%d screen",
                  mode.width, mode.height, desktop.w, desktop.h);
  } else if (xwayland && (mode.width != desktop.w || mode.height != desktop.h)) {
    emulated_ = true;
    std::snprintf(why, sizeof why, "Xwayland only emulates %dx%d on the %dx%d screen", mode.width, mode.height,
                  desktop.w, desktop.h);
  } else if (mode.bitsPerPixel != depth) {
    std::snprintf(why, sizeof why, "the screen keeps its %d bits per pixel, %d-bit pixels are converted when shown",
                  depth, mode.bitsPerPixel);
  } else {
    std::snprintf(why, sizeof why, "the screen did not take %dx%d", mode.width, mode.height);
  }
  whyEmulated_ = why;
}

bool SdlHost::restoreMode() {
  x11::ErrorHandlerGuard keep;
  Window* w = find(fullscreen_);
  fullscreen_ = 0;
  if (!w) return true;
  // The guardian decides what the screen shows next before SDL puts back the mode SDL found at its
  // start; once SDL's requests have reached the server, the guardian puts the screen as decided.
  guardian_->letGo();
  const bool ok = SDL_SetWindowFullscreen(w->sdl, 0) == 0;
  releaseScreen();
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(w->sdl, &wm) && wm.subsystem == SDL_SYSWM_X11) XSync(wm.info.x11.display, False);
  guardian_->restored();
  attachFramebuffer(*w);
  return ok;
}

void SdlHost::emergencyRestore() {
  if (fullscreen_) restoreMode();
}

}  // namespace host
