// Push buttons, default push buttons, group boxes, automatic radio buttons and static controls.

#include <cstdlib>

#include "ddraw/Objects.h"
#include "Style.h"
#include "Window.h"
#include "Paint.h"
#include "Controls.h"

namespace user {

namespace {

// Draws and runs the BUTTON and STATIC controls from the messages that reach buttonProc and
// staticProc. The type bits in the style choose between push button, group box and automatic radio
// button, while the checked and pressed flags live in a state object hung on the window. Mouse,
// space key and BM_CLICK all end in click(), which settles the radio group before it sends
// WM_COMMAND to the parent. The default look of a push button depends on the focus, so a focus
// change also repaints the sibling push buttons. childAt walks down the window tree to find the
// control under a point.
struct ButtonState : ControlState {
  bool checked = false;
  bool pressed = false;  // drawn pushed in: the mouse is down on it, or space is held
  bool tracking = false;
};

// Creates the state on first use. The cast is unchecked, so pass only windows that buttonProc
// runs.
ButtonState& state(Window& w) {
  if (!w.control) w.control = std::make_unique<ButtonState>();
  return static_cast<ButtonState&>(*w.control);
}

DWORD kind(const Window& w) { return w.style & BS_TYPEMASK; }

HFONT fontOf(const Window& w) { return w.font ? w.font : gdi::dialogFontHandle(); }

// The push button that shows as default: the focused one, else the dialog's default id.
bool showsDefault(Window& w) {
  Window* parent = find(w.parent);
  if (!parent) return kind(w) == BS_DEFPUSHBUTTON;
  Window* focus = find(GetFocus());
  const bool focusOnPush = focus && focus->parent == w.parent && focus->className == "BUTTON" &&
                           (kind(*focus) == BS_PUSHBUTTON || kind(*focus) == BS_DEFPUSHBUTTON);
  // A focused push button takes the default look from its siblings, which matches pressDefault:
  // Enter presses the focused one.
  if (focusOnPush) return focus == &w;
  const LRESULT def = SendMessage(w.parent, DM_GETDEFID, 0, 0);
  // The reply carries DC_HASDEFID in its high word and the id in its low word. A parent that
  // answers otherwise leaves the choice to the button's own style.
  if (HIWORD(uintptr_t(def)) == DC_HASDEFID) return LOWORD(uintptr_t(def)) == w.id;
  return kind(w) == BS_DEFPUSHBUTTON;
}

// A focus change can give or take the default look of a button that gets no focus message itself,
// so the siblings are repainted too.
void repaintSiblingButtons(Window& w) {
  Window* parent = find(w.parent);
  if (!parent) return;
  for (HWND c : parent->children)
    if (Window* cw = find(c))
      if (cw->className == "BUTTON" && (kind(*cw) == BS_PUSHBUTTON || kind(*cw) == BS_DEFPUSHBUTTON))
        invalidate(*cw, nullptr, false);
}

// Auto radio buttons in the same group as `w` (from the WS_GROUP before it to the next one).
std::vector<Window*> groupOf(Window& w) {
  std::vector<Window*> out;
  Window* parent = find(w.parent);
  if (!parent) return out;
  auto& kids = parent->children;
  size_t at = 0;
  for (; at < kids.size(); ++at)
    if (kids[at] == w.handle) break;
  size_t start = at;
  while (start > 0) {
    Window* c = find(kids[start]);
    if (c && (c->style & WS_GROUP)) break;
    --start;
  }
  for (size_t i = start; i < kids.size(); ++i) {
    Window* c = find(kids[i]);
    if (!c) continue;
    // The first button may itself carry WS_GROUP, so only a later one ends the group. With
    // children A (WS_GROUP), B, C, D (WS_GROUP) and w = C, start goes back to 0 and the loop stops
    // at D.
    if (i > start && (c->style & WS_GROUP)) break;
    if (c->className == "BUTTON" && kind(*c) == BS_AUTORADIOBUTTON) out.push_back(c);
  }
  return out;
}

void setCheck(Window& w, bool on) {
  ButtonState& s = state(w);
  if (s.checked == on) return;
  s.checked = on;
  invalidate(w, nullptr, true);
}

void click(Window& w) {
  if (kind(w) == BS_AUTORADIOBUTTON) {
    for (Window* other : groupOf(w))
      if (other != &w) setCheck(*other, false);
    // Set after the others are cleared, so the parent finds one checked button in the group when
    // WM_COMMAND arrives.
    setCheck(w, true);
  }
  HWND h = w.handle, parent = w.parent;
  // Comes last because the parent's handler may destroy the button; neither this function nor its
  // callers touch the window afterwards.
  SendMessage(parent, WM_COMMAND, MAKELPARAM(w.id, BN_CLICKED), reinterpret_cast<LPARAM>(h));
}

void paint(Window& w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w.handle, &ps);
  SelectObject(dc, fontOf(w));
  RECT r;
  GetClientRect(w.handle, &r);
  ButtonState& s = state(w);
  const bool disabled = (w.style & WS_DISABLED) != 0;
  const bool focused = GetFocus() == w.handle;
  switch (kind(w)) {
    case BS_GROUPBOX: style::groupBox(dc, r, w.text.c_str(), disabled); break;
    case BS_AUTORADIOBUTTON: style::radio(dc, r, w.text.c_str(), s.checked, s.pressed, focused, disabled); break;
    default: style::pushButton(dc, r, w.text.c_str(), s.pressed, showsDefault(w), focused, disabled); break;
  }
  EndPaint(w.handle, &ps);
}

void paintStatic(Window& w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(w.handle, &ps);
  SelectObject(dc, fontOf(w));
  RECT r;
  GetClientRect(w.handle, &r);
  // staticProc answers WM_ERASEBKGND without drawing, so the background has to be filled here or
  // the old content would show through.
  style::fill(dc, r, style::kFace);
  if ((w.style & 0x1F) == SS_ICON) {
    HICON icon = reinterpret_cast<HICON>(w.userData);
    if (icon) DrawIcon(dc, 0, 0, icon);
  } else {
    UINT format = (w.style & SS_CENTER) ? DT_CENTER : DT_LEFT;
    if (w.style & SS_NOPREFIX) format |= DT_NOPREFIX;
    style::label(dc, r, w.text.c_str(), format | DT_WORDBREAK, style::kText, (w.style & WS_DISABLED) != 0);
  }
  EndPaint(w.handle, &ps);
}

}  // namespace

LRESULT buttonProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  ButtonState& s = state(*w);
  const bool group = kind(*w) == BS_GROUPBOX;
  switch (message) {
    case WM_PAINT: paint(*w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE:
      if (group) return DLGC_STATIC;
      if (kind(*w) == BS_AUTORADIOBUTTON) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      // A plain push button with the focus looks default but still answers DLGC_UNDEFPUSHBUTTON,
      // because both conditions must hold.
      return DLGC_BUTTON |
             (showsDefault(*w) && kind(*w) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
    case WM_LBUTTONDOWN:
      if (group || (w->style & WS_DISABLED)) return 0;
      SetFocus(h);
      // The capture keeps moves and the release coming here after the pointer leaves the button,
      // so a press can be called off outside it.
      SetCapture(h);
      s.tracking = true;
      s.pressed = true;
      invalidate(*w, nullptr, false);
      return 0;
    case WM_MOUSEMOVE:
      if (s.tracking) {
        RECT r;
        GetClientRect(h, &r);
        // With the capture held, the pointer can be left of or above the button, so each half is
        // read as signed: 0xFFFE is -2, not 65534.
        const bool inside = PtInRect(&r, POINT{int16_t(LOWORD(uintptr_t(lp))), int16_t(HIWORD(uintptr_t(lp)))});
        if (inside != s.pressed) {
          s.pressed = inside;
          invalidate(*w, nullptr, false);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (!s.tracking) return 0;
      s.tracking = false;
      ReleaseCapture();
      if (s.pressed) {
        // Cleared before click(), as the handler may destroy the window and s with it. A release
        // outside finds pressed false and does not click.
        s.pressed = false;
        invalidate(*w, nullptr, false);
        click(*w);
      }
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_SPACE && !group) {
        s.pressed = true;
        invalidate(*w, nullptr, false);
      }
      return 0;
    case WM_KEYUP:
      if (wp == VK_SPACE && s.pressed) {
        s.pressed = false;
        invalidate(*w, nullptr, false);
        click(*w);
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Drops a press held by the space bar, so the key-up that follows does not click.
      if (message == WM_KILLFOCUS && s.pressed) s.pressed = false;
      invalidate(*w, nullptr, false);
      repaintSiblingButtons(*w);
      return 0;
    case WM_ENABLE: invalidate(*w, nullptr, true); return 0;
    case BM_GETCHECK: return s.checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK: setCheck(*w, wp == BST_CHECKED); return 0;
    // Bits: 1 checked, 4 pressed, 8 focused. A checked button with the focus gives 9.
    case BM_GETSTATE: return (s.checked ? 1 : 0) | (s.pressed ? 4 : 0) | (GetFocus() == h ? 8 : 0);
    case BM_CLICK: click(*w); return 0;
    case BM_SETSTYLE:
      w->style = (w->style & ~BS_TYPEMASK) | (DWORD(wp) & BS_TYPEMASK);
      if (lp) invalidate(*w, nullptr, false);
      return 0;
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wp);
      if (lp) invalidate(*w, nullptr, true);
      return 0;
    default: return DefWindowProc(h, message, wp, lp);
  }
}

LRESULT staticProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  Window* w = find(h);
  if (!w) return 0;
  switch (message) {
    case WM_CREATE:
      // An icon control names its icon by number in its text: "#12" loads resource 12. A bare "#"
      // loads nothing.
      if ((w->style & 0x1F) == SS_ICON && w->text.size() > 1 && w->text[0] == '#')
        w->userData = reinterpret_cast<intptr_t>(LoadIcon(nullptr, MAKEINTRESOURCE(std::atoi(w->text.c_str() + 1))));
      return 0;
    case WM_PAINT: paintStatic(*w); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case STM_SETICON: {
      intptr_t old = w->userData;
      w->userData = intptr_t(wp);
      invalidate(*w, nullptr, true);
      return old;
    }
    case WM_SETFONT: w->font = reinterpret_cast<HFONT>(wp); return 0;
    default: return DefWindowProc(h, message, wp, lp);
  }
}

Window* childAt(Window& w, POINT p) {
  // Later children lie above earlier ones; group boxes let the pointer through.
  for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
    Window* c = find(*it);
    if (!c || !c->visible || (c->style & WS_DISABLED)) continue;
    if (c->className == "BUTTON" && kind(*c) == BS_GROUPBOX) continue;
    if (!inRect(c->rect, p)) continue;
    RECT cc = clientInWindow(*c);
    // Turns p from w's client coordinates into the child's: p (50,40), child at (30,20) and client
    // offset (2,2) give (18,18).
    return childAt(*c, POINT{p.x - c->rect.left - cc.left, p.y - c->rect.top - cc.top});
  }
  return &w;
}

}  // namespace user
