#pragma once
// Update regions and painting, and presenting what was painted to the host.

#include "Window.h"

namespace user {

void invalidate(Window& w, const RECT* clientRect, bool erase);  // children that overlap as well
void invalidateFrame(Window& top);
void markDirty(Window& top, const RECT& windowRect);  // to be presented
void presentDirty();
void presentNow(Window& top);
Window* nextToPaint();
HBRUSH classBrush(const Window& w);  // the background brush of the window's class, or none

}  // namespace user
