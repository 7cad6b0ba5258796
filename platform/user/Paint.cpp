// Update regions, painting, presenting to the host, and window device contexts.

#include <algorithm>
#include <utility>
#include <cstring>
#include <map>

#include "gdi/DeviceContext.h"
#include "user/Resources.h"
#include "Classes.h"
#include "Paint.h"
#include "Window.h"
#include "Frame.h"

namespace user {

namespace {

// Collects what needs repainting, hands out device contexts for it and passes the finished pixels
// to the host. invalidate gathers an update rectangle per window; nextToPaint or UpdateWindow
// finds the windows that have one, and BeginPaint consumes it. ReleaseDC, which EndPaint also goes
// through, marks the drawn area dirty on the top-level window, and presentDirty sends it out. This
// map ties each context to the window it was taken for, null for the screen, and ReleaseDC refuses
// a mismatched pair.
std::map<HDC, HWND>& windowDCs() {
  static std::map<HDC, HWND> m;
  return m;
}

// Depth first with the parent ahead of its children, so a parent's background does not cover a
// child painted earlier. A hidden window hides its whole subtree.
Window* firstToPaint(Window& w) {
  if (!w.visible) return nullptr;
  if (w.needPaint) return &w;
  for (HWND c : w.children)
    if (Window* cw = find(c))
      if (Window* p = firstToPaint(*cw)) return p;
  return nullptr;
}

}  // namespace

HBRUSH classBrush(const Window& w) {
  HBRUSH b = w.cls ? w.cls->wc.hbrBackground : nullptr;
  const uintptr_t v = reinterpret_cast<uintptr_t>(b);
  // Small values are not handles but a system color index plus one, as Win32 allows: 6 means color
  // 5.
  if (v > 0 && v <= 31) return GetSysColorBrush(int(v - 1));
  return b;
}

void invalidate(Window& w, const RECT* clientRect, bool erase) {
  RECT client;
  GetClientRect(w.handle, &client);
  RECT r = clientRect ? intersectRect(*clientRect, client) : client;
  if (rectEmpty(r)) return;
  w.update = unionRect(w.update, r);
  w.needPaint = true;
  // A pending erase is kept when a later call asks for none.
  w.needErase = w.needErase || erase;
  for (HWND c : w.children) {
    Window* cw = find(c);
    if (!cw) continue;
    RECT inChild = intersectRect(r, cw->rect);
    if (rectEmpty(inChild)) continue;
    RECT cc = clientInWindow(*cw);
    // From the parent's client coordinates to the child's: with the child at left 10 and its
    // client inset by 2, 15..30 becomes 3..18.
    OffsetRect(&inChild, -cw->rect.left - cc.left, -cw->rect.top - cc.top);
    invalidate(*cw, &inChild, erase);
  }
}

void invalidateFrame(Window& top) { top.needFrame = true; }

void markDirty(Window& top, const RECT& windowRect) { top.dirty = unionRect(top.dirty, windowRect); }

void presentDirty() {
  for (HWND h : topLevelWindows()) {
    Window* w = find(h);
    if (!w || rectEmpty(w->dirty)) continue;
    RECT whole{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    RECT d = intersectRect(w->dirty, whole);
    // Cleared even for a hidden window, whose pending area is dropped.
    w->dirty = RECT{};
    if (rectEmpty(d) || !w->visible) continue;
    // The host takes position and size, not corners: {10, 20, 110, 70} becomes 10, 20, 100, 50.
    const int r[4] = {d.left, d.top, d.right - d.left, d.bottom - d.top};
    host::current().present(w->hostId, r, 1);
  }
}

void presentNow(Window& top) {
  top.dirty = RECT{};
  if (top.visible) host::current().present(top.hostId, nullptr, 0);
}

Window* nextToPaint() {
  for (HWND h : topLevelWindows())
    if (Window* w = find(h))
      if (Window* p = firstToPaint(*w)) return p;
  return nullptr;
}

}  // namespace user

using user::find;
using user::Window;

BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL PtInRect(const RECT* r, POINT p) { return r && user::inRect(*r, p); }

BOOL InvalidateRect(HWND h, const RECT* rect, BOOL erase) {
  Window* w = find(h);
  if (!w) return FALSE;
  user::invalidate(*w, rect, erase != FALSE);
  return TRUE;
}

BOOL ValidateRect(HWND h, const RECT*) {
  Window* w = find(h);
  if (!w) return FALSE;
  // The rectangle argument is ignored: any call validates the whole window.
  w->needPaint = false;
  w->needErase = false;
  w->update = RECT{};
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  Window* w = find(h);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof(*ps));
  // Copied before the update is cleared below. If nothing was invalid, as when WM_PAINT is sent
  // directly, the whole client area is used.
  RECT area = w->update;
  if (user::rectEmpty(area)) GetClientRect(h, &area);
  HDC dc = user::makeDC(*w, false, &area);
  user::windowDCs()[dc] = h;
  ps->hdc = dc;
  ps->rcPaint = area;
  const bool erase = w->needErase;
  // Cleared before the erase message goes out, so that anything the handler invalidates is still
  // painted later.
  w->needPaint = false;
  w->needErase = false;
  w->update = RECT{};
  if (erase)
    ps->fErase = SendMessage(h, w->minimized ? WM_ICONERASEBKGND : WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0)
                     ? FALSE
                     : TRUE;
  return dc;
}

BOOL EndPaint(HWND h, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  ReleaseDC(h, ps->hdc);
  return TRUE;
}

HDC GetDC(HWND h) {
  if (!h) {
    // The screen: no pixels of its own, but its depth and palette.
    gdi::Target none;
    none.layout = gdi::PixelLayout::Xrgb8888;
    HDC dc = gdi::createDC(none, 0, 0, gdi::raster::Rect{}, host::current().desktopMode().bitsPerPixel);
    user::windowDCs()[dc] = nullptr;
    return dc;
  }
  Window* w = find(h);
  if (!w) return nullptr;
  HDC dc = user::makeDC(*w, false, nullptr);
  user::windowDCs()[dc] = h;
  return dc;
}

int ReleaseDC(HWND h, HDC dc) {
  auto& m = user::windowDCs();
  auto it = m.find(dc);
  if (it == m.end() || it->second != h) return 0;
  if (Window* w = find(h)) {
    gdi::DeviceContext* d = gdi::lookup(dc);
    Window* top = user::topLevel(w);
    if (d && top) {
      // The whole clip counts as drawn, whatever was really touched, and must be read before
      // deleteDC. A context whose window is gone is still freed.
      const gdi::raster::Rect& c = d->clip;
      user::markDirty(*top, RECT{c.left, c.top, c.right, c.bottom});
    }
  }
  m.erase(it);
  gdi::deleteDC(dc);
  return 1;
}

BOOL UpdateWindow(HWND h) {
  Window* w = find(h);
  if (!w) return FALSE;
  Window* top = user::topLevel(w);
  if (top->needFrame && top->visible) user::paintFrame(*top);
  // Parents come before their children. Handles are kept rather than pointers, because a WM_PAINT
  // handler may destroy windows, and each is looked up again after the message.
  std::vector<HWND> order{h};
  for (size_t i = 0; i < order.size(); ++i) {
    Window* cur = find(order[i]);
    if (!cur) continue;
    if (cur->needPaint && IsWindowVisible(order[i])) {
      SendMessage(order[i], WM_PAINT, 0, 0);
      // Stops a handler that never calls BeginPaint from being asked again.
      if ((cur = find(order[i]))) ValidateRect(order[i], nullptr);
    }
    if (cur) order.insert(order.end(), cur->children.begin(), cur->children.end());
  }
  user::presentDirty();
  return TRUE;
}
