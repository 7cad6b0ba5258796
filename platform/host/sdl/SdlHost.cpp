#include "host/sdl/SdlHost.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "host/fontconfig.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace host {

namespace {

int virtualKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return 'A' + int(k - SDLK_a);
  if (k >= SDLK_0 && k <= SDLK_9) return '0' + int(k - SDLK_0);
  if (k >= SDLK_F1 && k <= SDLK_F12) return 0x70 + int(k - SDLK_F1);
  switch (k) {
    case SDLK_BACKSPACE: return 0x08;
    case SDLK_TAB: return 0x09;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 0x0D;
    case SDLK_ESCAPE: return 0x1B;
    case SDLK_SPACE: return 0x20;
    case SDLK_PAGEUP: return 0x21;
    case SDLK_PAGEDOWN: return 0x22;
    case SDLK_END: return 0x23;
    case SDLK_HOME: return 0x24;
    case SDLK_LEFT: return 0x25;
    case SDLK_UP: return 0x26;
    case SDLK_RIGHT: return 0x27;
    case SDLK_DOWN: return 0x28;
    case SDLK_DELETE: return 0x2E;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return 0x10;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return 0x11;
    case SDLK_LALT:
    case SDLK_RALT: return 0x12;
    default: return 0;
  }
}

uint32_t modifiers(Uint16 mod) {
  uint32_t m = 0;
  if (mod & KMOD_SHIFT) m |= kShift;
  if (mod & KMOD_CTRL) m |= kControl;
  if (mod & KMOD_ALT) m |= kAlt;
  return m;
}

const char* const kApplicationId = "org.vorbel.Vorbel";

// The guardian: a small process that records the screen's configuration (its size and every CRTC)
// before anything changes it, and puts it back if the program ends without having given a changed
// mode back, which SIGKILL leaves no chance to do. The program tells it 'C' (changed) and 'R'
// (restored) through a pipe; the pipe's end is the program's end.
struct Crtc {
  RRCrtc id;
  int x, y;
  RRMode mode;
  Rotation rotation;
  std::vector<RROutput> outputs;
};

[[noreturn]] void guard(int from) {
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
  }
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  Display* d = XOpenDisplay(nullptr);
  if (!d) _exit(0);
  Window root = DefaultRootWindow(d);
  const int screen = DefaultScreen(d);
  const int width = DisplayWidth(d, screen), height = DisplayHeight(d, screen);
  const int mmWidth = DisplayWidthMM(d, screen), mmHeight = DisplayHeightMM(d, screen);
  std::vector<Crtc> crtcs;
  int eventBase = 0, errorBase = 0;
  const bool randr = XRRQueryExtension(d, &eventBase, &errorBase);
  if (randr)
    if (XRRScreenResources* res = XRRGetScreenResources(d, root)) {
      for (int i = 0; i < res->ncrtc; ++i)
        if (XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, res->crtcs[i])) {
          crtcs.push_back({res->crtcs[i], info->x, info->y, info->mode, info->rotation,
                           std::vector<RROutput>(info->outputs, info->outputs + info->noutput)});
          XRRFreeCrtcInfo(info);
        }
      XRRFreeScreenResources(res);
    }
  bool changed = false;
  char c;
  while (read(from, &c, 1) == 1) changed = c == 'C';
  if (changed && randr) {
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // what cannot be put back is left
    // The screen grows first, so that the CRTCs fit; then it takes its own size again.
    const int nowWidth = DisplayWidth(d, screen), nowHeight = DisplayHeight(d, screen);
    XRRSetScreenSize(d, root, std::max(width, nowWidth), std::max(height, nowHeight), mmWidth, mmHeight);
    XSync(d, False);
    if (XRRScreenResources* res = XRRGetScreenResources(d, root)) {
      for (Crtc& k : crtcs)
        XRRSetCrtcConfig(d, res, k.id, CurrentTime, k.x, k.y, k.mode, k.rotation, k.outputs.data(),
                         int(k.outputs.size()));
      XRRFreeScreenResources(res);
    }
    XRRSetScreenSize(d, root, width, height, mmWidth, mmHeight);
    XSync(d, False);
  }
  XCloseDisplay(d);
  _exit(0);
}

// Starts the guardian before SDL, while the program still has one thread; -1 when there is none.
int startGuardian() {
  if (!std::getenv("DISPLAY")) return -1;
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(fds[1]);
    guard(fds[0]);
  }
  close(fds[0]);
  fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  return fds[1];
}

// A request about a window that has just gone (a drop-down list or a menu closed meanwhile) is no
// reason to end the program, which is what Xlib's default handler does; other errors go on to it.
XErrorHandler g_previousXErrors = nullptr;

int tolerateGoneWindows(Display* d, XErrorEvent* e) {
  if (e->error_code == BadWindow) return 0;
  return g_previousXErrors ? g_previousXErrors(d, e) : 0;
}

// SDL swaps error handlers around some of its own calls and can put back the one it saw first:
// the handler above is put back in its place after each call that may have done so.
bool g_guardXErrors = false;
void guardXErrors() {
  if (!g_guardXErrors) return;
  XErrorHandler current = XSetErrorHandler(tolerateGoneWindows);
  if (current != tolerateGoneWindows) g_previousXErrors = current;
}

void tellGuardian(int fd, char state) {
  if (fd >= 0) {
    const ssize_t written = write(fd, &state, 1);
    (void)written;
  }
}

// The display mode is given back however the program ends: at exit, and on the fatal signals,
// after which the signal takes its usual course.
SdlHost* g_modeOwner = nullptr;
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGTERM, SIGINT};

// With a guardian, the end of the process is enough: it puts the mode back when the pipe closes,
// from a process of its own, where a signal cannot have caught the display connection half-way.
// Without one, the program gives the mode back itself, as best it can.
void restoreAtExit() {
  if (g_modeOwner && !g_modeOwner->guarded()) g_modeOwner->emergencyRestore();
}

void restoreOnSignal(int sig) {
  if (g_modeOwner && !g_modeOwner->guarded()) g_modeOwner->emergencyRestore();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

void guardMode(SdlHost* host) {
  static bool installed = false;
  g_modeOwner = host;
  if (installed) return;
  installed = true;
  std::atexit(restoreAtExit);
  for (int sig : kFatalSignals) std::signal(sig, restoreOnSignal);
}

}  // namespace

bool SdlHost::open(std::string* error) {
  guardian_ = startGuardian();
  // The plain window framebuffer (MIT-SHM under X): no GL context, stable window ids.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window class and application id match the desktop entry, whatever the environment said:
  // this SDL reads them only from the environment, so they are set there.
  setenv("SDL_VIDEO_X11_WMCLASS", kApplicationId, 1);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", kApplicationId, 1);
  SDL_SetHint(SDL_HINT_APP_NAME, "Vorbel");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // SIGINT and SIGTERM end the program as usual
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // Windows need a desktop: an X server or a Wayland compositor. (SDL would otherwise settle for a
  // driver that shows nothing, and the program would wait for input that cannot come.)
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    *error = "DISPLAY and WAYLAND_DISPLAY are not set";
    return false;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return false;
  }
  const std::string driver = driverName();
  if (driver != "x11" && driver != "wayland") {
    *error = "SDL found no desktop, only its \"" + driver + "\" video driver";
    SDL_Quit();
    return false;
  }
  open_ = true;
  g_guardXErrors = driverName() == "x11";
  guardXErrors();
  return true;
}

SdlHost::~SdlHost() {
  if (g_modeOwner == this) g_modeOwner = nullptr;
  if (!open_) return;
  emergencyRestore();
  for (auto& [id, w] : windows_) {
    if (w.shadow) SDL_FreeSurface(w.shadow);
    SDL_DestroyWindow(w.sdl);
  }
  windows_.clear();
  SDL_Quit();
  if (guardian_ >= 0) close(guardian_);
}

Mode SdlHost::desktopMode() {
  if (fullscreen_) return current_;
  SDL_DisplayMode m{};
  if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
  return {m.w, m.h, int(SDL_BYTESPERPIXEL(m.format)) * 8};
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
    for (int bpp : {8, 16, 24, 32}) out->push_back({w, h, bpp});
  return true;
}

SdlHost::Window* SdlHost::find(WindowId id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : &it->second;
}

bool SdlHost::attachFramebuffer(Window& w) {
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
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
  if (placement.popupMenu) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
  SDL_Window* sdl = SDL_CreateWindow(placement.title.c_str(), placement.x, placement.y, std::max(placement.width, 1),
                                     std::max(placement.height, 1), flags);
  if (!sdl) return 0;
  WindowId id = nextId_++;
  Window& w = windows_[id];
  w.sdl = sdl;
  SDL_SetWindowData(sdl, "vorbel", reinterpret_cast<void*>(uintptr_t(id)));
  if (!attachFramebuffer(w)) {
    SDL_DestroyWindow(sdl);
    windows_.erase(id);
    return 0;
  }
  return id;
}

void SdlHost::destroyWindow(WindowId id) {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  Window* w = find(id);
  if (!w) return;
  if (fullscreen_ == id) restoreMode();
  if (w->shadow) SDL_FreeSurface(w->shadow);
  SDL_DestroyWindow(w->sdl);
  windows_.erase(id);
}

bool SdlHost::moveWindow(WindowId id, int x, int y, int width, int height) {
  Window* w = find(id);
  if (!w) return false;
  SDL_SetWindowPosition(w->sdl, x, y);
  int cw = 0, ch = 0;
  SDL_GetWindowSize(w->sdl, &cw, &ch);
  if (cw != width || ch != height) SDL_SetWindowSize(w->sdl, std::max(width, 1), std::max(height, 1));
  return attachFramebuffer(*w);
}

void SdlHost::showWindow(WindowId id, bool visible) {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  Window* w = find(id);
  if (!w) return;
  if (visible) {
    SDL_ShowWindow(w->sdl);
    attachFramebuffer(*w);
  } else {
    SDL_HideWindow(w->sdl);
  }
}

void SdlHost::raiseWindow(WindowId id) {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  if (Window* w = find(id)) SDL_RaiseWindow(w->sdl);
}

void SdlHost::focusWindow(WindowId id) {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  if (Window* w = find(id)) SDL_SetWindowInputFocus(w->sdl);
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
  return w ? &w->fb : nullptr;
}

bool SdlHost::present(WindowId id, const int* rects, int count) {
  Window* w = find(id);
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

bool SdlHost::setMode(WindowId id, const Mode& mode) {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  Window* w = find(id);
  if (!w) return false;
  SDL_DisplayMode want{0, mode.width, mode.height, 0, nullptr};
  SDL_DisplayMode got{};
  if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != mode.width || got.h != mode.height) return false;
  if (SDL_SetWindowDisplayMode(w->sdl, &got) != 0) return false;
  if (SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN) != 0) return false;
  fullscreen_ = id;
  current_ = mode;
  guardMode(this);
  tellGuardian(guardian_, 'C');
  // The screen really took the mode when its size is the one asked and its depth the desktop's.
  SDL_DisplayMode now{};
  SDL_DisplayMode desktop{};
  emulated_ = SDL_GetCurrentDisplayMode(0, &now) != 0 || now.w != mode.width || now.h != mode.height ||
              SDL_GetDesktopDisplayMode(0, &desktop) != 0 ||
              int(SDL_BYTESPERPIXEL(desktop.format)) * 8 != mode.bitsPerPixel;
  attachFramebuffer(*w);
  return true;
}

bool SdlHost::restoreMode() {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  Window* w = find(fullscreen_);
  fullscreen_ = 0;
  if (!w) return true;
  bool ok = SDL_SetWindowFullscreen(w->sdl, 0) == 0;
  if (ok) tellGuardian(guardian_, 'R');
  attachFramebuffer(*w);
  return ok;
}

void SdlHost::emergencyRestore() {
  if (fullscreen_) restoreMode();
}

bool SdlHost::nextEvent(Event* out, int timeoutMs) {
  struct Guard {
    ~Guard() { guardXErrors(); }
  } guard;
  SDL_Event e;
  if (!SDL_WaitEventTimeout(&e, timeoutMs < 0 ? -1 : timeoutMs)) {
    if (timeoutMs < 0) return false;
    return false;
  }
  *out = Event{};
  auto windowOf = [](Uint32 sdlId) -> WindowId {
    SDL_Window* w = SDL_GetWindowFromID(sdlId);
    return w ? WindowId(reinterpret_cast<uintptr_t>(SDL_GetWindowData(w, "vorbel"))) : 0;
  };
  switch (e.type) {
    case SDL_MOUSEMOTION:
      out->kind = Event::Kind::MouseMove;
      out->window = windowOf(e.motion.windowID);
      out->x = e.motion.x;
      out->y = e.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out->kind = e.type == SDL_MOUSEBUTTONDOWN ? Event::Kind::MouseDown : Event::Kind::MouseUp;
      out->window = windowOf(e.button.windowID);
      out->x = e.button.x;
      out->y = e.button.y;
      out->button = e.button.button == SDL_BUTTON_RIGHT    ? Button::Right
                    : e.button.button == SDL_BUTTON_MIDDLE ? Button::Middle
                                                           : Button::Left;
      break;
    case SDL_MOUSEWHEEL:
      out->kind = Event::Kind::Wheel;
      out->window = windowOf(e.wheel.windowID);
      out->y = e.wheel.y;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->kind = e.type == SDL_KEYDOWN ? Event::Kind::KeyDown : Event::Kind::KeyUp;
      out->window = windowOf(e.key.windowID);
      out->key = virtualKey(e.key.keysym.sym);
      out->modifiers = modifiers(e.key.keysym.mod);
      if (!out->key) return false;
      break;
    case SDL_TEXTINPUT:
      out->kind = Event::Kind::Text;
      out->window = windowOf(e.text.windowID);
      out->text = e.text.text;
      break;
    case SDL_WINDOWEVENT:
      out->window = windowOf(e.window.windowID);
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        out->kind = Event::Kind::Close;
      } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        out->kind = Event::Kind::Exposed;
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        if (Window* w = find(out->window)) attachFramebuffer(*w);
        out->kind = Event::Kind::Exposed;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        out->kind = Event::Kind::FocusLost;
      } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
        out->kind = Event::Kind::Moved;
      } else {
        return false;
      }
      break;
    case SDL_QUIT: out->kind = Event::Kind::Quit; break;
    default: return false;
  }
  return true;
}

void SdlHost::startTextInput() { SDL_StartTextInput(); }

uint32_t SdlHost::milliseconds() { return uint32_t(SDL_GetTicks64()); }

bool SdlHost::debuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  return false;
}

void SdlHost::trace(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
}

std::string SdlHost::fontFile(const std::string& family) { return findFontFile(family); }

std::string SdlHost::libraryVersions() {
  SDL_version sdl;
  SDL_GetVersion(&sdl);
  const SDL_version* ttf = TTF_Linked_Version();
  int ftMajor = 0, ftMinor = 0, ftPatch = 0;
  TTF_GetFreeTypeVersion(&ftMajor, &ftMinor, &ftPatch);
  const int fc = FcGetVersion();
  char text[256];
  std::snprintf(text, sizeof text, "SDL %d.%d.%d\nSDL_ttf %d.%d.%d\nFreeType %d.%d.%d\nfontconfig %d.%d.%d\n",
                sdl.major, sdl.minor, sdl.patch, ttf->major, ttf->minor, ttf->patch, ftMajor, ftMinor, ftPatch,
                fc / 10000, (fc / 100) % 100, fc % 100);
  return text;
}

// Xft.dpi of the X resources, as desktops set it for their fonts; 96 without one.
int SdlHost::fontDpi() {
  int dpi = 96;
  if (driverName() != "x11") return dpi;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return dpi;
  if (const char* resources = XResourceManagerString(d)) {
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (at) {
      const int value = std::atoi(at + 8);
      if (value >= 48 && value <= 480) dpi = value;
    }
  }
  XCloseDisplay(d);
  return dpi;
}

std::string SdlHost::driverName() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

}  // namespace host
