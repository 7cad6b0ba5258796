// The drop-down list combo box: a sunken field with the selected text and an arrow button, and a
// list that drops below it in a popup of its own, with a scroll bar when the entries do not fit.

#include <algorithm>
#include <utility>
#include <cctype>
#include <cstring>
#include <string>

#include "Style.h"
#include "Window.h"
#include "Paint.h"
#include "Controls.h"

namespace user {

namespace {

// Runs a drop-down combo from two windows: comboProc owns the field, the entries and the
// selection, and comboListProc the popup that shows them while open. Each window keeps its state
// in Window::control, and the two reach each other by handle, looked up when needed because the
// other may be gone. dropDown creates the popup, links it to the field and gives it the mouse
// capture; closeUp destroys it. Keys and typed characters act on the field, clicks on the popup,
// and both change the selection through select, which keeps an open popup in step and tells the
// parent.
struct ComboState : ControlState {
  std::vector<std::string> items;
  int selection = -1;
  HWND list = nullptr;
  int droppedHeight = 0;  // the height the template gave: the field and its list together
};

// Lives as long as one popup, so each drop-down starts afresh. top is the first entry shown, rows
// how many fit, and hover the lit entry or -1. moved turns true once the pointer has lit a
// different entry, and only then can a button release choose one.
struct ListState : ControlState {
  HWND combo = nullptr;
  int top = 0;
  int hover = -1;
  int rows = 1;
  bool moved = false;
};

// The state is made on first use and the cast is unchecked, so call this only for a combo field: a
// list popup keeps a ListState in the same place.
ComboState& combo(Window& w) {
  if (!w.control) w.control = std::make_unique<ComboState>();
  return static_cast<ComboState&>(*w.control);
}

ListState& list(Window& w) {
  if (!w.control) w.control = std::make_unique<ListState>();
  return static_cast<ListState&>(*w.control);
}

int itemHeight() { return gdi::dialogFont().height() + 2; }
// The list's lines inside the field's sunken bevel (two rings) and its selection's inset.
int fieldHeight() { return itemHeight() + 6 * style::line(); }

// Ignores case, and a text that is the start of another sorts before it: "Ab" against "abc"
// matches for two characters, then gives -1 on length.
int compareText(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // tolower is undefined for negative values other than EOF, so characters above 127 must pass
    // through uint8_t.
    const int ca = std::tolower(uint8_t(a[i])), cb = std::tolower(uint8_t(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// SendMessage runs the parent's handler before it returns, so by then the combo may have been
// changed or even destroyed.
void notify(Window& w, int code) {
  SendMessage(w.parent, WM_COMMAND, MAKELPARAM(w.id, code), reinterpret_cast<LPARAM>(w.handle));
}

// An index of -1 clears the selection. One that is out of range or already selected changes
// nothing and sends nothing, so the parent hears only of real changes, and only when byUser is
// set.
void select(Window& w, int index, bool byUser) {
  ComboState& s = combo(w);
  if (index < -1 || index >= int(s.items.size())) return;
  if (s.selection == index) return;
  s.selection = index;
  invalidate(w, nullptr, false);
  if (Window* l = find(s.list)) {
    ListState& ls = list(*l);
    ls.hover = index;
    // Scrolls an open list just far enough to show the entry: with 5 rows and top 0, index 7 gives
    // top 3, which puts it on the last row.
    if (index >= 0 && index < ls.top) ls.top = index;
    if (index >= ls.top + ls.rows) ls.top = index - ls.rows + 1;
    invalidate(*l, nullptr, false);
  }
  // Kept last, because the parent's handler may destroy w.
  if (byUser) notify(w, CBN_SELCHANGE);
}

void closeUp(Window& w) {
  ComboState& s = combo(w);
  // Clearing the handle before the popup is destroyed makes a call nested in the steps below
  // return at once, so there is one DestroyWindow and one CBN_CLOSEUP for each popup.
  HWND l = std::exchange(s.list, nullptr);
  if (!l) return;
  if (GetCapture() == l) ReleaseCapture();
  DestroyWindow(l);
  invalidate(w, nullptr, false);
  notify(w, CBN_CLOSEUP);
}

void dropDown(Window& w) {
  ComboState& s = combo(w);
  if (s.list) return;
  // Sent before the entries are counted, so a parent that fills the combo in its handler gets a
  // popup sized for the new entries.
  notify(w, CBN_DROPDOWN);
  RECT r;
  GetWindowRect(w.handle, &r);
  const int ih = itemHeight();
  // Whole entries that fit in the template's height below the field: 100 high, with a field of 21
  // and entries of 15, gives 79 / 15 = 5 rows. Three entries shrink the popup to 3 rows, and an
  // empty combo still gets one blank row. The minimum of 1 also keeps the limits of the clamp
  // below in order.
  const int rows = std::max(1, (s.droppedHeight - fieldHeight()) / ih);
  const int shown = std::clamp(int(s.items.size()), 1, rows);
  HWND l = CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", WS_POPUP | WS_BORDER, r.left, r.bottom, r.right - r.left,
                          shown * ih + 2 * frameSize(WS_BORDER), w.handle, nullptr, nullptr, nullptr);
  Window* lw = find(l);
  if (!lw) return;
  ListState& ls = list(*lw);
  ls.combo = w.handle;
  ls.rows = shown;
  ls.hover = s.selection;
  // Puts the selection on the last row where it can: 20 entries, 5 rows and selection 7 give top
  // 3. With no selection the list starts at 0.
  ls.top = std::clamp(s.selection - shown + 1, 0, std::max(0, int(s.items.size()) - shown));
  s.list = l;
  ShowWindow(l, SW_SHOW);
  // Capture also brings clicks outside the popup to listMouse, which closes the list on them.
  SetCapture(l);
  invalidate(w, nullptr, false);
}

void paintField(Window& w) {
  ComboState& s = combo(w);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w.handle, &ps);
  SelectObject(dc, w.font ? w.font : gdi::dialogFontHandle());
  RECT r;
  GetClientRect(w.handle, &r);
  style::bevel(dc, r, style::Bevel::Sunken);
  const bool disabled = (w.style & WS_DISABLED) != 0;
  const int l = style::line(), edge = 2 * l, button = GetSystemMetrics(SM_CXVSCROLL);
  RECT text{r.left + edge, r.top + edge, r.right - edge - button, r.bottom - edge};
  // While the list is open the highlight is shown there, so the field drops its own.
  const bool focused = GetFocus() == w.handle && !s.list;
  style::fill(dc, text, disabled ? style::kFace : style::kWindow);
  if (s.selection >= 0) {
    RECT sel{text.left + l, text.top + l, text.right - l, text.bottom - l};
    if (focused) style::fill(dc, sel, style::kSelection);
    RECT t{sel.left + style::px(2), sel.top, sel.right, sel.bottom};
    style::label(dc, t, s.items[size_t(s.selection)].c_str(), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                 focused ? style::kSelectionText : style::kText, disabled);
    if (focused) style::focusRect(dc, sel);
  } else if (focused) {
    style::focusRect(dc, RECT{text.left + l, text.top + l, text.right - l, text.bottom - l});
  }
  style::arrowButton(dc, RECT{r.right - edge - button, r.top + edge, r.right - edge, r.bottom - edge},
                     style::Arrow::Down, s.list != nullptr, disabled);
  EndPaint(w.handle, &ps);
}

void paintList(Window& w) {
  ListState& ls = list(w);
  Window* cw = find(ls.combo);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w.handle, &ps);
  SelectObject(dc, gdi::dialogFontHandle());
  RECT r;
  GetClientRect(w.handle, &r);
  style::fill(dc, r, style::kWindow);
  // With the combo gone there are no entries to draw, but BeginPaint still needs its EndPaint.
  if (!cw) {
    EndPaint(w.handle, &ps);
    return;
  }
  ComboState& s = combo(*cw);
  const int ih = itemHeight(), count = int(s.items.size());
  const bool scroll = count > ls.rows;
  const int right = scroll ? r.right - GetSystemMetrics(SM_CXVSCROLL) : r.right;
  for (int row = 0; row < ls.rows && ls.top + row < count; ++row) {
    const int i = ls.top + row;
    RECT item{r.left, r.top + row * ih, right, r.top + (row + 1) * ih};
    const bool lit = i == ls.hover;
    if (lit) style::fill(dc, item, style::kSelection);
    RECT t{item.left + style::px(2), item.top, item.right, item.bottom};
    style::label(dc, t, s.items[size_t(i)].c_str(), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                 lit ? style::kSelectionText : style::kText, false);
  }
  if (scroll) style::scrollBar(dc, RECT{right, r.top, r.right, r.bottom}, count, ls.rows, ls.top);
  EndPaint(w.handle, &ps);
}

void scrollTo(Window& lw, int top) {
  ListState& ls = list(lw);
  Window* cw = find(ls.combo);
  if (!cw) return;
  const int count = int(combo(*cw).items.size());
  // Keeps the last page full: 20 entries in 5 rows allow tops from 0 to 15, and a list that fits
  // stays at 0.
  top = std::clamp(top, 0, std::max(0, count - ls.rows));
  if (top == ls.top) return;
  ls.top = top;
  invalidate(lw, nullptr, false);
}

void listMouse(Window& lw, UINT message, POINT p) {
  ListState& ls = list(lw);
  Window* cw = find(ls.combo);
  if (!cw) return;
  ComboState& s = combo(*cw);
  RECT r;
  GetClientRect(lw.handle, &r);
  const int count = int(s.items.size());
  const bool scroll = count > ls.rows;
  const int barLeft = scroll ? r.right - GetSystemMetrics(SM_CXVSCROLL) : r.right;
  const bool inside = PtInRect(&r, p);
  const bool onItems = inside && p.x < barLeft;
  // inside rules out a negative p.y, so the division gives the row: top 3, p.y 32 and entries 15
  // high give 3 + 2 = 5. The index can still lie past the last entry, hence the tests against
  // count below.
  const int index = onItems ? ls.top + p.y / itemHeight() : -1;
  if (message == WM_MOUSEMOVE) {
    if (onItems && index < count && index != ls.hover) {
      ls.hover = index;
      ls.moved = true;
      invalidate(lw, nullptr, false);
    }
    return;
  }
  if (message == WM_LBUTTONDOWN) {
    if (!inside) {
      closeUp(*cw);
      return;
    }
    if (!onItems) {
      const int w = GetSystemMetrics(SM_CXVSCROLL);
      RECT bar{barLeft, r.top, r.right, r.bottom};
      RECT thumb = style::scrollThumb(bar, count, ls.rows, ls.top);
      // The ends of the bar are squares as high as the bar is wide and move by one entry; the
      // track above or below the thumb moves by a page. A press on the thumb does nothing, and the
      // list stays open in each case.
      if (p.y < r.top + w)
        scrollTo(lw, ls.top - 1);
      else if (p.y >= r.bottom - w)
        scrollTo(lw, ls.top + 1);
      else if (p.y < thumb.top)
        scrollTo(lw, ls.top - ls.rows);
      else if (p.y >= thumb.bottom)
        scrollTo(lw, ls.top + ls.rows);
      return;
    }
    if (index < count) {
      // select notifies the parent, which may destroy the combo, so the handle is saved and looked
      // up again before closing.
      HWND comboHandle = cw->handle;
      select(*cw, index, true);
      if (Window* again = find(comboHandle)) closeUp(*again);
    }
    return;
  }
  // Lets one drag open the list and choose from it: press on the field, move onto an entry,
  // release. Without the test of moved, the release that ends the opening click could choose an
  // entry.
  if (message == WM_LBUTTONUP && ls.moved && onItems && index < count) {
    HWND comboHandle = cw->handle;
    select(*cw, index, true);
    if (Window* again = find(comboHandle)) closeUp(*again);
  }
}

bool key(Window& w, int vk) {
  ComboState& s = combo(w);
  const int count = int(s.items.size());
  const bool alt = GetKeyState(VK_MENU) < 0;
  // Handled before the test for an empty combo, so that a list with no entries can still be opened
  // and closed by key.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (s.list)
      closeUp(w);
    else
      dropDown(w);
    return true;
  }
  if (s.list && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    closeUp(w);
    return true;
  }
  if (count == 0) return false;
  // The page keys move by the visible rows while the list is open and by one entry while it is
  // closed. With nothing selected, Down gives -1 + 1 = 0 and Up is raised from -2 to 0, so both
  // land on the first entry.
  int page = 1;
  if (Window* l = find(s.list)) page = list(*l).rows;
  int next = s.selection;
  switch (vk) {
    case VK_UP:
    case VK_LEFT: next = std::max(0, s.selection - 1); break;
    case VK_DOWN:
    case VK_RIGHT: next = std::min(count - 1, s.selection + 1); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    case VK_PRIOR: next = std::max(0, s.selection - page); break;
    case VK_NEXT: next = std::min(count - 1, s.selection + page); break;
    default: return false;
  }
  select(w, next, true);
  return true;
}

}  // namespace

LRESULT comboProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  ComboState& s = combo(*w);
  switch (message) {
    case WM_CREATE:
      // The full height must be saved before the window shrinks to the field alone; dropDown works
      // out its rows from it.
      s.droppedHeight = w->rect.bottom - w->rect.top;
      MoveWindow(h, w->rect.left, w->rect.top, w->rect.right - w->rect.left, fieldHeight(), FALSE);
      return 0;
    case WM_PAINT: paintField(*w); return 0;
    case WM_ERASEBKGND: return 1;
    // While the list is open, IsDialogMessage has to leave Enter and Escape alone, so that they
    // close the list here and do not press a dialog button.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.list ? DLGC_WANTALLKEYS : 0);
    case WM_LBUTTONDOWN:
      if (w->style & WS_DISABLED) return 0;
      SetFocus(h);
      // SetFocus sends messages, and a handler may have destroyed the combo.
      if (find(h)) {
        if (s.list)
          closeUp(*w);
        else
          dropDown(*w);
      }
      return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (key(*w, int(wp))) return 0;
      return message == WM_SYSKEYDOWN ? DefWindowProc(h, message, wp, lp) : 0;
    case WM_CHAR: {
      const int c = std::tolower(int(wp));
      const int count = int(s.items.size());
      if (c < ' ' || count == 0) return 0;
      for (int k = 1; k <= count; ++k) {
        // Searches from the entry after the selection and wraps round, so repeating a letter steps
        // through its matches. With 5 entries, selection 3 tries 4, 0, 1, 2 and last 3 itself;
        // selection -1 starts at 0, which is why count is added.
        const int i = (s.selection + k + count) % count;
        if (!s.items[size_t(i)].empty() && std::tolower(uint8_t(s.items[size_t(i)][0])) == c) {
          select(*w, i, true);
          break;
        }
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      if (Window* l = find(s.list)) return SendMessage(l->handle, message, wp, lp);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (message == WM_KILLFOCUS) closeUp(*w);
      invalidate(*w, nullptr, false);
      return 0;
    case WM_ENABLE: invalidate(*w, nullptr, true); return 0;
    case WM_DESTROY: closeUp(*w); return 0;
    case CB_ADDSTRING: {
      if (!lp) return CB_ERR;
      std::string text = reinterpret_cast<const char*>(lp);
      size_t at = s.items.size();
      // upper_bound puts a new entry after those that compare equal, so equal texts keep the order
      // in which they were added.
      if (w->style & CBS_SORT)
        at = size_t(std::upper_bound(s.items.begin(), s.items.end(), text,
                                     [](const std::string& a, const std::string& b) { return compareText(a, b) < 0; }) -
                    s.items.begin());
      s.items.insert(s.items.begin() + ptrdiff_t(at), text);
      // An entry inserted at or before the selection pushes the selected text down one, and the
      // index follows it. A selection of -1 is never shifted, since at is at least 0.
      if (s.selection >= int(at)) ++s.selection;
      invalidate(*w, nullptr, false);
      return LRESULT(at);
    }
    case CB_RESETCONTENT:
      closeUp(*w);
      s.items.clear();
      s.selection = -1;
      invalidate(*w, nullptr, false);
      return 0;
    case CB_GETCOUNT: return LRESULT(s.items.size());
    case CB_GETCURSEL: return s.selection;
    case CB_SETCURSEL:
      if (int(wp) >= int(s.items.size())) {
        select(*w, -1, false);
        return CB_ERR;
      }
      select(*w, int(intptr_t(wp)), false);
      return s.selection;
    case CB_GETLBTEXTLEN:
      if (wp >= s.items.size()) return CB_ERR;
      return LRESULT(s.items[wp].size());
    case CB_GETLBTEXT:
      if (wp >= s.items.size() || !lp) return CB_ERR;
      std::strcpy(reinterpret_cast<char*>(lp), s.items[wp].c_str());
      return LRESULT(s.items[wp].size());
    case CB_SHOWDROPDOWN:
      if (wp)
        dropDown(*w);
      else
        closeUp(*w);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s.list ? TRUE : FALSE;
    case WM_GETTEXT: {
      if (!lp || wp == 0) return 0;
      const std::string text = s.selection >= 0 ? s.items[size_t(s.selection)] : std::string();
      // wp counts the terminating zero: "Hello" with wp 4 copies "Hel" and returns 3.
      const size_t n = std::min(size_t(wp) - 1, text.size());
      std::memcpy(reinterpret_cast<char*>(lp), text.data(), n);
      reinterpret_cast<char*>(lp)[n] = 0;
      return LRESULT(n);
    }
    case WM_GETTEXTLENGTH: return s.selection >= 0 ? LRESULT(s.items[size_t(s.selection)].size()) : 0;
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    default: return DefWindowProc(h, message, wp, lp);
  }
}

LRESULT comboListProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  // The casts keep the sign, as capture also reports positions left of or above the popup: 0xFFFB
  // means -5.
  const POINT p{int16_t(LOWORD(uintptr_t(lp))), int16_t(HIWORD(uintptr_t(lp)))};
  switch (message) {
    case WM_PAINT: paintList(*w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: listMouse(*w, message, p); return 0;
    case WM_RBUTTONDOWN:
      if (Window* cw = find(list(*w).combo)) closeUp(*cw);
      return 0;
    case WM_MOUSEWHEEL: {
      const int steps = int16_t(HIWORD(wp)) / 120;
      // Each full 120 of wheel travel moves three entries, positive towards the top: 240 at top 10
      // gives 10 - 6 = 4.
      scrollTo(*w, list(*w).top - 3 * steps);
      return 0;
    }
    default: return DefWindowProc(h, message, wp, lp);
  }
}

}  // namespace user
