/*
 * Opens a connection to the X server that DISPLAY names, reads its vendor, release and signs of
 * Xwayland, and leaves the connection open for the caller until closeXServer.
 */
#include "SystemX11.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstdlib>
#include <cstring>

namespace bench {

namespace {

int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

XServer askXServer() {
  XServer s;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return s;
  // The error handler is shared by the whole process, so the previous one goes back right after
  // the attempt, whether it succeeded or not.
  auto* previous = XSetErrorHandler(ignoreError);
  Display* x = XOpenDisplay(nullptr);
  XSetErrorHandler(previous);
  if (!x) return s;
  s.answered = true;
  s.vendor = ServerVendor(x) ? ServerVendor(x) : "";
  s.release = VendorRelease(x);
  int opcode = 0, event = 0, error = 0;
  s.xwayland = XQueryExtension(x, "XWAYLAND", &opcode, &event, &error);
  // Older Xwayland has no extension of its own, but names its outputs after itself.
  int rrEvent = 0, rrError = 0;
  if (!s.xwayland && XRRQueryExtension(x, &rrEvent, &rrError)) {
    if (XRRScreenResources* r = XRRGetScreenResourcesCurrent(x, DefaultRootWindow(x))) {
      for (int i = 0; i < r->noutput && !s.xwayland; ++i)
        if (XRROutputInfo* o = XRRGetOutputInfo(x, r, r->outputs[i])) {
          // A prefix is compared, so "XWAYLAND0" matches.
          s.xwayland = o->name && std::strncmp(o->name, "XWAYLAND", 8) == 0;
          XRRFreeOutputInfo(o);
        }
      XRRFreeScreenResources(r);
    }
  }
  // The descriptor belongs to the Display: callers may query it but not close it.
  s.fd = ConnectionNumber(x);
  s.display = x;
  return s;
}

// Without a connection this does nothing. Copies share one Display, so close only one.
void closeXServer(const XServer& server) {
  if (server.display) XCloseDisplay(static_cast<Display*>(server.display));
}

}  // namespace bench
