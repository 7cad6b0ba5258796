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
