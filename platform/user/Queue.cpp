// The message queue: posted messages first, then input, then painting, then timers; timers fire only
// when nothing else is waiting and merge instead of piling up. Also focus, activation and capture.

#include <algorithm>
#include <utility>
#include <deque>
#include <set>

#include "user/Platform.h"
#include "Queue.h"
#include "Window.h"
#include "Paint.h"
#include "Frame.h"
#include "Controls.h"

namespace user {

namespace {

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  uint32_t due;
  TIMERPROC proc;
};

struct Drag {
  HWND window = nullptr;
  POINT grab{};  // the pointer in window coordinates when the drag began
};

struct Queue {
  std::deque<MSG> posted;
  std::vector<Timer> timers;
  UINT_PTR nextTimerId = 1;
  HWND focus = nullptr, active = nullptr, capture = nullptr;
  // The desktop's keyboard focus as the host last reported it (0: none of ours, or not reported),
  // and a loss of it that counts once the host has nothing more to report (focus may move on to
  // another window of ours, such as a menu, in the same breath).
  host::WindowId hostFocus = 0;
  bool focusLossPending = false;
  bool followingDesktop = false;  // an activation the desktop made: it stacks the windows itself
  std::set<int> keysDown;
  uint32_t modifiers = 0;
  POINT cursor{};
  Drag drag;
  bool quit = false;
  int quitCode = 0;
};

Queue& queue() {
  static Queue q;
  return q;
}

bool matches(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Signed distance from now to a due time, correct across the counter's wrap.
int32_t untilDue(uint32_t due, uint32_t now) { return int32_t(due - now); }

MSG make(HWND h, UINT message, WPARAM w, LPARAM l) {
  MSG m{h, message, w, l, host::current().milliseconds(), queue().cursor};
  return m;
}

Window* hostWindow(host::WindowId id) {
  for (HWND h : topLevelWindows()) {
    Window* w = find(h);
    if (w && w->hostId == id) return w;
  }
  return nullptr;
}

// The window to activate in place of a disabled one: the newest enabled window it owns (the modal
// dialog that disabled it, rather than an older window it also owns).
Window* enabledPopupOf(Window& top) {
  const std::vector<HWND> all = topLevelWindows();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    Window* w = find(*it);
    if (w && w->owner == top.handle && w->visible && !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_TOOLWINDOW))
      return w;
  }
  return nullptr;
}

// The desktop gave its keyboard focus to one of our windows: that window becomes active (and keys
// go to its focused control), or, if a modal dialog has disabled it, that dialog does.
void followDesktop(Window& top) {
  Queue& q = queue();
  if (top.exStyle & WS_EX_TOOLWINDOW) return;  // menus and lists live inside their owner's activation
  Window* target = &top;
  if (top.style & WS_DISABLED) target = enabledPopupOf(top);
  if (!target || q.active == target->handle) return;
  q.followingDesktop = true;
  SetActiveWindow(target->handle);
  q.followingDesktop = false;
}

// The desktop's focus left the program: the active window is deactivated, its focus taken, and a
// menu or list it had open ends.
void leaveDesktopFocus() {
  Queue& q = queue();
  q.focusLossPending = false;
  if (q.hostFocus) return;
  q.drag.window = nullptr;
  // Keys released elsewhere are not seen here: none counts as held any more.
  q.keysDown.clear();
  q.modifiers &= 0x100;
  if (HWND capture = q.capture) {
    ReleaseCapture();
    PostMessage(capture, WM_NULL, 0, 0);  // wakes the loop of the menu or move, which sees the capture gone
  }
  HWND old = std::exchange(q.active, nullptr);
  if (Window* o = find(old)) {
    invalidateFrame(*o);
    SendMessage(old, WM_ACTIVATE, 0, 0);  // inactive, and no window of ours active instead
  }
  HWND focus = std::exchange(q.focus, nullptr);
  if (find(focus)) SendMessage(focus, WM_KILLFOCUS, 0, 0);
}

void focusEvent(const host::Event& e) {
  Queue& q = queue();
  if (e.kind == host::Event::Kind::FocusGained) {
    q.hostFocus = e.window;
    q.focusLossPending = false;
    if (Window* top = hostWindow(e.window)) followDesktop(*top);
    return;
  }
  if (q.hostFocus == e.window || q.hostFocus == 0) {
    q.hostFocus = 0;
    q.focusLossPending = true;
  }
}

HWND keyTarget() {
  Queue& q = queue();
  if (q.focus && find(q.focus)) return q.focus;
  if (q.active && find(q.active)) return q.active;
  return nullptr;
}

LPARAM clientPoint(Window& w, POINT screen) {
  POINT o = screenOrigin(w);
  return MAKELPARAM(screen.x - o.x, screen.y - o.y);
}

void mouse(Window& top, const host::Event& e) {
  Queue& q = queue();
  const POINT screen{top.rect.left + e.x, top.rect.top + e.y};
  q.cursor = screen;
  const bool down = e.kind == host::Event::Kind::MouseDown, up = e.kind == host::Event::Kind::MouseUp;
  if (q.drag.window) {
    // The window follows the pointer on the screen, to the point where the button is released.
    Window* d = find(q.drag.window);
    const POINT at = e.onScreen ? POINT{e.screenX, e.screenY} : screen;
    if (d && (e.kind == host::Event::Kind::MouseMove || up)) {
      const int w = d->rect.right - d->rect.left, h = d->rect.bottom - d->rect.top;
      const int x = at.x - q.drag.grab.x, y = at.y - q.drag.grab.y;
      if (x != d->rect.left || y != d->rect.top) MoveWindow(d->handle, x, y, w, h, FALSE);
    }
    if (up || !d) q.drag.window = nullptr;
    return;
  }
  UINT message = WM_MOUSEMOVE;
  if (down) message = e.button == host::Button::Right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
  if (up) message = e.button == host::Button::Right ? WM_RBUTTONUP : WM_LBUTTONUP;
  if (down || up) {
    if (down && e.button == host::Button::Left) q.modifiers |= 0x100;
    if (up && e.button == host::Button::Left) q.modifiers &= ~0x100u;
  }
  const WPARAM buttons = (q.modifiers & 0x100) ? MK_LBUTTON : 0;
  if (Window* c = find(q.capture)) {
    PostMessage(c->handle, message, buttons, clientPoint(*c, screen));
    return;
  }
  if (top.style & WS_DISABLED) {
    if (down)
      if (Window* popup = enabledPopupOf(top)) SetActiveWindow(popup->handle);
    return;
  }
  if (down && q.active != top.handle && !(top.exStyle & WS_EX_TOOLWINDOW)) SetActiveWindow(top.handle);
  const POINT local{e.x, e.y};
  const RECT client = clientInWindow(top);
  if (!inRect(client, local)) {
    if (down) nonClientDown(top, local, e.button == host::Button::Right);
    return;
  }
  POINT cp{local.x - client.left, local.y - client.top};
  Window* target = childAt(top, cp);
  if (!target) return;
  PostMessage(target->handle, message, buttons, clientPoint(*target, screen));
}

void key(const host::Event& e) {
  Queue& q = queue();
  const bool down = e.kind == host::Event::Kind::KeyDown;
  q.modifiers = (q.modifiers & 0x100) | e.modifiers;
  if (down)
    q.keysDown.insert(e.key);
  else
    q.keysDown.erase(e.key);
  HWND target = keyTarget();
  if (!target) return;
  const bool alt = (e.modifiers & host::kAlt) && e.key != VK_MENU;
  const UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  LPARAM flags = 1 | (alt ? (LPARAM(1) << 29) : 0) | (down ? 0 : (LPARAM(3) << 30));
  PostMessage(target, message, WPARAM(e.key), flags);
}

void text(const host::Event& e) {
  HWND target = keyTarget();
  if (!target) return;
  // With Alt held (and not Ctrl: Ctrl+Alt is how some layouts reach their third characters), a key
  // makes a system character, which TranslateMessage makes from the key itself: the host's text
  // for it is no character for the window.
  const uint32_t held = queue().modifiers;
  if ((held & host::kAlt) && !(held & host::kControl)) return;
  // UTF-8 to the single-byte characters the program uses; others are dropped.
  const std::string& s = e.text;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned c = uint8_t(s[i]);
    if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size()) {
      c = ((c & 0x1F) << 6) | (uint8_t(s[i + 1]) & 0x3F);
      ++i;
      if (c > 0xFF) continue;
    } else if (c >= 0x80) {
      while (i + 1 < s.size() && (uint8_t(s[i + 1]) & 0xC0) == 0x80) ++i;
      continue;
    }
    PostMessage(target, WM_CHAR, WPARAM(c), 1);
  }
}

bool takePosted(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  Queue& q = queue();
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (it->message != WM_QUIT && !matches(*it, filter, first, last)) continue;
    *msg = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  return false;
}

bool takePaint(MSG* msg) {
  for (HWND h : topLevelWindows()) {
    Window* w = find(h);
    if (w && w->visible && w->needFrame) paintFrame(*w);
  }
  if (Window* w = nextToPaint()) {
    *msg = make(w->handle, WM_PAINT, 0, 0);
    return true;
  }
  return false;
}

bool takeTimer(MSG* msg, bool remove) {
  Queue& q = queue();
  const uint32_t now = host::current().milliseconds();
  Timer* best = nullptr;
  for (Timer& t : q.timers)
    if (untilDue(t.due, now) <= 0 && (!best || untilDue(t.due, best->due) < 0)) best = &t;
  if (!best) return false;
  *msg = make(best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc));
  if (remove) best->due = now + best->period;  // late ticks merge: the next one counts from now
  return true;
}

int waitTime() {
  Queue& q = queue();
  if (q.timers.empty()) return -1;
  const uint32_t now = host::current().milliseconds();
  int32_t soonest = INT32_MAX;
  for (const Timer& t : q.timers) soonest = std::min(soonest, untilDue(t.due, now));
  return std::max<int32_t>(soonest, 0);
}

// Input is read one event at a time, and only when nothing is posted: characters that
// TranslateMessage makes from a key come before the next key, as on the desktop.
void pumpHost() {
  host::Event e;
  while (queue().posted.empty()) {
    if (!host::current().nextEvent(&e, 0)) {
      if (queue().focusLossPending) leaveDesktopFocus();
      return;
    }
    routeHostEvent(e);
  }
}

bool peek(MSG* msg, HWND filter, UINT first, UINT last, bool remove) {
  if (takePosted(msg, filter, first, last, remove)) return true;
  pumpHost();
  if (takePosted(msg, filter, first, last, remove)) return true;
  if ((first == 0 && last == 0) || (WM_PAINT >= first && WM_PAINT <= last))
    if (takePaint(msg) && matches(*msg, filter, 0, 0)) return true;
  presentDirty();
  if ((first == 0 && last == 0) || (WM_TIMER >= first && WM_TIMER <= last))
    if (takeTimer(msg, remove) && matches(*msg, filter, 0, 0)) return true;
  return false;
}

}  // namespace

namespace {
EventObserver g_eventObserver = nullptr;
}
void setEventObserver(EventObserver observer) { g_eventObserver = observer; }

void routeHostEvent(const host::Event& e) {
  if (g_eventObserver) g_eventObserver(e);
  Window* top = hostWindow(e.window);
  switch (e.kind) {
    case host::Event::Kind::MouseMove:
    case host::Event::Kind::MouseDown:
    case host::Event::Kind::MouseUp:
      if (top) mouse(*top, e);
      break;
    case host::Event::Kind::Wheel:
      if (HWND t = queue().capture ? queue().capture : keyTarget())
        PostMessage(t, WM_MOUSEWHEEL, WPARAM(e.y * 120) << 16, 0);
      break;
    case host::Event::Kind::KeyDown:
    case host::Event::Kind::KeyUp: key(e); break;
    case host::Event::Kind::Text: text(e); break;
    case host::Event::Kind::Close:
      if (top && !(top->style & WS_DISABLED)) {
        ReleaseCapture();  // an open menu or drop-down list gives way
        PostMessage(top->handle, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      break;
    case host::Event::Kind::Exposed:
      if (top) presentNow(*top);
      break;
    case host::Event::Kind::Moved:
      // The desktop put the window elsewhere (a window manager, Xwayland's): what opens beside it,
      // a drop-down list or a menu, opens beside where it is.
      if (top && !top->parent && (top->rect.left != e.x || top->rect.top != e.y)) {
        top->rect = RECT{e.x, e.y, e.x + (top->rect.right - top->rect.left), e.y + (top->rect.bottom - top->rect.top)};
        SendMessage(top->handle, WM_MOVE, 0, 0);
      }
      break;
    case host::Event::Kind::FocusGained:
    case host::Event::Kind::FocusLost: focusEvent(e); break;
    default: break;
  }
}

void dropTimers(HWND h) {
  auto& t = queue().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [h](const Timer& x) { return x.hwnd == h; }), t.end());
}

void dropPosted(HWND h) {
  auto& p = queue().posted;
  p.erase(std::remove_if(p.begin(), p.end(), [h](const MSG& m) { return m.hwnd == h && m.message != WM_QUIT; }),
          p.end());
}

void focusAfterDestroy(Window& w) {
  Queue& q = queue();
  if (q.drag.window == w.handle) q.drag.window = nullptr;
  const bool hadFocus = q.focus && (q.focus == w.handle || IsChild(w.handle, q.focus));
  const bool wasActive = q.active == w.handle;
  if (hadFocus) q.focus = nullptr;
  if (wasActive) q.active = nullptr;
  if (!hadFocus && !wasActive) return;
  Window* owner = find(w.parent ? topLevel(&w)->handle : w.owner);
  if (owner && owner->handle != w.handle && owner->visible && !owner->destroying && !(owner->style & WS_DISABLED)) {
    if (!owner->parent && q.active != owner->handle)
      SetActiveWindow(owner->handle);
    else if (owner->parent || !q.focus)
      SetFocus(owner->lastFocus && find(owner->lastFocus) ? owner->lastFocus : owner->handle);
  }
}

void beginDrag(Window& top, POINT windowPoint) { queue().drag = Drag{top.handle, windowPoint}; }

void resetQueue() {
  Queue& q = queue();
  q = Queue{};
}

int timerCount() { return int(queue().timers.size()); }

}  // namespace user

using user::find;
using user::Window;

BOOL PostMessage(HWND h, UINT message, WPARAM w, LPARAM l) {
  if (h && !find(h)) return FALSE;
  user::queue().posted.push_back(user::make(h, message, w, l));
  return TRUE;
}

void PostQuitMessage(int code) {
  user::queue().quit = true;
  user::queue().quitCode = code;
  user::queue().posted.push_back(user::make(nullptr, WM_QUIT, WPARAM(code), 0));
}

LRESULT SendMessage(HWND h, UINT message, WPARAM w, LPARAM l) {
  Window* win = find(h);
  if (!win || !win->proc) return 0;
  return win->proc(h, message, w, l);
}

LRESULT CallWindowProc(WNDPROC proc, HWND h, UINT message, WPARAM w, LPARAM l) {
  return proc ? proc(h, message, w, l) : 0;
}

BOOL PeekMessage(LPMSG msg, HWND filter, UINT first, UINT last, UINT remove) {
  if (!msg) return FALSE;
  return user::peek(msg, filter, first, last, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(LPMSG msg, HWND filter, UINT first, UINT last) {
  if (!msg) return FALSE;
  for (;;) {
    if (user::peek(msg, filter, first, last, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    host::Event e;
    if (host::current().nextEvent(&e, user::waitTime())) user::routeHostEvent(e);
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg) return FALSE;
  const int vk = int(msg->wParam);
  if (msg->message == WM_KEYDOWN) {
    int c = 0;
    if (vk == VK_ESCAPE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB) c = vk;
    if ((user::queue().modifiers & host::kControl) && vk >= 'A' && vk <= 'Z') c = vk - 'A' + 1;
    if (!c) return FALSE;
    PostMessage(msg->hwnd, WM_CHAR, WPARAM(c), msg->lParam);
    return TRUE;
  }
  if (msg->message == WM_SYSKEYDOWN) {
    int c = 0;
    if (vk == VK_SPACE) c = ' ';
    if (vk >= 'A' && vk <= 'Z') c = vk - 'A' + 'a';
    if (vk >= '0' && vk <= '9') c = vk;
    if (!c) return FALSE;
    PostMessage(msg->hwnd, WM_SYSCHAR, WPARAM(c), msg->lParam);
    return TRUE;
  }
  return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, UINT(msg->wParam), DWORD(msg->time));
    return 0;
  }
  Window* w = find(msg->hwnd);
  if (!w) return 0;
  LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
  // A paint handler that validates nothing would be asked again at once: the platform validates.
  if (msg->message == WM_PAINT)
    if (Window* still = find(msg->hwnd)) {
      still->needPaint = false;
      still->needErase = false;
      still->update = RECT{};
    }
  return r;
}

UINT_PTR SetTimer(HWND h, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  if (h && !find(h)) return 0;
  if (host::current().refusal("SetTimer")) return 0;
  auto& q = user::queue();
  if (!h) id = q.nextTimerId++;
  const uint32_t due = host::current().milliseconds() + elapse;
  for (auto& t : q.timers)
    if (t.hwnd == h && t.id == id) {
      t = user::Timer{h, id, elapse, due, proc};
      return id ? id : 1;
    }
  q.timers.push_back(user::Timer{h, id, elapse, due, proc});
  return id ? id : 1;
}

BOOL KillTimer(HWND h, UINT_PTR id) {
  auto& t = user::queue().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const user::Timer& x) { return x.hwnd == h && x.id == id; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}

DWORD timeGetTime() { return host::current().milliseconds(); }

HWND GetFocus() { return user::queue().focus; }
HWND GetActiveWindow() { return user::queue().active; }
HWND GetCapture() { return user::queue().capture; }

HWND SetCapture(HWND h) { return std::exchange(user::queue().capture, find(h) ? h : nullptr); }

BOOL ReleaseCapture() {
  user::queue().capture = nullptr;
  return TRUE;
}

short GetKeyState(int vk) {
  auto& q = user::queue();
  bool down = q.keysDown.count(vk) > 0;
  if (vk == VK_CONTROL) down = down || (q.modifiers & host::kControl);
  if (vk == VK_SHIFT) down = down || (q.modifiers & host::kShift);
  if (vk == VK_MENU) down = down || (q.modifiers & host::kAlt);
  return down ? short(0x8000) : 0;
}

HWND SetActiveWindow(HWND h) {
  auto& q = user::queue();
  Window* w = find(h);
  if (!w || w->parent) return nullptr;
  HWND old = q.active;
  if (old == h) return old;
  q.active = h;
  if (Window* o = find(old)) {
    user::invalidateFrame(*o);
    SendMessage(old, WM_ACTIVATE, 0, reinterpret_cast<LPARAM>(h));
  }
  if (!find(h)) return old;
  user::invalidateFrame(*w);
  if (!q.followingDesktop) host::current().raiseWindow(w->hostId);
  // Owned windows stay above their owner.
  for (HWND other : user::topLevelWindows()) {
    Window* o = find(other);
    if (o && o->owner == h && o->visible) host::current().raiseWindow(o->hostId);
  }
  if (w->hostId != q.hostFocus) host::current().focusWindow(w->hostId);
  SendMessage(h, WM_ACTIVATE, 1, reinterpret_cast<LPARAM>(old));
  if (find(h) && (!q.focus || user::topLevel(find(q.focus)) != find(h))) SetFocus(h);
  return old;
}

HWND SetFocus(HWND h) {
  auto& q = user::queue();
  Window* w = find(h);
  if (h && !w) return nullptr;
  HWND old = q.focus;
  if (old == h) return old;
  if (w) {
    Window* top = user::topLevel(w);
    if (top->style & WS_DISABLED) return nullptr;
    if (w != top && top->isDialog) top->lastFocus = h;
    if (q.active != top->handle && !(top->exStyle & WS_EX_TOOLWINDOW)) {
      q.focus = h;  // activation must not move the focus elsewhere
      SetActiveWindow(top->handle);
      if (q.focus != h) return old;
    }
    if (top->hostId != q.hostFocus) host::current().focusWindow(top->hostId);
  }
  q.focus = h;
  if (find(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(h), 0);
  if (h && find(h) && q.focus == h) SendMessage(h, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}
