/*
 * Goes past SDL to Xlib, on SDL's own display connection. Events are copied from SDL's message
 * into a Raw; the window functions first ask SDL for the X11 handles and give 0 or false without
 * them. Nothing is kept between calls.
 */
#include "X11Input.h"

#include <X11/Xlib.h>

namespace host::x11 {

Raw read(const SDL_SysWMmsg& message) {
  Raw r;
  if (message.subsystem != SDL_SYSWM_X11) return r;
  const XEvent& e = message.msg.x11.event;
  switch (e.type) {
    case MotionNotify:
      r.kind = Raw::Kind::Pointer;
      r.window = e.xmotion.window;
      r.rootX = e.xmotion.x_root;
      r.rootY = e.xmotion.y_root;
      break;
    case ButtonPress:
    case ButtonRelease:
      r.kind = Raw::Kind::Pointer;
      r.window = e.xbutton.window;
      r.rootX = e.xbutton.x_root;
      r.rootY = e.xbutton.y_root;
      break;
    case FocusIn:
    case FocusOut:
      // As SDL does: a grab (a global hot key) or a change inside the window is no change of focus.
      if (e.xfocus.mode == NotifyGrab || e.xfocus.mode == NotifyUngrab) break;
      if (e.xfocus.detail == NotifyInferior || e.xfocus.detail == NotifyPointer) break;
      r.kind = e.type == FocusIn ? Raw::Kind::FocusCame : Raw::Kind::FocusWent;
      r.window = e.xfocus.window;
      break;
    default: break;
  }
  return r;
}

unsigned long windowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL checks this version before it fills the rest, so it must be set first.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

bool raise(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XRaiseWindow(info.info.x11.display, info.info.x11.window);
  // Xlib only queues the raise; the flush sends it now.
  XFlush(info.info.x11.display);
  return true;
}

bool showKeepingFocus(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* d = info.info.x11.display;
  ::Window had = None, now = None;
  int revert = RevertToParent, ignored = 0;
  XGetInputFocus(d, &had, &revert);
  SDL_ShowWindow(window);
  // Waits for the server's reply, which follows the requests already sent here to show the window.
  XGetInputFocus(d, &now, &ignored);
  // Handed back only if the shown window took the focus from another real window; None and
  // PointerRoot name no window.
  if (now == info.info.x11.window && had != now && had != None && had != PointerRoot) {
    XSetInputFocus(d, had, revert, CurrentTime);
    XFlush(d);
  }
  return true;
}

}  // namespace host::x11
