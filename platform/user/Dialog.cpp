// The dialog manager: dialogs built from templates in dialog units, the default dialog procedure,
// keyboard navigation, the modal loop and the helpers on dialog items.

#include <algorithm>
#include <cstring>

#include "user/Platform.h"
#include "user/Resources.h"
#include "Window.h"
#include "Classes.h"

namespace user {

namespace {

// Builds dialogs from templates, moves the focus among their controls and runs the modal loop.
// CreateDialogIndirectParam makes a hidden window and its controls, sends WM_INITDIALOG and then
// shows the dialog if the template asks for it. runModalLoop offers messages to IsDialogMessage,
// which turns keys into focus moves and WM_COMMAND, while DefDlgProc lets the dialog's own
// procedure answer first and then supplies the defaults. EndDialog only sets a flag that the loop
// tests. A handler may destroy the dialog, so a Window pointer kept across a sent message can be
// stale; the handle is what to look up again.
int muldiv(int a, int b, int c) { return int((int64_t(a) * b + (a >= 0 ? c / 2 : -c / 2)) / c); }

// A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
// height, with halves rounded away from zero: x 7 at base width 6 is 42 / 4 = 10.5, so 11. Sizes
// are rounded apart from positions, so controls with equal units get equal pixels wherever they
// stand.
RECT toPixels(const Window& dialog, int x, int y, int cx, int cy) {
  const int bx = dialog.baseUnitX, by = dialog.baseUnitY;
  const int left = muldiv(x, bx, 4), top = muldiv(y, by, 8);
  return RECT{left, top, left + muldiv(cx, bx, 4), top + muldiv(cy, by, 8)};
}

bool usable(const Window& w) { return w.visible && !(w.style & WS_DISABLED); }

HWND firstTabStop(Window& dialog) {
  for (HWND c : dialog.children)
    if (Window* w = find(c))
      if ((w->style & WS_TABSTOP) && usable(*w)) return c;
  return nullptr;
}

// The remembered control counts only while it still exists, is a direct child and can take the
// focus; otherwise the first tab stop is used, or null if there is none.
HWND focusTarget(Window& dialog) {
  Window* last = find(dialog.lastFocus);
  if (last && last->parent == dialog.handle && usable(*last)) return last->handle;
  return firstTabStop(dialog);
}

int defaultId(Window& dialog) {
  for (HWND c : dialog.children)
    if (Window* w = find(c))
      if (w->className == "BUTTON" && (w->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) return w->id;
  return IDOK;
}

bool isPushButton(const Window& w) {
  return w.className == "BUTTON" &&
         ((w.style & BS_TYPEMASK) == BS_PUSHBUTTON || (w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
}

// The control Enter presses: a focused push button, else the default one.
void pressDefault(Window& dialog) {
  Window* focus = find(GetFocus());
  int id = 0;
  if (focus && focus->parent == dialog.handle && isPushButton(*focus)) {
    id = focus->id;
  } else {
    // Asked by message and not through defaultId directly, so that the dialog's own procedure can
    // name another default.
    const LRESULT def = SendMessage(dialog.handle, DM_GETDEFID, 0, 0);
    id = HIWORD(uintptr_t(def)) == DC_HASDEFID ? LOWORD(uintptr_t(def)) : IDOK;
  }
  HWND ctl = GetDlgItem(dialog.handle, id);
  // A disabled button blocks the command, but an id with no control still sends it, with a null
  // handle, so Enter works in a dialog without an OK button.
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessage(dialog.handle, WM_COMMAND, MAKELPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

}  // namespace

intptr_t runModalLoop(HWND dialog) {
  Window* w = find(dialog);
  if (!w) return -1;
  HWND owner = w->owner;
  // Only an owner that was enabled is disabled here and enabled again later. One already disabled,
  // say by another modal dialog, stays that way.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  // The procedure may have called EndDialog during WM_INITDIALOG; the dialog then never appears
  // and its result is returned directly.
  if (!w->endDialog) {
    ShowWindow(dialog, SW_SHOW);
    SetActiveWindow(dialog);
  }
  MSG msg;
  // Looked up on every round, because the message just handled may have destroyed the dialog or
  // ended it.
  while ((w = find(dialog)) && !w->endDialog) {
    // GetMessage returns 0 for WM_QUIT and takes it off the queue, so it is posted again for the
    // loop outside this one.
    if (!GetMessage(&msg, nullptr, 0, 0)) {
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (!IsDialogMessage(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
  // The owner is enabled before the dialog is hidden, because a disabled window cannot take over
  // the activation.
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  w = find(dialog);
  const intptr_t result = w ? w->endResult : -1;
  if (w) {
    ShowWindow(dialog, SW_HIDE);
    if (owner && IsWindow(owner) && IsWindowVisible(owner)) SetActiveWindow(owner);
  }
  return result;
}

host::WindowId hostWindowOf(HWND hwnd) {
  Window* w = topLevel(find(hwnd));
  return w ? w->hostId : 0;
}

// Gives a client position both relative to the top-level window and on the screen. With the client
// area at (110, 130), the top-level window at (100, 100) and the point (5, 5), x and y are 15 and
// 35 and the screen position is (115, 135). For an unknown window only kind and button are filled
// in.
host::Event pointerEvent(HWND hwnd, POINT client, host::Event::Kind kind, host::Button button) {
  host::Event e;
  e.kind = kind;
  e.button = button;
  Window* w = find(hwnd);
  Window* top = topLevel(w);
  if (!w || !top) return e;
  e.window = top->hostId;
  POINT o = screenOrigin(*w);
  e.x = o.x + client.x - top->rect.left;
  e.y = o.y + client.y - top->rect.top;
  e.onScreen = true;
  e.screenX = o.x + client.x;
  e.screenY = o.y + client.y;
  return e;
}

}  // namespace user

using user::find;
using user::Window;

HWND CreateDialogIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc, LPARAM param) {
  // The pointer must lead to a user::DialogTemplate; the cast does not check it.
  const auto* t = static_cast<const user::DialogTemplate*>(dialogTemplate);
  if (!t) return nullptr;
  user::registerBuiltinClasses();
  gdi::Font& font = gdi::dialogFont();
  const int bx = font.averageWidth(), by = font.height();
  RECT client{0, 0, user::muldiv(t->cx, bx, 4), user::muldiv(t->cy, by, 8)};
  // Held back so that the window stays hidden while its controls are made and WM_INITDIALOG runs;
  // the template's own flag is read again at the end.
  const DWORD style = t->style & ~WS_VISIBLE;
  // The template's size is that of the client area, so the frame is added around it.
  AdjustWindowRectEx(&client, style, FALSE, t->exStyle);
  POINT at{user::muldiv(t->x, bx, 4), user::muldiv(t->y, by, 8)};
  if (Window* o = user::topLevel(find(owner))) {
    POINT oc = user::screenOrigin(*o);
    at.x += oc.x;
    at.y += oc.y;
  }
  const int width = client.right - client.left, height = client.bottom - client.top;
  const host::Mode screen = host::current().desktopMode();
  // Keeps the whole window on the screen: width 200 on a screen of 640 turns x 500 into 440. A
  // dialog larger than the screen starts at 0, and max keeps the limits of the clamp in order.
  at.x = std::clamp<int>(at.x, 0, std::max(0, screen.width - width));
  at.y = std::clamp<int>(at.y, 0, std::max(0, screen.height - height));
  HWND h = CreateWindowEx(t->exStyle, "#32770", t->caption, style, at.x, at.y, width, height, owner, nullptr, instance,
                          nullptr);
  Window* w = find(h);
  if (!w) return nullptr;
  w->isDialog = true;
  // Set only once the window exists, so the dialog procedure does not see the messages sent while
  // CreateWindowEx runs.
  w->dialogProc = proc;
  w->baseUnitX = bx;
  w->baseUnitY = by;
  w->font = gdi::dialogFontHandle();
  for (const user::DialogItem& item : t->items) {
    RECT r = user::toPixels(*w, item.x, item.y, item.cx, item.cy);
    HWND c = CreateWindowEx(item.exStyle, item.className, item.text, item.style | WS_CHILD | WS_VISIBLE, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, h, reinterpret_cast<HMENU>(intptr_t(item.id)), instance,
                            nullptr);
    if (!c) {
      // One control that cannot be made fails the whole dialog, and the half-built window must not
      // be left behind.
      DestroyWindow(h);
      return nullptr;
    }
    SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(w->font), 0);
  }
  HWND first = user::firstTabStop(*w);
  // The focus is only remembered here, as the window is still hidden; DefDlgProc applies it
  // through focusTarget on activation. A control already recorded during WM_INITDIALOG is kept.
  if (SendMessage(h, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && (w = find(h)) && !w->lastFocus)
    w->lastFocus = first;
  if (!(w = find(h))) return nullptr;
  if (t->style & WS_VISIBLE) {
    ShowWindow(h, SW_SHOW);
    SetActiveWindow(h);
  }
  return h;
}

// Returns -1 if the dialog could not be made. The loop only hides the window, so it is destroyed
// here, after the result has been read.
intptr_t DialogBoxIndirectParam(HINSTANCE instance, const void* dialogTemplate, HWND owner, DLGPROC proc,
                                LPARAM param) {
  HWND h = CreateDialogIndirectParam(instance, dialogTemplate, owner, proc, param);
  if (!h) return -1;
  const intptr_t result = user::runModalLoop(h);
  DestroyWindow(h);
  return result;
}

BOOL EndDialog(HWND dialog, intptr_t result) {
  Window* w = find(dialog);
  if (!w || !w->isDialog) return FALSE;
  // The window stays alive, so the handler that called this can go on using it; runModalLoop sees
  // the flag once that message is done.
  w->endDialog = true;
  w->endResult = result;
  return TRUE;
}

LRESULT DefDlgProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  if (w->dialogProc) {
    // Cleared before each call so that an answer left from an earlier message is not returned for
    // this one.
    w->dialogResult = 0;
    const intptr_t r = w->dialogProc(h, message, wp, lp);
    if (!(w = find(h))) return 0;
    if (r) {
      // A nonzero return normally means "handled", with the answer in dialogResult. For these
      // messages the return value is itself the answer, such as a brush for the colour messages.
      switch (message) {
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC: return r;
        default: return w->dialogResult;
      }
    }
  }
  switch (message) {
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(h, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CLOSE:
      // Closing acts as Cancel and destroys nothing here: the procedure decides what to do.
      // Posting lets the current message finish first.
      PostMessage(h, WM_COMMAND, MAKELPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(h, IDCANCEL)));
      return 0;
    case DM_GETDEFID: return MAKELPARAM(user::defaultId(*w), DC_HASDEFID);
    case WM_ACTIVATE:
      if (LOWORD(wp))
        if (HWND f = user::focusTarget(*w)) SetFocus(f);
      return 0;
    case WM_SETFOCUS:
      if (HWND f = user::focusTarget(*w)) SetFocus(f);
      return 0;
    case WM_RBUTTONUP: {
      POINT p{int16_t(LOWORD(uintptr_t(lp))), int16_t(HIWORD(uintptr_t(lp)))};
      ClientToScreen(h, &p);
      if (w->style & WS_SYSMENU) PostMessage(h, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(p.x, p.y));
      return 0;
    }
    case WM_NEXTDLGCTL: {
      // With lp set, wp is the control to focus; otherwise wp is a direction, where nonzero means
      // backwards.
      HWND next = lp ? reinterpret_cast<HWND>(wp) : GetNextDlgTabItem(h, GetFocus(), wp != 0);
      if (next) SetFocus(next);
      return 0;
    }
    case WM_INITDIALOG: return TRUE;
    default: return DefWindowProc(h, message, wp, lp);
  }
}

// TRUE means the message has been dealt with, including dispatch, so the caller must not dispatch
// it again. Messages for windows outside the dialog give FALSE.
BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !find(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  Window* w = find(dialog);
  if (msg->message == WM_KEYDOWN) {
    // The control is asked first which keys it wants. A break below leaves the key to it through
    // the normal dispatch, which is how an open combo list gets Enter and Escape.
    const LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (!(code & DLGC_WANTALLKEYS)) {
      switch (msg->wParam) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          if (HWND next = GetNextDlgTabItem(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          const bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
          if (next && next != GetFocus()) {
            SetFocus(next);
            Window* n = find(next);
            // Arrowing onto an automatic radio button also clicks it, so the choice follows the
            // focus within the group.
            if (n && n->className == "BUTTON" && (n->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessage(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_RETURN: user::pressDefault(*w); return TRUE;
        case VK_ESCAPE:
          SendMessage(dialog, WM_COMMAND, MAKELPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
          return TRUE;
        default: break;
      }
    }
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

// Searches direct children only; if several share an id, the first in child order is returned.
HWND GetDlgItem(HWND dialog, int id) {
  Window* w = find(dialog);
  if (!w) return nullptr;
  for (HWND c : w->children)
    if (Window* cw = find(c))
      if (cw->id == id) return c;
  return nullptr;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wp, LPARAM lp) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessage(c, message, wp, lp) : 0;
}

// Ids from first to last, both included, are set or cleared. A check outside that range leaves all
// of them cleared.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  Window* w = find(dialog);
  if (!w) return FALSE;
  for (HWND c : w->children) {
    Window* cw = find(c);
    if (!cw || cw->id < first || cw->id > last) continue;
    SendMessage(c, BM_SETCHECK, cw->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

// A missing control gives 0, the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0)); }

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  if (!GetDlgItem(dialog, id)) return FALSE;
  SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  Window* w = find(dialog);
  if (!w) return nullptr;
  std::vector<HWND> stops;
  for (HWND c : w->children)
    if (Window* cw = find(c))
      if ((cw->style & WS_TABSTOP) && user::usable(*cw)) stops.push_back(c);
  if (stops.empty()) return nullptr;
  // Where the control stands among all children decides what comes next, tab stop or not.
  auto& kids = w->children;
  auto pos = std::find(kids.begin(), kids.end(), control);
  if (pos == kids.end()) return previous ? stops.back() : stops.front();
  const size_t at = size_t(pos - kids.begin());
  const size_t n = kids.size();
  // Walks all the children from the control's place and wraps round: of 5 children, going back
  // from 0 tries (0 + 5 - 1) % 5 = 4 first. The last step is the control itself, so a lone tab
  // stop yields itself.
  for (size_t k = 1; k <= n; ++k) {
    const size_t i = previous ? (at + n - k) % n : (at + k) % n;
    if (std::find(stops.begin(), stops.end(), kids[i]) != stops.end()) return kids[i];
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  Window* w = find(dialog);
  Window* c = find(control);
  if (!w || !c || c->parent != dialog) return nullptr;
  auto& kids = w->children;
  const size_t at = size_t(std::find(kids.begin(), kids.end(), control) - kids.begin());
  // A group runs from the nearest WS_GROUP child at or before the control up to the next one, or
  // to the ends of the list where there is none.
  size_t start = at;
  while (start > 0) {
    Window* k = find(kids[start]);
    if (k && (k->style & WS_GROUP)) break;
    --start;
  }
  size_t end = at + 1;
  while (end < kids.size()) {
    Window* k = find(kids[end]);
    if (k && (k->style & WS_GROUP)) break;
    ++end;
  }
  const size_t n = end - start;
  for (size_t k = 1; k <= n; ++k) {
    // Wraps within the group alone. With a group at 2 to 4 and the control at 4, forward gives 2 +
    // (2 + 1) % 3 = 2 and back gives 2 + (2 + 3 - 1) % 3 = 3.
    const size_t i = start + (previous ? (at - start + n - k) % n : (at - start + k) % n);
    Window* cand = find(kids[i]);
    if (cand && user::usable(*cand) && !(cand->className == "BUTTON" && (cand->style & BS_TYPEMASK) == BS_GROUPBOX))
      return kids[i];
  }
  return control;
}
