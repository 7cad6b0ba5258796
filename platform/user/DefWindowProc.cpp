// The default window procedure: what every window does with a message its own procedure passes on.

#include <algorithm>
#include <cstring>
#include <utility>

#include "gdi/DeviceContext.h"
#include "Frame.h"
#include "Menu.h"
#include "Paint.h"
#include "Window.h"

using user::find;
using user::Window;

// Gives a window its standard behaviour: it keeps text, font and icons, fills the background and
// turns system keys into commands. The control and dialog procedures fall through to it for
// messages they do not handle. Closing runs in steps, so a window procedure can step in at each
// one: Alt+F4 posts SC_CLOSE to the top-level window, SC_CLOSE sends WM_CLOSE, and WM_CLOSE
// destroys the window. For windows with a host id, the title and the big icon are also handed to
// the host.
LRESULT DefWindowProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE: return TRUE;
    case WM_SETTEXT: {
      w->text = lp ? reinterpret_cast<const char*>(lp) : "";
      if (w->hostId) {
        host::current().setTitle(w->hostId, w->text);
        user::invalidateFrame(*w);
      } else {
        user::invalidate(*w, nullptr, true);
      }
      return TRUE;
    }
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      // One byte of the caller's size is kept for the terminator, so long text is cut short but
      // still ends in zero.
      const size_t n = std::min(size_t(wp) - 1, w->text.size());
      std::memcpy(reinterpret_cast<char*>(lp), w->text.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH b = user::classBrush(*w);
      // Without a class brush the reply is 0, which says that nothing was erased.
      if (!b) return 0;
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, b);
      return 1;
    }
    case WM_ICONERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BACKGROUND));
      return 1;
    }
    case WM_CLOSE: DestroyWindow(h); return 0;
    case WM_SYSCOMMAND:
      // Win32 reserves the low four bits of the command, so they are masked off before comparing.
      switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessage(h, WM_CLOSE, 0, 0); return 0;
        case SC_KEYMENU:
        case SC_MOUSEMENU: {
          Window* top = user::topLevel(w);
          POINT at{top->rect.left + user::frameSize(top->style),
                   top->rect.top + user::frameSize(top->style) + user::captionHeight(top->style)};
          // From the keyboard the menu opens at the corner below the caption; from the mouse it
          // opens at the point in lp, whose halves are signed.
          if ((wp & 0xFFF0) == SC_MOUSEMENU) at = POINT{int16_t(LOWORD(uintptr_t(lp))), int16_t(HIWORD(uintptr_t(lp)))};
          if (top->style & WS_SYSMENU) user::openSystemMenu(*top, at, (wp & 0xFFF0) == SC_KEYMENU);
          return 0;
        }
        case SC_MOVE:
          if (!w->parent && !w->minimized) user::moveFromKeyboard(*w);
          return 0;
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
      // Posted rather than sent, so the window is not destroyed while this key message is still
      // being handled.
      if (wp == VK_F4) PostMessage(user::topLevel(w)->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCHAR:
      if (wp == ' ') SendMessage(user::topLevel(w)->handle, WM_SYSCOMMAND, SC_KEYMENU, ' ');
      return 0;
    case WM_SETICON: {
      HICON icon = reinterpret_cast<HICON>(lp);
      HICON old = wp == ICON_BIG ? std::exchange(w->bigIcon, icon) : std::exchange(w->smallIcon, icon);
      int iw = 0, ih = 0;
      const uint32_t* px = nullptr;
      if (w->hostId && wp == ICON_BIG && gdi::iconPixels(icon, 32, &iw, &ih, &px))
        host::current().setIcon(w->hostId, px, iw, ih);
      if (w->hostId) user::invalidateFrame(*w);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
    case WM_MOUSEWHEEL:
      if (w->parent) return SendMessage(w->parent, message, wp, lp);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) && !GetFocus()) SetFocus(h);
      return 0;
    default: return 0;
  }
}
