#pragma once
// Every unit test runs on the in-memory host, with the default fonts, watching assertion reports,
// and checks afterwards that no window, device context or drawing object of its own is left.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afx/afxdiag.h"
#include "gdi/DeviceContext.h"
#include "host/MemoryHost.h"
#include "user/Platform.h"

// A dialog procedure that ends its dialog with the id of the command that reached it.
inline intptr_t endingDialogProc(HWND h, UINT message, WPARAM wp, LPARAM) {
  if (message == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(h, LOWORD(wp));
    return TRUE;
  }
  return message == WM_INITDIALOG;
}

class PlatformTest : public ::testing::Test {
 protected:
  host::MemoryHost machine;
  std::vector<afx::AssertReport> asserts;

  void SetUp() override {
    host::install(&machine);
    std::string error;
    ASSERT_TRUE(gdi::startFonts(96, &error)) << error;
    afx::watchAssertions(&asserts, true);
    objectsBefore_ = gdi::liveObjects();
  }

  void TearDown() override {
    for (HWND h : leftovers()) DestroyWindow(h);
    EXPECT_EQ(user::liveWindows(), 0) << "windows left behind";
    EXPECT_EQ(gdi::liveDCs(), 0) << "device contexts left behind";
    EXPECT_EQ(gdi::liveObjects(), objectsBefore_) << "drawing objects left behind";
    user::resetQueue();
    afx::watchAssertions(nullptr, false);
    gdi::stopFonts();
    host::install(nullptr);
  }

  // Runs the message loop until nothing is waiting (no posted message, no paint, no due timer).
  void pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  // Input as the host would deliver it.
  void click(HWND hwnd, POINT client, host::Button button = host::Button::Left) {
    machine.inject(user::pointerEvent(hwnd, client, host::Event::Kind::MouseDown, button));
    machine.inject(user::pointerEvent(hwnd, client, host::Event::Kind::MouseUp, button));
  }
  void clickControl(HWND dialog, int id) {
    RECT r;
    GetClientRect(GetDlgItem(dialog, id), &r);
    click(GetDlgItem(dialog, id), POINT{r.right / 2, r.bottom / 2});
  }
  void key(int vk, uint32_t modifiers = 0, uint32_t delay = 0) {
    host::Event e;
    e.kind = host::Event::Kind::KeyDown;
    e.key = vk;
    e.modifiers = modifiers;
    machine.inject(e, delay);
    e.kind = host::Event::Kind::KeyUp;
    machine.inject(e, delay);
  }
  void text(const std::string& s, uint32_t delay = 0) {
    host::Event e;
    e.kind = host::Event::Kind::Text;
    e.text = s;
    machine.inject(e, delay);
  }

  uint32_t pixelAt(HWND hwnd, POINT client) {
    host::Event e = user::pointerEvent(hwnd, client, host::Event::Kind::MouseMove);
    return machine.pixel(e.window, e.x, e.y);
  }

 private:
  static std::vector<HWND> leftovers() { return user::topLevelHandles(); }
  int objectsBefore_ = 0;
};
