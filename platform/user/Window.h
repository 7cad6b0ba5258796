#pragma once
// The window records behind HWND handles: finding them, their non-client metrics and coordinates,
// and device contexts on them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gdi/DeviceContext.h"
#include "host/Host.h"
#include "winuser.h"
#include "Rect.h"

namespace user {

struct WindowClass;  // Classes.h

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

}  // namespace user
