// Update regions, painting, presenting to the host, window device contexts and the default window
// procedure.

#include <algorithm>
#include <utility>
#include <cstring>
#include <map>

#include "gdi/DeviceContext.h"
#include "user/Resources.h"
#include "user/Window.h"

namespace user {

namespace {

std::map<HDC, HWND>& windowDCs() {
  static std::map<HDC, HWND> m;
  return m;
}

Window* firstToPaint(Window& w) {
  if (!w.visible) return nullptr;
  if (w.needPaint) return &w;
  for (HWND c : w.children)
    if (Window* cw = find(c))
      if (Window* p = firstToPaint(*cw)) return p;
  return nullptr;
}

HBRUSH classBrush(const Window& w) {
  HBRUSH b = w.cls ? w.cls->wc.hbrBackground : nullptr;
  const uintptr_t v = reinterpret_cast<uintptr_t>(b);
  if (v > 0 && v <= 31) return GetSysColorBrush(int(v - 1));
  return b;
}

}  // namespace

void invalidate(Window& w, const RECT* clientRect, bool erase) {
  RECT client;
  GetClientRect(w.handle, &client);
  RECT r = clientRect ? intersectRect(*clientRect, client) : client;
  if (rectEmpty(r)) return;
  w.update = unionRect(w.update, r);
  w.needPaint = true;
  w.needErase = w.needErase || erase;
  for (HWND c : w.children) {
    Window* cw = find(c);
    if (!cw) continue;
    RECT inChild = intersectRect(r, cw->rect);
    if (rectEmpty(inChild)) continue;
    RECT cc = clientInWindow(*cw);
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
    w->dirty = RECT{};
    if (rectEmpty(d) || !w->visible) continue;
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

BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

BOOL SetRect(LPRECT r, int l, int t, int rr, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rr, b};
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
  w->needPaint = false;
  w->needErase = false;
  w->update = RECT{};
  return TRUE;
}

HDC BeginPaint(HWND h, PAINTSTRUCT* ps) {
  Window* w = find(h);
  if (!w || !ps) return nullptr;
  std::memset(ps, 0, sizeof(*ps));
  RECT area = w->update;
  if (user::rectEmpty(area)) GetClientRect(h, &area);
  HDC dc = user::makeDC(*w, false, &area);
  user::windowDCs()[dc] = h;
  ps->hdc = dc;
  ps->rcPaint = area;
  const bool erase = w->needErase;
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
    none.format = gdi::PixelFormat::forDepth(32);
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
  std::vector<HWND> order{h};
  for (size_t i = 0; i < order.size(); ++i) {
    Window* cur = find(order[i]);
    if (!cur) continue;
    if (cur->needPaint && IsWindowVisible(order[i])) {
      SendMessage(order[i], WM_PAINT, 0, 0);
      if ((cur = find(order[i]))) ValidateRect(order[i], nullptr);
    }
    if (cur) order.insert(order.end(), cur->children.begin(), cur->children.end());
  }
  user::presentDirty();
  return TRUE;
}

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
      switch (wp & 0xFFF0) {
        case SC_CLOSE: SendMessage(h, WM_CLOSE, 0, 0); return 0;
        case SC_KEYMENU:
        case 0xF090: {  // SC_MOUSEMENU
          Window* top = user::topLevel(w);
          POINT at{top->rect.left + user::frameSize(top->style),
                   top->rect.top + user::frameSize(top->style) + user::captionHeight(top->style)};
          if ((wp & 0xFFF0) == 0xF090) at = POINT{int16_t(LOWORD(uintptr_t(lp))), int16_t(HIWORD(uintptr_t(lp)))};
          if (top->style & WS_SYSMENU) user::openSystemMenu(*top, at, (wp & 0xFFF0) == SC_KEYMENU);
          return 0;
        }
        case SC_MINIMIZE: ShowWindow(h, SW_MINIMIZE); return 0;
        case SC_RESTORE: ShowWindow(h, SW_RESTORE); return 0;
        default: return 0;
      }
    case WM_SYSKEYDOWN:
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
