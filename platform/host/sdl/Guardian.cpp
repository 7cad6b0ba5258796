// The guardian: a small process that records the screen's configuration (its size and every CRTC)
// before anything changes it, and puts it back if the program ends without having given a changed
// mode back, which SIGKILL leaves no chance to do. The program tells it 'C' (changed) and 'R'
// (restored) through a pipe; the pipe's end is the program's end.

#include "Guardian.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <vector>

namespace host {

namespace {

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

}  // namespace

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

void tellGuardian(int fd, char state) {
  if (fd >= 0) {
    const ssize_t written = write(fd, &state, 1);
    (void)written;
  }
}

}  // namespace host
