// The SDL host's input: SDL's events as the layer's, keys as the program's virtual keys.

#include "host/SdlHost.h"

#include <SDL.h>

#include <climits>

#include "X11.h"
#include "X11Input.h"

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

}  // namespace

bool SdlHost::nextEvent(Event* out, int timeoutMs) {
  x11::ErrorHandlerGuard keep;
  SDL_Event e;
  if (hasPending_) {
    *out = pending_;
    hasPending_ = false;
    return true;
  }
  // Events that say nothing to the layer are passed over: false means that none is waiting.
  for (bool first = true;; first = false) {
    if (first ? !waitEvent(&e, timeoutMs) : !SDL_PollEvent(&e)) return false;
    *out = Event{};
    if (translate(e, out)) return true;
  }
}

WindowId SdlHost::windowOfX(unsigned long xwindow) {
  if (!xwindow) return 0;
  for (auto& [id, w] : windows_)
    if (x11::windowOf(w.sdl) == xwindow) return id;
  return 0;
}

bool SdlHost::translate(const SDL_Event& e, Event* out) {
  auto windowOf = [](Uint32 sdlId) -> WindowId {
    SDL_Window* w = SDL_GetWindowFromID(sdlId);
    return w ? WindowId(reinterpret_cast<uintptr_t>(SDL_GetWindowData(w, "vorbel"))) : 0;
  };
  // Under X the server's own events come first, each just before what SDL makes of it: they give
  // focus changes at once and in order with the keys (SDL passes them on 200 ms late after a mode
  // change, and keys typed meanwhile would go to the window that had the focus before), and the
  // pointer on the screen.
  auto pointer = [&] {
    if (!x11_ || !pointerKnown_) return;
    out->onScreen = true;
    out->screenX = pointerX_;
    out->screenY = pointerY_;
  };
  switch (e.type) {
    case SDL_SYSWMEVENT: {
      if (!e.syswm.msg) return false;
      const x11::Raw raw = x11::read(*e.syswm.msg);
      switch (raw.kind) {
        case x11::Raw::Kind::Pointer:
          pointerKnown_ = true;
          pointerX_ = raw.rootX;
          pointerY_ = raw.rootY;
          return false;
        case x11::Raw::Kind::FocusCame:
        case x11::Raw::Kind::FocusWent:
          // A window held full screen has the keyboard grabbed: its keys are its own wherever the
          // desktop's focus goes meanwhile.
          if (raw.kind == x11::Raw::Kind::FocusWent && hold_ && hold_->window() == raw.window) return false;
          out->window = windowOfX(raw.window);
          out->kind = raw.kind == x11::Raw::Kind::FocusCame ? Event::Kind::FocusGained : Event::Kind::FocusLost;
          return out->window != 0;
        default: return false;
      }
    }
    case SDL_MOUSEMOTION:
      out->kind = Event::Kind::MouseMove;
      out->window = windowOf(e.motion.windowID);
      out->x = e.motion.x;
      out->y = e.motion.y;
      pointer();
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
      pointer();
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
      } else if (!x11_ && e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        // Where the window really is first (see below), then the focus; under X the server's own
        // focus events stand for SDL's.
        Event focus = *out;
        focus.kind = Event::Kind::FocusGained;
        if (placedByDesktop(out, INT_MIN, INT_MIN)) {
          pending_ = focus;
          hasPending_ = true;
        } else {
          *out = focus;
        }
      } else if (!x11_ && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        out->kind = Event::Kind::FocusLost;
      } else if (e.window.event == SDL_WINDOWEVENT_MOVED) {
        if (!placedByDesktop(out, e.window.data1, e.window.data2)) return false;
      } else if (e.window.event == SDL_WINDOWEVENT_ENTER || e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        // Before the pointer or the keys can open anything beside the window, where it really is.
        if (!placedByDesktop(out, INT_MIN, INT_MIN)) return false;
      } else {
        return false;
      }
      break;
    case SDL_QUIT: out->kind = Event::Kind::Quit; break;
    default: return false;
  }
  return true;
}

// Where the desktop put a window the layer has not moved itself (a window manager's or Xwayland's
// placement), as a Moved event; false when that is no news. Under X the server is asked, not SDL:
// a reparenting window manager that moves its frame later (Weston's, for Xwayland) tells the
// window nothing. Echoes of the layer's own moves are no news either.
bool SdlHost::placedByDesktop(Event* out, int x, int y) {
  Window* w = find(out->window);
  if (!w || w->movedByLayer || w->popup) return false;
  if (driverName() == "x11" && !x11::rootPosition(w->sdl, &x, &y)) return false;
  if (x == INT_MIN || (x == w->x && y == w->y)) return false;
  out->kind = Event::Kind::Moved;
  out->x = w->x = x;
  out->y = w->y = y;
  return true;
}

void SdlHost::startTextInput() { SDL_StartTextInput(); }

}  // namespace host
