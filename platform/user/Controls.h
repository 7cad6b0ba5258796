#pragma once
// The built-in controls' window procedures, and finding the control under a point.

#include "Window.h"

namespace user {

LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboProc(HWND, UINT, WPARAM, LPARAM);
LRESULT comboListProc(HWND, UINT, WPARAM, LPARAM);

Window* childAt(Window& w, POINT clientPoint);  // the deepest visible, enabled child under the point

}  // namespace user
