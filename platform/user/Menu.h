#pragma once
// Popup menus: their window procedure, and the system menu of a window.

#include "Window.h"

namespace user {

LRESULT menuProc(HWND, UINT, WPARAM, LPARAM);

// The system menu of a window, opened at a screen point.
void openSystemMenu(Window& top, POINT at, bool keyboard);

}  // namespace user
