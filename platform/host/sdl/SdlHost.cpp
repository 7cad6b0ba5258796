// The SDL host proper: starting and ending SDL's video, and what the host tells of the machine.

#include "host/SdlHost.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>

#include "Guardian.h"
#include "ModeRecord.h"
#include "Presenter.h"
#include "ShmImages.h"
#include "WaylandFrames.h"
#include "WaylandPopups.h"
#include "X11.h"
#include "X11Input.h"
#include "host/fontconfig.h"

namespace host {

namespace {

const char* const kApplicationId = "org.vorbel.Vorbel";

// The least memory a process of ours runs in: under a lower limit on its address space or data,
// fontconfig fails half-way through reading its cache and writes an emptied one in its place
// (seen at 30 MB), which every later run then finds (a test at 1024 x 768 needs about 50 MB).
const rlim_t kLeastMemory = rlim_t(128) << 20;

const char* g_program = "vorbel";  // for the one line about running out of memory
std::terminate_handler g_terminate = nullptr;

// Out of memory anywhere is one line and the end, the mode given back; any other exception that
// nothing caught goes to the handler there was.
[[noreturn]] void onTerminate() {
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      const char tail[] = ": out of memory\n";
      if (write(2, g_program, std::strlen(g_program)) >= 0 && write(2, tail, sizeof tail - 1) >= 0) {}
      giveModeBack();
      _exit(1);
    } catch (...) {}
  }
  if (g_terminate) g_terminate();
  std::abort();
}

// The first steps of every process of ours, before anything else of it runs, the program's own
// static objects included (glibc hands constructors the arguments of main).
[[gnu::constructor(101)]] void atProcessStart(int argc, char** argv, char**) {
  // Descriptors 0 to 2 belong to someone: started with them closed (as a launcher or a daemon may
  // start us), the first files and connections opened would take their places, and what is
  // written to standard error would go into them (an X connection, the guardian's socket).
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  Guardian::serveIfGuardian(argc, argv);
  if (argc > 0 && argv[0] && *argv[0]) {
    const char* slash = std::strrchr(argv[0], '/');
    g_program = slash ? slash + 1 : argv[0];
  }
  rlim_t lowest = RLIM_INFINITY;
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < lowest)
      lowest = limit.rlim_cur;
  }
  if (lowest < kLeastMemory) {
    std::fprintf(stderr, "%s: a memory limit of %llu MB is too low to run in (it needs %llu MB)\n", g_program,
                 (unsigned long long)(lowest >> 20), (unsigned long long)(kLeastMemory >> 20));
    _exit(1);
  }
  g_terminate = std::set_terminate(onTerminate);
}

}  // namespace

bool SdlHost::open(std::string* error) {
  // An empty name names no display: SDL would try a default one instead, and libraries say so
  // on standard error.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && !*value) unsetenv(name);
  // An X display that cannot be opened is named, unless a Wayland compositor may serve instead.
  const char* display = std::getenv("DISPLAY");
  if (display) {
    screen_ = x11::Screen::open();
    if (!screen_ && !std::getenv("WAYLAND_DISPLAY")) {
      *error = std::string("cannot open display ") + display;
      return false;
    }
  }
  guardian_ = new Guardian(screen_ ? screen_->display() : nullptr);
  guardian_->start();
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
  // Our windows are borderless and draw their own captions: libdecor has nothing to add, and SDL
  // 2.26 with it crashes in a frame callback once a window has gone.
  SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
  // Windows need a desktop: an X server or a Wayland compositor. (SDL would otherwise settle for a
  // driver that shows nothing, and the program would wait for input that cannot come.)
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    *error = "DISPLAY and WAYLAND_DISPLAY are not set";
    return false;
  }
  if (std::getenv("DISPLAY")) x11::tolerateGoneWindows();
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
  wayland_ = driver == "wayland";
  if (wayland_) {
    // There is no X screen of ours whose mode could change: the guardian (started for the X
    // server that DISPLAY names, before the driver was known) has nothing to give back.
    guardian_->stop();
  }
  // SDL's window surface shows only desktops of 15 bits per pixel and more whose pixels it knows;
  // our own images under X11 show 8-bit visuals (PseudoColor and TrueColor) and 30-bit ones too.
  x11_ = driver == "x11";
  SDL_DisplayMode desktop{};
  const bool sdlShows = SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.format != SDL_PIXELFORMAT_UNKNOWN &&
                        SDL_BYTESPERPIXEL(desktop.format) >= 2;
  std::string why;
  if (!sdlShows && !(x11_ && openShm(&why) && shm_->showsDesktop(&why))) {
    *error = "SDL cannot show windows on this desktop's " +
             (driver == "x11" ? x11::visualName() : std::string("unknown")) + " visual" +
             (why.empty() ? std::string() : " (" + why + ")");
    shm_.reset();
    SDL_Quit();
    return false;
  }
  open_ = true;
  x11::DefaultVisual visual;
  if (x11_ && x11::defaultVisual(&visual)) {
    visualBits_ = visual.bitsPerPixel;
    tenBits_ = visual.bitsPerPixel == 32 && visual.red == 0x3FF00000 && visual.green == 0x000FFC00 &&
               visual.blue == 0x000003FF;
  }
  if (x11_) {
    x11::tolerateGoneWindows();
    // The X server's own events, for what they tell of keys, focus and the pointer (see SdlEvents.cpp).
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
  return probeWindow(error);
}

bool SdlHost::probeWindow(std::string* error) {
  x11::ErrorHandlerGuard keep;
  SDL_ClearError();
  SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN);
  const std::string driver = "SDL's \"" + driverName() + "\" video driver";
  if (!probe) {
    *error = driver + " makes no windows: " + SDL_GetError();
    return false;
  }
  // Under Wayland, shared-memory buffers of ours where the compositor takes them (SDL's window
  // surface, GL, only where it does not).
  std::string why;
  if (wayland_ && openFrames(probe, &why)) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(probe, &width, &height);
    if (frames_->presenter(probe, std::max(width, 1), std::max(height, 1), &why)) {
      windowPath_ = "three Wayland shared-memory buffers a window, committed at the compositor's frame callbacks";
      SDL_DestroyWindow(probe);
      return true;
    }
  }
  if (wayland_) useSdlFramebuffer(why);
  // Under X11, MIT-SHM images of ours where the server has the extension.
  if (x11_ && openShm(&why)) {
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(probe, &width, &height);
    if (shm_->presenter(x11::windowOf(probe), std::max(width, 1), std::max(height, 1), &why)) {
      SDL_DestroyWindow(probe);
      return true;
    }
  }
  const bool ok = SDL_GetWindowSurface(probe) != nullptr;
  if (!ok) {
    const std::string why = SDL_GetError();
    *error = driver + " cannot show a window's pixels" + (why.empty() ? std::string() : ": " + why);
  }
  SDL_DestroyWindow(probe);
  return ok;
}

SdlHost::SdlHost() = default;

SdlHost::~SdlHost() {
  stopGuardingMode();
  if (open_) {
    emergencyRestore();
    for (auto& [id, w] : windows_) {
      if (w.popup) popups_->destroy(w.popup);
      delete w.presenter;
      w.presenter = nullptr;
    }
    shm_.reset();
    frames_.reset();
    for (auto& [id, w] : windows_) {
      if (w.shadow) SDL_FreeSurface(w.shadow);
      SDL_DestroyWindow(w.sdl);
    }
    windows_.clear();
    popups_.reset();
    SDL_Quit();
  }
  delete guardian_;  // its socket closes: it ends
  delete screen_;
}

int SdlHost::pixelBits(uint32_t sdlFormat) const {
  if (sdlFormat != SDL_PIXELFORMAT_UNKNOWN) return int(SDL_BYTESPERPIXEL(sdlFormat)) * 8;
  return visualBits_;
}

Mode SdlHost::withChannels(Mode mode) const {
  if (tenBits_ && mode.bitsPerPixel == 32)
    mode.redMask = 0x3FF00000, mode.greenMask = 0x000FFC00, mode.blueMask = 0x3FF;
  return mode;
}

bool SdlHost::guarded() const { return guardian_ && guardian_->alive(); }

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
  // SDL_ttf knows the FreeType it runs on only while it is initialised.
  const bool started = !TTF_WasInit() && TTF_Init() == 0;
  TTF_GetFreeTypeVersion(&ftMajor, &ftMinor, &ftPatch);
  if (started) TTF_Quit();
  const int fc = FcGetVersion();
  char text[256];
  std::snprintf(text, sizeof text, "SDL %d.%d.%d\nSDL_ttf %d.%d.%d\nFreeType %d.%d.%d\nfontconfig %d.%d.%d\n",
                sdl.major, sdl.minor, sdl.patch, ttf->major, ttf->minor, ttf->patch, ftMajor, ftMinor, ftPatch,
                fc / 10000, (fc / 100) % 100, fc % 100);
  return text;
}

// The desktop's font setting where X has one; 96 otherwise.
int SdlHost::fontDpi() { return driverName() == "x11" ? x11::xftDpi(96) : 96; }

std::string SdlHost::driverName() {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

}  // namespace host
