// Popup menus and the system menu: the menu window, its nested loop until a choice, and the
// standard system menu of a window.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Style.h"
#include "Menu.h"
#include "Window.h"
#include "Paint.h"

namespace user {

namespace {

// Stores popup menus as entry lists under numeric handles and runs one on screen until the user
// picks or leaves. The API calls look a list up through menuOf; TrackPopupMenu shows it in a popup
// window that holds the mouse and spins a nested message loop. menuProc turns input into a lit row
// or, through choose, into a result in the window's MenuState, which the loop watches and reads
// before destroying the window. measure, itemAt and paint share border and heightOf, so a change
// in row layout must reach all three.
constexpr UINT kSelectFirst = 0x8000;  // opened from the keyboard: the first entry is lit

struct Item {
  UINT flags;
  UINT_PTR id;
  std::string text;
};

struct Menu {
  std::vector<Item> items;
};

struct Menus {
  std::unordered_map<uintptr_t, Menu> menus;
  // Raised by 4 before use, so the first handle is 0x20004; a destroyed menu's handle is not given
  // out again, and null never matches an entry.
  uintptr_t next = 0x20000;
};

Menus& menus() {
  static Menus m;
  return m;
}

Menu* menuOf(HMENU h) {
  auto it = menus().menus.find(reinterpret_cast<uintptr_t>(h));
  return it == menus().menus.end() ? nullptr : &it->second;
}

// What the window procedure and TrackPopupMenu's loop share: hot is the lit row or -1, and done
// with chosen still 0 means the menu was dismissed.
struct MenuState : ControlState {
  HMENU menu = nullptr;
  int hot = -1;
  bool done = false;
  UINT_PTR chosen = 0;
};

// Made on first use, because messages can arrive before TrackPopupMenu fills in the menu handle;
// until then menuOf finds nothing. The cast holds only for windows whose control is a MenuState.
MenuState& state(Window& w) {
  if (!w.control) w.control = std::make_unique<MenuState>();
  return static_cast<MenuState&>(*w.control);
}

// The menu's raised bevel (two rings) and a line of face inside it; rows are the font's height.
int border() { return 3 * style::line(); }
int itemHeight() { return gdi::dialogFont().height() + 5; }

int heightOf(const Item& i) { return (i.flags & MF_SEPARATOR) ? style::px(8) : itemHeight(); }

// Without the separator, find gives npos and the whole text comes back, while after gives an empty
// string: "&Close\tAlt+F4" splits into "&Close" and "Alt+F4".
std::string before(const std::string& s, char c) { return s.substr(0, s.find(c)); }
std::string after(const std::string& s, char c) {
  const size_t at = s.find(c);
  return at == std::string::npos ? std::string() : s.substr(at + 1);
}

int textWidth(const std::string& s) {
  std::string shown;
  for (size_t i = 0; i < s.size(); ++i) {
    // A single & marks the access key and takes no width; of a doubled one the first stays, so
    // "A&&B" measures as "A&B".
    if (s[i] == '&' && i + 1 < s.size() && s[i + 1] != '&') continue;
    shown += s[i];
  }
  return gdi::dialogFont().textWidth(shown.data(), int(shown.size()));
}

SIZE measure(const Menu& m) {
  int labels = 0, accels = 0, height = 2 * border();
  for (const Item& i : m.items) {
    height += heightOf(i);
    if (i.flags & MF_SEPARATOR) continue;
    labels = std::max(labels, textWidth(before(i.text, '\t')));
    accels = std::max(accels, textWidth(after(i.text, '\t')));
  }
  // The 18 and 16 are the side margins paint leaves around the label. Were px(n) simply n, a label
  // of 40 and an accelerator of 30 would need 18+40+24+30+16 = 128 plus both borders. The 24 gap
  // appears only if some entry has an accelerator.
  return SIZE{2 * border() + style::px(18) + labels + (accels ? style::px(24) + accels : 0) + style::px(16), height};
}

// Walks the rows from the top as paint does. The border and separators give -1, and a point on the
// boundary between two rows belongs to the lower one.
int itemAt(const Menu& m, POINT p, const RECT& client) {
  if (p.x < client.left + border() || p.x >= client.right - border()) return -1;
  int y = client.top + border();
  for (size_t i = 0; i < m.items.size(); ++i) {
    const int h = heightOf(m.items[i]);
    if (p.y >= y && p.y < y + h) return (m.items[i].flags & MF_SEPARATOR) ? -1 : int(i);
    y += h;
  }
  return -1;
}

void paint(Window& w) {
  MenuState& s = state(w);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w.handle, &ps);
  SelectObject(dc, gdi::dialogFontHandle());
  RECT r;
  GetClientRect(w.handle, &r);
  style::fill(dc, r, style::kFace);
  style::bevel(dc, r, style::Bevel::Raised);
  Menu* m = menuOf(s.menu);
  const int edge = border(), l = style::line();
  int y = r.top + edge;
  // A menu destroyed while it is open leaves m null, and only the empty bevel is drawn.
  for (size_t i = 0; m && i < m->items.size(); ++i) {
    const Item& item = m->items[i];
    const int h = heightOf(item);
    if (item.flags & MF_SEPARATOR) {
      // Two lines around the middle make the groove: with h = 8 and l = 1, shadow at y+3 and
      // highlight at y+4.
      const int mid = y + h / 2 - l;
      style::fill(dc, RECT{r.left + edge, mid, r.right - edge, mid + l}, style::kShadow);
      style::fill(dc, RECT{r.left + edge, mid + l, r.right - edge, mid + 2 * l}, style::kHighlight);
    } else {
      RECT row{r.left + edge, y, r.right - edge, y + h};
      const bool lit = int(i) == s.hot;
      const bool grayed = (item.flags & (MF_GRAYED | MF_DISABLED)) != 0;
      if (lit) style::fill(dc, row, style::kSelection);
      const COLORREF color = lit ? style::kSelectionText : style::kText;
      RECT label{row.left + style::px(18), row.top, row.right - style::px(16), row.bottom};
      style::label(dc, label, before(item.text, '\t').c_str(), DT_LEFT | DT_VCENTER | DT_SINGLELINE, color,
                   grayed && !lit);
      const std::string accel = after(item.text, '\t');
      if (!accel.empty())
        style::label(dc, label, accel.c_str(), DT_RIGHT | DT_VCENTER | DT_SINGLELINE, color, grayed && !lit);
    }
    y += h;
  }
  EndPaint(w.handle, &ps);
}

void choose(Window& w, int index) {
  MenuState& s = state(w);
  Menu* m = menuOf(s.menu);
  if (!m || index < 0 || index >= int(m->items.size())) return;
  const Item& item = m->items[size_t(index)];
  // A refused entry leaves done unset, so the menu stays open.
  if (item.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)) return;
  s.chosen = item.id;
  s.done = true;
}

void moveHot(Window& w, int step) {
  MenuState& s = state(w);
  Menu* m = menuOf(s.menu);
  if (!m || m->items.empty()) return;
  const int n = int(m->items.size());
  // With nothing lit, starting just outside the list makes the first step land on row 0 going down
  // or n-1 going up.
  int i = s.hot < 0 ? (step > 0 ? -1 : n) : s.hot;
  for (int k = 0; k < n; ++k) {
    // Adding n keeps the remainder from going negative: from row 0 of 3, step -1 gives (0-1+3)%3 =
    // 2. The n tries bound the search when every entry is a separator. Grayed rows are not
    // skipped; choose turns them down.
    i = (i + step + n) % n;
    if (!(m->items[size_t(i)].flags & MF_SEPARATOR)) break;
  }
  s.hot = i;
  invalidate(w, nullptr, false);
}

}  // namespace

LRESULT menuProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  MenuState& s = state(*w);
  Menu* m = menuOf(s.menu);
  // Signed, because the capture also delivers points left of or above the menu, which would
  // otherwise read as large positive numbers.
  const POINT p{int16_t(LOWORD(uintptr_t(lp))), int16_t(HIWORD(uintptr_t(lp)))};
  RECT client;
  GetClientRect(h, &client);
  switch (message) {
    case WM_PAINT: paint(*w); return 0;
    // paint fills the whole client area itself, so no separate erase is needed.
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE: {
      const int i = m ? itemAt(*m, p, client) : -1;
      // Leaving the menu keeps the last row lit; moving onto a border or separator inside it
      // clears the light.
      if (i != s.hot && (i >= 0 || PtInRect(&client, p))) {
        s.hot = i;
        invalidate(*w, nullptr, false);
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      if (!PtInRect(&client, p)) s.done = true;
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      // The choice falls on release, so the user can press, slide to another row and let go there.
      if (m && PtInRect(&client, p)) choose(*w, itemAt(*m, p, client));
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      switch (wp) {
        case VK_UP: moveHot(*w, -1); break;
        case VK_DOWN: moveHot(*w, 1); break;
        case VK_RETURN: choose(*w, s.hot); break;
        case VK_ESCAPE: s.done = true; break;
        default: break;
      }
      return 0;
    case WM_CHAR:
    case WM_SYSCHAR: {
      const int c = std::tolower(int(wp));
      for (size_t i = 0; m && i < m->items.size(); ++i) {
        const std::string& t = m->items[i].text;
        const size_t amp = t.find('&');
        // The first entry with the letter ends the search, even if choose then refuses it as
        // grayed.
        if (amp != std::string::npos && amp + 1 < t.size() && std::tolower(uint8_t(t[amp + 1])) == c) {
          choose(*w, int(i));
          break;
        }
      }
      return 0;
    }
    default: return DefWindowProc(h, message, wp, lp);
  }
}

void openSystemMenu(Window& top, POINT at, bool keyboard) {
  HMENU menu = GetSystemMenu(top.handle, FALSE);
  // Copied because the window can be destroyed inside the nested loop, after which top may no
  // longer be used.
  HWND h = top.handle;
  const UINT id = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | (keyboard ? kSelectFirst : 0), at.x, at.y, 0, h, nullptr));
  if (id && find(h)) PostMessage(h, WM_SYSCOMMAND, id, 0);
}

}  // namespace user

HMENU CreatePopupMenu() {
  if (host::current().refusal("CreatePopupMenu")) return nullptr;
  HMENU h = reinterpret_cast<HMENU>(user::menus().next += 4);
  // Indexing inserts the empty menu; without it menuOf would not know the handle.
  user::menus().menus[reinterpret_cast<uintptr_t>(h)];
  return h;
}

BOOL DestroyMenu(HMENU h) { return user::menus().menus.erase(reinterpret_cast<uintptr_t>(h)) ? TRUE : FALSE; }

BOOL AppendMenu(HMENU h, UINT flags, UINT_PTR id, LPCSTR text) {
  user::Menu* m = user::menuOf(h);
  if (!m) return FALSE;
  m->items.push_back(user::Item{flags, id, (flags & MF_SEPARATOR) || !text ? std::string() : std::string(text)});
  return TRUE;
}

int GetMenuItemCount(HMENU h) {
  user::Menu* m = user::menuOf(h);
  return m ? int(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU h, int position) {
  user::Menu* m = user::menuOf(h);
  if (!m || position < 0 || position >= int(m->items.size())) return UINT(-1);
  const user::Item& i = m->items[size_t(position)];
  return (i.flags & MF_SEPARATOR) ? 0 : UINT(i.id);
}

static user::Item* menuItem(HMENU h, UINT item, UINT flags) {
  user::Menu* m = user::menuOf(h);
  if (!m) return nullptr;
  // The pointer goes into the item vector, so it lasts only until the next AppendMenu on that
  // menu.
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (auto& i : m->items)
    if (!(i.flags & MF_SEPARATOR) && i.id == item) return &i;
  return nullptr;
}

int GetMenuString(HMENU h, UINT item, LPSTR buffer, int size, UINT flags) {
  user::Item* i = menuItem(h, item, flags);
  if (!i || !buffer || size <= 0) return 0;
  // size counts the terminating zero: a buffer of 5 takes "&Clo" from "&Close" and returns 4.
  const int n = std::min<int>(size - 1, int(i->text.size()));
  std::memcpy(buffer, i->text.data(), size_t(n));
  buffer[n] = 0;
  return n;
}

UINT GetMenuState(HMENU h, UINT item, UINT flags) {
  user::Item* i = menuItem(h, item, flags);
  return i ? i->flags : UINT(-1);
}

HMENU GetSystemMenu(HWND h, BOOL revert) {
  user::Window* w = user::find(h);
  if (!w) return nullptr;
  // Reverting only drops the menu, with any changes the program made to it; the next call without
  // revert builds the standard one anew.
  if (revert) {
    if (w->sysMenu) DestroyMenu(w->sysMenu);
    w->sysMenu = nullptr;
    return nullptr;
  }
  if (!w->sysMenu) {
    w->sysMenu = CreatePopupMenu();
    AppendMenu(w->sysMenu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(w->sysMenu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  }
  return w->sysMenu;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  user::Menu* m = user::menuOf(menu);
  if (!m || !user::find(owner)) return FALSE;
  const SIZE size = user::measure(*m);
  const host::Mode screen = host::current().desktopMode();
  // Pushes the menu back onto the screen: on a width of 800, a menu 150 wide asked for at 700
  // opens at 650. The inner max keeps the upper bound from falling below 0 when the menu is larger
  // than the screen.
  x = std::clamp<int>(x, 0, std::max<int>(0, screen.width - size.cx));
  y = std::clamp<int>(y, 0, std::max<int>(0, screen.height - size.cy));
  // As a tool window it does not take activation from its owner, whose caption stays drawn as
  // active.
  HWND h = CreateWindowEx(WS_EX_TOOLWINDOW, "#32768", "", WS_POPUP, x, y, size.cx, size.cy, owner, nullptr, nullptr,
                          nullptr);
  user::Window* w = user::find(h);
  if (!w) return FALSE;
  user::MenuState& s = user::state(*w);
  s.menu = menu;
  if (flags & user::kSelectFirst) user::moveHot(*w, 1);
  ShowWindow(h, SW_SHOW);
  HWND previousCapture = SetCapture(h);
  (void)previousCapture;
  MSG msg;
  bool quit = false;
  // The menu lasts while it holds the mouse: closing its window from outside (the window manager's
  // close button) takes the capture and ends the menu, as leaving the menu mode does on the desktop.
  while (user::find(h) && !user::state(*user::find(h)).done && GetCapture() == h) {
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      // WM_QUIT is already off the queue here; it is posted again after cleanup so that the
      // caller's loop ends too.
      quit = true;
      break;
    }
    const bool keyMessage = msg.message >= WM_KEYDOWN && msg.message <= WM_SYSCHAR;
    if (keyMessage) {
      // The menu takes every key while it is open, the one that ends it included: Escape or Enter
      // must not go on, as a character, to the window that had the focus.
      SendMessage(h, msg.message, msg.wParam, msg.lParam);
      // Looked up afresh, since handling the key may have destroyed the window. A character is
      // made only while the menu is still open, and comes back through this loop.
      const bool open = user::find(h) && !user::state(*user::find(h)).done && GetCapture() == h;
      if (open && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) TranslateMessage(&msg);
    } else {
      DispatchMessage(&msg);
    }
    if (!IsWindow(owner)) break;
  }
  UINT_PTR chosen = 0;
  // Read before DestroyWindow, because the state belongs to the window.
  if (user::Window* still = user::find(h)) chosen = user::state(*still).chosen;
  if (GetCapture() == h) ReleaseCapture();
  DestroyWindow(h);
  if (quit) PostQuitMessage(int(msg.wParam));
  if (flags & TPM_RETURNCMD) return BOOL(chosen);
  if (chosen && IsWindow(owner)) PostMessage(owner, WM_COMMAND, chosen, 0);
  return chosen ? TRUE : FALSE;
}
