#pragma once
// The message queue's side of input and window lifetimes: host events become messages, drags,
// focus after a window goes, and what a window leaves queued.

#include "host/Host.h"
#include "Window.h"

namespace user {

void routeHostEvent(const host::Event& e);  // turns a host event into posted messages
void beginDrag(Window& top, POINT windowPoint);
void focusAfterDestroy(Window& w);
void dropTimers(HWND hwnd);
void dropPosted(HWND hwnd);

}  // namespace user
