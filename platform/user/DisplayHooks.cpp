#include "DisplayHooks.h"

#include "ddraw/Objects.h"
#include "Paint.h"
#include "Window.h"

namespace user {

namespace {

// What DirectDraw needs to know of windows: where a client area lies, on the screen and in the
// top-level window's framebuffer; and that a mode change made a window cover the screen.
bool describeWindow(HWND hwnd, ddraw::WindowInfo* out) {
  Window* w = find(hwnd);
  Window* top = topLevel(w);
  if (!w || !top || !top->hostId) return false;
  out->host = top->hostId;
  const POINT screen = screenOrigin(*w);
  RECT client;
  GetClientRect(hwnd, &client);
  out->clientOnScreen = RECT{screen.x, screen.y, screen.x + client.right, screen.y + client.bottom};
  out->clientInFramebuffer = clientOrigin(*w);
  return true;
}

void coverScreen(HWND hwnd, int width, int height) {
  Window* w = find(hwnd);
  if (!w || w->parent) return;
  if (!w->covering) w->beforeCover = w->rect;
  w->covering = true;
  w->rect = RECT{0, 0, width, height};  // the host has already made the window cover the new mode
  invalidate(*w, nullptr, false);
}

void uncoverScreen(HWND hwnd) {
  Window* w = find(hwnd);
  if (!w || !w->covering) return;
  w->covering = false;
  const RECT r = w->beforeCover;
  MoveWindow(hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

}  // namespace

void installDisplayHooks() { ddraw::setWindowHooks(ddraw::WindowHooks{describeWindow, coverScreen, uncoverScreen}); }

}  // namespace user
