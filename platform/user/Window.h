#pragma once
// The window records behind HWND handles, and what the files of this folder share about them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdi/DeviceContext.h"
#include "host/Host.h"
#include "user/winuser.h"

namespace user {

struct WindowClass {
  std::string name;
  WNDCLASS wc{};
};

// State a built-in control keeps beside its window.
struct ControlState {
  virtual ~ControlState() = default;
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* cls = nullptr;
  std::string className;
  WNDPROC proc = nullptr;
  DWORD style = 0, exStyle = 0;
  std::string text;
  RECT rect{};  // window rectangle: on the screen for top-level windows, in the parent's client area for children
  HWND parent = nullptr;  // children
  HWND owner = nullptr;   // top-level windows
  std::vector<HWND> children;
  int id = 0;
  intptr_t userData = 0;
  intptr_t dialogResult = 0;
  host::WindowId hostId = 0;  // top-level windows only
  bool visible = false;
  bool destroying = false;
  bool minimized = false;
  RECT restoreRect{};
  RECT beforeCover{};  // the window rectangle before a display mode made it cover the screen
  bool covering = false;
  RECT update{};  // client coordinates; empty when nothing is to be painted
  bool needPaint = false, needErase = false, needFrame = false;
  RECT dirty{};  // top-level windows: painted since the last present, window coordinates
  HFONT font = nullptr;
  HICON bigIcon = nullptr, smallIcon = nullptr;
  HMENU sysMenu = nullptr;
  HWND lastFocus = nullptr;  // dialogs: the control to focus again on activation
  std::unique_ptr<ControlState> control;
  // Dialogs.
  bool isDialog = false;
  DLGPROC dialogProc = nullptr;
  bool endDialog = false;
  intptr_t endResult = 0;
  int baseUnitX = 0, baseUnitY = 0;
};

Window* find(HWND hwnd);
Window* topLevel(Window* w);
std::vector<HWND> topLevelWindows();  // in creation order

// Non-client metrics of a style: frame thickness and caption height.
int frameSize(DWORD style);
int captionHeight(DWORD style);
RECT clientInWindow(const Window& w);  // the client area in window coordinates
POINT clientOrigin(const Window& w);   // the client origin in its top-level's framebuffer
POINT screenOrigin(const Window& w);   // the client origin on the screen

// Pixels of a top-level window's framebuffer (the whole window rectangle), 0x00RRGGBB.
gdi::Target framebufferTarget(const Window& top);
// A device context on a window: its client area, or (`whole`) its whole window rectangle, clipped
// to `clip` (in the same coordinates) when given.
HDC makeDC(const Window& w, bool whole, const RECT* clip);

// Painting and presenting.
void invalidate(Window& w, const RECT* clientRect, bool erase);  // children that overlap as well
void invalidateFrame(Window& top);
void markDirty(Window& top, const RECT& windowRect);  // to be presented
void presentDirty();
void presentNow(Window& top);
Window* nextToPaint();
void paintFrame(Window& top);  // caption, borders, close box

// Input.
Window* childAt(Window& w, POINT clientPoint);                   // the deepest visible, enabled child under the point
void routeHostEvent(const host::Event& e);                       // turns a host event into posted messages
void nonClientDown(Window& top, POINT windowPoint, bool right);  // caption, close box, system menu icon
void beginDrag(Window& top, POINT windowPoint);
void focusAfterDestroy(Window& w);
void dropTimers(HWND hwnd);
void dropPosted(HWND hwnd);

// Built-in window classes: BUTTON, STATIC, COMBOBOX, the drop-down list and the popup menu.
void registerBuiltinClasses();
bool addClass(const WNDCLASS& wc);  // no refusal: the platform's own classes
LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboListProc(HWND, UINT, WPARAM, LPARAM);
LRESULT menuProc(HWND, UINT, WPARAM, LPARAM);

// The system menu of a window, opened at a screen point.
void openSystemMenu(Window& top, POINT at, bool keyboard);

// Dialogs.
LRESULT dialogKey(Window& dialog, MSG* msg, bool* handled);
bool isModalBlocked(const Window& top);  // disabled because a modal dialog it owns is up

RECT makeRect(int l, int t, int r, int b);
bool rectEmpty(const RECT& r);
RECT unionRect(const RECT& a, const RECT& b);
RECT intersectRect(const RECT& a, const RECT& b);
bool inRect(const RECT& r, POINT p);

}  // namespace user
