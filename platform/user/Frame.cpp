// The non-client area the platform draws for top-level windows: the frame, the caption with its
// icon and title, the close box; and what a click there does.

#include "Style.h"
#include "Frame.h"
#include "Window.h"
#include "Paint.h"
#include "Queue.h"

namespace user {

namespace {

RECT captionRect(const Window& top) {
  const int f = frameSize(top.style), w = top.rect.right - top.rect.left;
  return RECT{f, f, w - f, f + captionHeight(top.style)};
}

}  // namespace

void paintFrame(Window& top) {
  top.needFrame = false;
  if (top.minimized || !top.hostId) return;
  const RECT whole{0, 0, top.rect.right - top.rect.left, top.rect.bottom - top.rect.top};
  HDC dc = makeDC(top, true, nullptr);
  const int f = frameSize(top.style);
  if (f >= 3)
    style::bevel(dc, whole, style::Bevel::WindowFrame);
  else if (f == 1)
    style::bevel(dc, whole, style::Bevel::Flat);
  if (captionHeight(top.style)) {
    const bool active = GetActiveWindow() == top.handle;
    const RECT cap = captionRect(top);
    style::caption(dc, cap, top.text.c_str(), active, top.smallIcon ? top.smallIcon : top.bigIcon,
                   (top.style & WS_SYSMENU) != 0);
    // Where a drag moves the window: the caption between its icon and its close box.
    const bool sysmenu = (top.style & WS_SYSMENU) != 0;
    const int left = sysmenu ? style::iconRect(cap).right : cap.left;
    const int right = sysmenu ? style::closeBoxRect(cap).left : cap.right;
    host::current().setMoveArea(top.hostId, left, cap.top, right - left, cap.bottom - cap.top);
  }
  gdi::deleteDC(dc);
  markDirty(top, whole);
}

void moveFromKeyboard(Window& top) {
  constexpr int kStep = 8;  // pixels an arrow key moves the window
  HWND h = top.handle;
  const RECT start = top.rect;
  SetCapture(h);
  bool putBack = false;
  MSG msg;
  // The move lasts while the window holds the mouse: a deactivation or a closing window ends it.
  for (bool done = false; !done && find(h) && GetCapture() == h;) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        int dx = 0, dy = 0;
        switch (msg.wParam) {
          case VK_LEFT: dx = -kStep; break;
          case VK_RIGHT: dx = kStep; break;
          case VK_UP: dy = -kStep; break;
          case VK_DOWN: dy = kStep; break;
          case VK_RETURN: done = true; break;
          case VK_ESCAPE:
            putBack = true;
            done = true;
            break;
          default: break;
        }
        if (Window* w = find(h); w && (dx || dy))
          MoveWindow(h, w->rect.left + dx, w->rect.top + dy, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top,
                     TRUE);
        break;
      }
      case WM_KEYUP:
      case WM_SYSKEYUP:
      case WM_CHAR:
      case WM_SYSCHAR: break;  // the move takes every key
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: done = true; break;  // a click places the window where it is
      default: DispatchMessage(&msg); break;
    }
  }
  if (GetCapture() == h) ReleaseCapture();
  if (putBack && find(h))
    MoveWindow(h, start.left, start.top, start.right - start.left, start.bottom - start.top, TRUE);
}

void nonClientDown(Window& top, POINT p, bool right) {
  if (!captionHeight(top.style)) return;
  const RECT cap = captionRect(top);
  if (!inRect(cap, p)) return;
  const bool sysmenu = (top.style & WS_SYSMENU) != 0;
  if (sysmenu && !right && inRect(style::closeBoxRect(cap), p)) {
    PostMessage(top.handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  const RECT icon = style::iconRect(cap);
  if (sysmenu && (right || inRect(icon, p))) {
    POINT at = right ? POINT{top.rect.left + p.x, top.rect.top + p.y}
                     : POINT{top.rect.left + icon.left, top.rect.top + cap.bottom};
    PostMessage(top.handle, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(at.x, at.y));
    return;
  }
  if (!right) beginDrag(top, p);
}

}  // namespace user
