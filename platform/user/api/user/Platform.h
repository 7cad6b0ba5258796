#pragma once
// What the windowing layer tells tests and the start-up code about itself.

#include <vector>

#include "host/Host.h"
#include "winuser.h"

namespace user {

void resetQueue();  // forget posted messages, timers, focus and capture
int timerCount();
int liveWindows();  // windows alive now, of every kind
std::vector<HWND> topLevelHandles();
intptr_t runModalLoop(HWND dialog);  // until EndDialog; the owner is disabled meanwhile

// Where a control lies on the screen, for driving the program as its user does.
// A host event at a point of a window's client area, as the host would report it.
host::Event pointerEvent(HWND hwnd, POINT client, host::Event::Kind kind, host::Button button = host::Button::Left);
host::WindowId hostWindowOf(HWND hwnd);

// Called for every new window before its first message, so that a class library can attach its
// window object and subclass the window.
using CreateHook = void (*)(HWND hwnd);
// Called with every event the host reports, before it becomes messages.
using EventObserver = void (*)(const host::Event& event);
void setEventObserver(EventObserver observer);
void setCreateHook(CreateHook hook);

}  // namespace user
