/*
 * Keeps the table of classes and live windows and builds the window calls on it: creation,
 * destruction, showing, moving, coordinates and stored values. Handles are keys into that table,
 * and creation and destruction look them up again after sending messages, because a handler may
 * have destroyed the window. Top-level windows have a host window; children are drawn into its
 * framebuffer, with origin and clip worked out along the parent chain. A top-level `rect` is in
 * screen coordinates, a child's in its parent's client coordinates.
 */
#include "Window.h"
#include "Paint.h"
#include "Queue.h"
#include "Style.h"
#include "Classes.h"

#include "user/Platform.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace user {

namespace {

// Map nodes stay put as classes are added, which a window's `cls` and a class's name pointer rely
// on. Windows are held by unique_ptr, so a Window* survives rehashing and ends when its record is
// erased. `next` is raised by 4 before use, so the first handle is 0x10004.
struct Registry {
  std::map<std::string, WindowClass> classes;
  std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevels;
  uintptr_t next = 0x10000;
};

Registry& registry() {
  static Registry r;
  return r;
}

// Makes class lookup ignore case: "Button" and "BUTTON" share one key. The unsigned char parameter
// matters because toupper is undefined for negative values.
std::string classKey(LPCSTR name) {
  std::string k = name ? name : "";
  std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return k;
}

// Sends WM_DESTROY to a window before its children. Handlers may destroy windows, hence the copied
// child list and the fresh lookups. A child is marked `destroying` before its message, so a
// DestroyWindow call on it from a handler returns FALSE instead of starting a second teardown.
void sendDestroyMessages(Window& w) {
  HWND h = w.handle;
  SendMessage(h, WM_DESTROY, 0, 0);
  if (!find(h)) return;
  std::vector<HWND> kids = find(h)->children;
  for (HWND c : kids)
    if (Window* cw = find(c)) {
      cw->destroying = true;
      dropTimers(c);
      sendDestroyMessages(*cw);
    }
}

// WM_NCDESTROY runs the other way from WM_DESTROY: children hear it before their parent. No record
// is erased by this pass itself; that is left to removeRecord.
void finalMessages(HWND h) {
  Window* w = find(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) finalMessages(c);
  if (!find(h)) return;
  SendMessage(h, WM_NCDESTROY, 0, 0);
}

// Erases a window and its descendants without sending messages. The child list is copied because
// each child's removal edits its parent's `children`. Erasing from `windows` frees the Window, so
// everything that reads `w` has to come before it.
void removeRecord(HWND h) {
  Registry& r = registry();
  Window* w = find(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) removeRecord(c);
  if (Window* p = find(w->parent))
    p->children.erase(std::remove(p->children.begin(), p->children.end(), h), p->children.end());
  if (w->hostId) host::current().destroyWindow(w->hostId);
  if (w->sysMenu) DestroyMenu(w->sysMenu);
  r.topLevels.erase(std::remove(r.topLevels.begin(), r.topLevels.end(), h), r.topLevels.end());
  dropPosted(h);
  r.windows.erase(reinterpret_cast<uintptr_t>(h));
}

}  // namespace

// The pointer holds only until the record is erased, so keep the handle, not the pointer, across
// calls that can destroy windows.
Window* find(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto& m = registry().windows;
  auto it = m.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == m.end() ? nullptr : it->second.get();
}

// Follows `parent` and not `owner`, so an owned dialog is its own top level.
Window* topLevel(Window* w) {
  while (w && w->parent) w = find(w->parent);
  return w;
}

// Returns a copy, which lets a caller destroy windows while walking it.
std::vector<HWND> topLevelWindows() { return registry().topLevels; }

int liveWindows() { return int(registry().windows.size()); }
std::vector<HWND> topLevelHandles() { return registry().topLevels; }

namespace {
// Called once a new window has its record but before WM_NCCREATE, so the hook sees the handle
// ahead of its first creation message.
CreateHook g_createHook = nullptr;
}
void setCreateHook(CreateHook hook) { g_createHook = hook; }

// Frames are made of lines: as many as their bevels have rings (see Style.h).
int frameSize(DWORD style) {
  // The tests run from thickest to thinnest and the first match wins. At 144 dpi a line is 2
  // pixels, so a WS_DLGFRAME window has a frame of 6.
  const int l = style::line();
  if (style & WS_CHILD) return (style & WS_BORDER) ? l : 0;
  if (style & WS_THICKFRAME) return 4 * l;
  if (style & WS_DLGFRAME) return 3 * l;
  if (style & WS_BORDER) return l;
  return 0;
}

// WS_CAPTION is made of the WS_BORDER and WS_DLGFRAME bits, so both are compared; a nonzero test
// would give a caption to a window with a plain border.
int captionHeight(DWORD style) {
  if (style & WS_CHILD) return 0;
  // Tall enough for the caption's font at the desktop's font resolution.
  return (style & WS_CAPTION) == WS_CAPTION ? style::px(18) : 0;
}

// Client area relative to the window's own corner. With a frame of 3 and a caption of 18, a 200 x
// 100 window gives {3, 21, 197, 97}. A window too small for its frame gets an empty area, not an
// inverted one, and a minimized window is all client.
RECT clientInWindow(const Window& w) {
  const int width = w.rect.right - w.rect.left, height = w.rect.bottom - w.rect.top;
  if (w.minimized) return RECT{0, 0, width, height};
  const int f = frameSize(w.style), c = captionHeight(w.style);
  RECT r{f, f + c, width - f, height - f};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Client corner relative to the top-level window's corner, which is also its place in the
// framebuffer. A borderless child at (10, 20) in a top-level window whose client area starts at
// (3, 21) gives (13, 41).
POINT clientOrigin(const Window& w) {
  RECT c = clientInWindow(w);
  POINT p{c.left, c.top};
  const Window* cur = &w;
  while (cur->parent) {
    const Window* parent = find(cur->parent);
    if (!parent) break;
    RECT pc = clientInWindow(*parent);
    p.x += cur->rect.left + pc.left;
    p.y += cur->rect.top + pc.top;
    cur = parent;
  }
  return p;
}

POINT screenOrigin(const Window& w) {
  POINT p = clientOrigin(w);
  const Window* top = topLevel(const_cast<Window*>(&w));
  p.x += top->rect.left;
  p.y += top->rect.top;
  return p;
}

// Without a host window or framebuffer the target stays default-constructed. Colour masks that
// match no known layout are treated as Xrgb8888.
gdi::Target framebufferTarget(const Window& top) {
  gdi::Target t;
  host::Framebuffer* fb = top.hostId ? host::current().framebuffer(top.hostId) : nullptr;
  if (!fb) return t;
  t.pixels = fb->pixels;
  t.pitch = fb->pitch;
  t.width = fb->width;
  t.height = fb->height;
  t.layout =
      gdi::findLayout(fb->bitsPerPixel, fb->redMask, fb->greenMask, fb->blueMask).value_or(gdi::PixelLayout::Xrgb8888);
  return t;
}

// With `whole` the context's (0, 0) is the window's corner and the frame can be drawn; otherwise
// it is the client corner. `clip` is in those same coordinates and can only narrow the area.
HDC makeDC(const Window& w, bool whole, const RECT* clip) {
  const Window* top = topLevel(const_cast<Window*>(&w));
  gdi::Target t = framebufferTarget(*top);
  POINT origin = clientOrigin(w);
  RECT area = clientInWindow(w);
  if (whole) {
    // Undoes the client offset that clientOrigin added, moving the origin back to the window's
    // corner.
    origin.x -= area.left;
    origin.y -= area.top;
    area = RECT{0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
  } else {
    area = RECT{0, 0, area.right - area.left, area.bottom - area.top};
  }
  if (clip) area = intersectRect(area, *clip);
  // Children are clipped to every ancestor's client area too.
  gdi::raster::Rect c{area.left + origin.x, area.top + origin.y, area.right + origin.x, area.bottom + origin.y};
  for (const Window* cur = &w; cur->parent;) {
    const Window* parent = find(cur->parent);
    if (!parent) break;
    POINT po = clientOrigin(*parent);
    RECT pc = clientInWindow(*parent);
    // `po` already places the ancestor's client area in the framebuffer, so only the size of `pc`
    // counts.
    c = gdi::raster::intersect(c, gdi::raster::Rect{po.x, po.y, po.x + pc.right - pc.left, po.y + pc.bottom - pc.top});
    cur = parent;
  }
  const int depth = host::current().desktopMode().bitsPerPixel;
  HDC dc = gdi::createDC(t, origin.x, origin.y, c, depth);
  if (w.parent || w.isDialog) SelectObject(dc, gdi::dialogFontHandle());
  return dc;
}

}  // namespace user

using user::find;
using user::Window;

BOOL RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName) return FALSE;
  if (host::current().refusal("RegisterClass")) return FALSE;
  return user::addClass(*wc) ? TRUE : FALSE;
}

// Adds a class without asking the host for a refusal, which RegisterClass does first. A name
// already present in any case is turned down. The stored WNDCLASS is pointed at the entry's own
// copy of the name, so the caller's string need not outlive the call.
bool user::addClass(const WNDCLASS& wcRef) {
  const WNDCLASS* wc = &wcRef;
  auto& classes = user::registry().classes;
  const std::string key = user::classKey(wc->lpszClassName);
  if (classes.count(key)) return false;
  user::WindowClass& c = classes[key];
  c.name = wc->lpszClassName;
  c.wc = *wc;
  c.wc.lpszClassName = c.name.c_str();
  return true;
}

// Registers the built-in classes first, so they are found even before a window has been created. A
// null `wc` makes this a plain test for existence.
BOOL GetClassInfo(HINSTANCE, LPCSTR name, WNDCLASS* wc) {
  user::registerBuiltinClasses();
  auto& classes = user::registry().classes;
  auto it = classes.find(user::classKey(name));
  if (it == classes.end()) return FALSE;
  if (wc) *wc = it->second.wc;
  return TRUE;
}

BOOL UnregisterClass(LPCSTR name, HINSTANCE) {
  return user::registry().classes.erase(user::classKey(name)) ? TRUE : FALSE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param) {
  user::registerBuiltinClasses();
  auto& r = user::registry();
  auto it = r.classes.find(user::classKey(className));
  if (it == r.classes.end()) return nullptr;
  if (host::current().refusal("CreateWindowEx")) return nullptr;
  const bool child = (style & WS_CHILD) != 0;
  Window* parentWindow = find(parent);
  if (child && !parentWindow) return nullptr;
  // CW_USEDEFAULT is looked for in `x` and `width` alone; each resets its partner too, so the
  // position becomes (0, 0) or the size 0 x 0.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;

  auto w = std::make_unique<Window>();
  w->handle = reinterpret_cast<HWND>(r.next += 4);
  w->cls = &it->second;
  w->className = it->second.name;
  w->proc = it->second.wc.lpfnWndProc;
  // WS_VISIBLE is held back until ShowWindow at the end sets it together with `visible`, so
  // creation handlers run before the window is shown.
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->text = title ? title : "";
  w->rect = RECT{x, y, x + width, y + height};
  if (child) {
    w->parent = parent;
    // For a child the menu argument carries its control id.
    w->id = int(reinterpret_cast<uintptr_t>(menuOrId));
  } else {
    // Owners are top-level windows: if a child is passed as the parent, the window at the top of
    // its chain becomes the owner.
    Window* owner = user::topLevel(parentWindow);
    w->owner = owner ? owner->handle : nullptr;
  }
  HWND h = w->handle;
  Window& self = *w;
  if (!child) {
    host::WindowPlacement placement;
    placement.x = x;
    placement.y = y;
    placement.width = width;
    placement.height = height;
    placement.title = w->text;
    placement.popupMenu = (exStyle & WS_EX_TOOLWINDOW) != 0;
    if (Window* owner = find(w->owner)) placement.owner = owner->hostId;
    w->hostId = host::current().createWindow(placement);
    // The window is not in the registry yet, so returning here just frees it.
    if (!w->hostId) return nullptr;
  }
  r.windows[reinterpret_cast<uintptr_t>(h)] = std::move(w);
  if (child)
    parentWindow->children.push_back(h);
  else
    r.topLevels.push_back(h);

  if (user::g_createHook) user::g_createHook(h);
  CREATESTRUCT cs{param, instance, menuOrId, parent, height, width, y, x, LONG(style), title, className, exStyle};
  // Refusing WM_NCCREATE erases the record with no destroy messages, while -1 from WM_CREATE goes
  // through the whole of DestroyWindow. The find checks cover a handler that destroyed the window
  // itself.
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) || !find(h)) {
    if (find(h)) user::removeRecord(h);
    return nullptr;
  }
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1 || !find(h)) {
    if (find(h)) DestroyWindow(h);
    return nullptr;
  }
  (void)self;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

// The stages depend on their order: owned windows, hiding, WM_DESTROY, focus, WM_NCDESTROY, then
// the records. `destroying` is set before anything can call back, so a nested call for the same
// window returns FALSE.
BOOL DestroyWindow(HWND h) {
  Window* w = find(h);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  if (GetCapture() == h || IsChild(h, GetCapture())) ReleaseCapture();
  // Owned windows go first, each completely.
  if (!w->parent) {
    for (HWND other : user::topLevelWindows()) {
      Window* o = find(other);
      if (o && o->owner == h && !o->destroying) DestroyWindow(other);
    }
  }
  w = find(h);
  if (!w) return TRUE;
  if (w->visible) {
    if (w->hostId) host::current().showWindow(w->hostId, false);
    if (Window* p = find(w->parent)) {
      // The parent repaints the area the window covered.
      RECT rc = w->rect;
      user::invalidate(*p, &rc, true);
    }
  }
  w->visible = false;
  user::dropTimers(h);
  user::sendDestroyMessages(*w);
  if (!find(h)) return TRUE;
  // Focus moves while the record and its parent link still exist.
  user::focusAfterDestroy(*find(h));
  // Read now because removeRecord erases the window.
  const bool topLevel = find(h)->parent == nullptr;
  user::finalMessages(h);
  user::removeRecord(h);
  // The host may have handed its keyboard focus elsewhere when the window went.
  if (topLevel)
    if (Window* active = find(GetActiveWindow())) host::current().focusWindow(active->hostId);
  return TRUE;
}

BOOL IsWindow(HWND h) { return find(h) != nullptr; }

// Returns whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND h, int command) {
  Window* w = find(h);
  if (!w) return FALSE;
  const BOOL wasVisible = w->visible;
  switch (command) {
    case SW_HIDE:
      if (!w->visible) break;
      w->visible = false;
      w->style &= ~WS_VISIBLE;
      if (w->hostId) host::current().showWindow(w->hostId, false);
      if (Window* p = find(w->parent)) user::invalidate(*p, &w->rect, true);
      if (GetFocus() == h || IsChild(h, GetFocus())) user::focusAfterDestroy(*w);
      break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
      if (w->parent || w->minimized) break;
      // The rectangle is saved before MoveWindow overwrites it, and the flag is set first so that
      // a WM_MOVE handler already finds the window iconic.
      w->restoreRect = w->rect;
      w->minimized = true;
      w->style |= WS_MINIMIZE;
      {
        const int size = 36;
        const int screenHeight = host::current().desktopMode().height;
        // Parks the window as a square at the bottom left of the screen: on a desktop 768 high, at
        // y = 732.
        MoveWindow(h, 0, screenHeight - size, size, size, TRUE);
      }
      // Continues into the shared code to show and repaint. The restore branch there is passed
      // over, as `command` is neither SW_RESTORE nor SW_SHOWNORMAL.
      [[fallthrough]];
    case SW_SHOW:
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && w->minimized) {
        w->minimized = false;
        w->style &= ~WS_MINIMIZE;
        RECT r = w->restoreRect;
        MoveWindow(h, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
      }
      if (!w->visible) {
        w->visible = true;
        w->style |= WS_VISIBLE;
        if (w->hostId) {
          host::current().showWindow(w->hostId, true);
          host::current().raiseWindow(w->hostId);
          // Showing a top-level window activates it, unless it is a menu or a drop-down list.
          if (!(w->exStyle & WS_EX_TOOLWINDOW) && !(w->style & WS_DISABLED)) SetActiveWindow(h);
        }
      }
      user::invalidateFrame(*user::topLevel(w));
      user::invalidate(*w, nullptr, true);
      break;
    default: break;
  }
  return wasVisible;
}

// Each ancestor must be visible as well; owners are not consulted. The final lookup gives FALSE
// for an unknown handle, for which the loop never runs.
BOOL IsWindowVisible(HWND h) {
  for (Window* w = find(h); w; w = find(w->parent))
    if (!w->visible) return FALSE;
  return find(h) ? TRUE : FALSE;
}

BOOL IsIconic(HWND h) {
  Window* w = find(h);
  return w && w->minimized;
}

// Returns whether the window was disabled before the call.
BOOL EnableWindow(HWND h, BOOL enable) {
  Window* w = find(h);
  if (!w) return FALSE;
  const BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (enable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // Equal means the window is already in the state asked for, so no WM_ENABLE is sent and nothing
  // is repainted.
  if (bool(wasDisabled) == !enable) return wasDisabled;
  if (!enable && (GetFocus() == h || IsChild(h, GetFocus()))) SetFocus(nullptr);
  SendMessage(h, WM_ENABLE, enable, 0);
  user::invalidate(*w, nullptr, true);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND h) {
  Window* w = find(h);
  return w && !(w->style & WS_DISABLED);
}

BOOL MoveWindow(HWND h, int x, int y, int width, int height, BOOL repaint) {
  Window* w = find(h);
  if (!w) return FALSE;
  const RECT old = w->rect;
  // The host is asked first; if it refuses, `rect` keeps its old value and no message is sent.
  if (w->hostId && !host::current().moveWindow(w->hostId, x, y, width, height)) return FALSE;
  w->rect = RECT{x, y, x + width, y + height};
  if (w->parent) {
    // The old rectangle is in the parent's client coordinates, so the parent repaints what the
    // move uncovered.
    if (Window* p = find(w->parent)) user::invalidate(*p, &old, true);
  } else {
    user::invalidateFrame(*w);
  }
  if (repaint || w->hostId) user::invalidate(*w, nullptr, true);
  SendMessage(h, WM_MOVE, 0, 0);
  return TRUE;
}

BOOL GetClientRect(HWND h, LPRECT rect) {
  Window* w = find(h);
  if (!w || !rect) return FALSE;
  RECT c = user::clientInWindow(*w);
  *rect = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL GetWindowRect(HWND h, LPRECT rect) {
  Window* w = find(h);
  if (!w || !rect) return FALSE;
  if (!w->parent) {
    *rect = w->rect;
    return TRUE;
  }
  // A child's `rect` is relative to its parent, so the screen position comes from its client
  // corner less its own frame: a client corner at (114, 142) inside a border of 1 means the window
  // starts at (113, 141).
  POINT o = user::screenOrigin(*w);
  RECT c = user::clientInWindow(*w);
  *rect = RECT{o.x - c.left, o.y - c.top, o.x - c.left + (w->rect.right - w->rect.left),
               o.y - c.top + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

BOOL ClientToScreen(HWND h, LPPOINT p) {
  Window* w = find(h);
  if (!w || !p) return FALSE;
  POINT o = user::screenOrigin(*w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND h, LPPOINT p) {
  Window* w = find(h);
  if (!w || !p) return FALSE;
  POINT o = user::screenOrigin(*w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

// The reverse of clientInWindow: with a frame of 3, a caption of 18 and no menu, {0, 0, 194, 76}
// becomes {-3, -21, 197, 79}, which is 200 x 100.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD) {
  if (!rect) return FALSE;
  const int f = user::frameSize(style), c = user::captionHeight(style);
  rect->left -= f;
  rect->right += f;
  rect->top -= f + c + (menu ? GetSystemMetrics(SM_CYMENU) : 0);
  rect->bottom += f;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// Falls back to the owner for a top-level window, whereas IsChild and topLevel follow parent links
// alone.
HWND GetParent(HWND h) {
  Window* w = find(h);
  if (!w) return nullptr;
  return w->parent ? w->parent : w->owner;
}

// Descendants at any depth count, but a window is not its own child, so callers that mean the
// window as well compare the handle separately.
BOOL IsChild(HWND parent, HWND h) {
  if (!parent) return FALSE;
  for (Window* w = find(h); w && w->parent; w = find(w->parent))
    if (w->parent == parent) return TRUE;
  return FALSE;
}

// Text is set and read through messages, so a window procedure can answer with its own.
BOOL SetWindowText(HWND h, LPCSTR text) { return BOOL(SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text))); }

int GetWindowText(HWND h, LPSTR buffer, int size) {
  return int(SendMessage(h, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND h) { return int(SendMessage(h, WM_GETTEXTLENGTH, 0, 0)); }

intptr_t GetWindowLongPtr(HWND h, int index) {
  Window* w = find(h);
  if (!w) return 0;
  switch (index) {
    case GWL_STYLE: return intptr_t(w->style);
    case GWL_EXSTYLE: return intptr_t(w->exStyle);
    case GWL_ID: return w->id;
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<intptr_t>(w->proc);
    case DWLP_MSGRESULT: return w->isDialog ? w->dialogResult : 0;
    default: return 0;
  }
}

// Stores the value and returns the previous one, with no message or repaint. Changing WS_VISIBLE
// through GWL_STYLE leaves the separate `visible` flag as it was.
intptr_t SetWindowLongPtr(HWND h, int index, intptr_t value) {
  Window* w = find(h);
  if (!w) return 0;
  intptr_t old = GetWindowLongPtr(h, index);
  switch (index) {
    case GWL_STYLE: w->style = DWORD(value); break;
    case GWL_EXSTYLE: w->exStyle = DWORD(value); break;
    case GWL_ID: w->id = int(value); break;
    case GWLP_USERDATA: w->userData = value; break;
    case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    case DWLP_MSGRESULT: w->dialogResult = value; break;
    default: break;
  }
  return old;
}

int GetDlgCtrlID(HWND h) {
  Window* w = find(h);
  return w ? w->id : 0;
}

// Caption and border sizes come from the functions that lay out real frames, so the two agree at
// every resolution. Large icons and cursors stay at 32, and an index not listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN: return host::current().desktopMode().width;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN: return host::current().desktopMode().height;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return user::style::px(16);
    case SM_CYCAPTION:
    case SM_CYMENU: return user::captionHeight(WS_CAPTION);
    case SM_CXBORDER:
    case SM_CYBORDER: return user::frameSize(WS_BORDER);
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return user::frameSize(WS_DLGFRAME);
    case SM_CXVSCROLL: return user::style::px(16);
    default: return 0;
  }
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // The host shows its own arrow; the resource number stands for it.
  return reinterpret_cast<HCURSOR>(reinterpret_cast<uintptr_t>(name ? name : IDC_ARROW));
}
