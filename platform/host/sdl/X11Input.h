#pragma once
// What the X server's own events say about input that SDL's events say late or not at all: focus
// changes as they happen (SDL passes them on late after a mode change), and the pointer on the
// screen when it moved or a button went (SDL gives it relative to a window that may have moved).

#include <SDL.h>
#include <SDL_syswm.h>

namespace host::x11 {

struct Raw {
  enum class Kind { Other, Pointer, FocusCame, FocusWent };
  Kind kind = Kind::Other;
  unsigned long window = 0;  // the X window the event is for
  int rootX = 0, rootY = 0;  // Pointer: on the screen
};

// Reads one X event that SDL passed on as a window-manager event.
Raw read(const SDL_SysWMmsg& message);

// The X window of an SDL window, 0 when it has none.
unsigned long windowOf(SDL_Window* window);

// Puts a window above the others, and does no more: SDL's raise also asks the window manager to
// activate the window, which takes the desktop's focus away from the window the user chose.
// False when the window is not an X window.
bool raise(SDL_Window* window);

// Shows a window that must not take the keyboard (a menu, a drop-down list). With no window manager
// SDL gives every window it shows the focus, to revert to none when the window goes: keys typed
// just after a menu closed went nowhere. The focus stays where it was. False when the window is not
// an X window (then it is not shown).
bool showKeepingFocus(SDL_Window* window);

}  // namespace host::x11
