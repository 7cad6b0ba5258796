#pragma once
// The non-client area of top-level windows: caption, borders, close box and system menu icon.

#include "Window.h"

namespace user {

void paintFrame(Window& top);
void nonClientDown(Window& top, POINT windowPoint, bool right);  // a press on the caption, close box or icon
void moveFromKeyboard(Window& top);  // the system menu's Move: arrows move, Enter places, Escape puts back

}  // namespace user
