#pragma once
// What DirectDraw is told of windows: where a client area lies, and when a mode makes a window
// cover the screen.

namespace user {

void installDisplayHooks();

}  // namespace user
