// Windows: geometry on the screen, destruction order, refused creation, and the modal loop that
// also delivers every other window's messages.

#include <string>
#include <vector>

#include "Fixture.h"
#include "user/Resources.h"
#include "Window.h"

namespace {

// Creates and destroys named windows and checks the host's record of them, their painted pixels
// and the order of their messages. loggingProc writes lines such as "destroy owner" through this
// pointer into the fixture's log, so an order can be compared as a list of strings. SetUp sets the
// pointer and TearDown clears it. A test destroys its own windows, because TearDown unregisters
// their class.
std::vector<std::string>* g_log = nullptr;

LRESULT loggingProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  // Looked up for each message, since the name belongs to the window. It must still be found
  // during WM_NCDESTROY, or the destruction test would log an empty name; a handle that is not
  // found gives one.
  user::Window* w = user::find(h);
  const std::string name = w ? w->text : "";
  if (g_log) {
    if (message == WM_DESTROY) g_log->push_back(std::string("destroy ") + name);
    if (message == WM_NCDESTROY) g_log->push_back(std::string("ncdestroy ") + name);
    if (message == WM_TIMER) g_log->push_back(std::string("timer ") + name);
  }
  return DefWindowProc(h, message, wp, lp);
}

class WindowTest : public PlatformTest {
 protected:
  std::vector<std::string> log;
  void SetUp() override {
    PlatformTest::SetUp();
    g_log = &log;
    WNDCLASS wc{};
    wc.lpfnWndProc = loggingProc;
    wc.lpszClassName = "Logging";
    // This brush is the grey, 0x808080, that the caption test expects in the client area.
    wc.hbrBackground = HBRUSH(GetStockObject(GRAY_BRUSH));
    RegisterClass(&wc);
  }
  void TearDown() override {
    g_log = nullptr;
    UnregisterClass("Logging", nullptr);
    PlatformTest::TearDown();
  }
  HWND make(const char* name, DWORD style, HWND parent, int x = 0, int y = 0, int w = 50, int h = 50) {
    return CreateWindowEx(0, "Logging", name, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(WindowTest, ACaptionedWindowHasItsClientAreaExactlyWhereAsked) {
  const DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
  RECT r{50, 50, 50 + 320, 50 + 240};
  // Turns the wanted client area into the outer rectangle, moving the left and top outwards, so
  // the window is created with the adjusted values.
  ASSERT_TRUE(AdjustWindowRect(&r, style, FALSE));
  HWND h = make("test", style, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  ASSERT_NE(h, nullptr);
  RECT client;
  GetClientRect(h, &client);
  EXPECT_EQ(client.right, 320);
  EXPECT_EQ(client.bottom, 240);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  EXPECT_EQ(origin.x, 50);
  EXPECT_EQ(origin.y, 50);
  // The host holds the outer rectangle, frame and caption included, not the client area.
  const auto* hw = machine.window(user::hostWindowOf(h));
  ASSERT_NE(hw, nullptr);
  EXPECT_EQ(hw->placement.x, r.left);
  EXPECT_EQ(hw->placement.y, r.top);
  EXPECT_EQ(hw->placement.width, r.right - r.left);
  EXPECT_TRUE(hw->visible);
  // Painted: the grey class brush in the client area, the caption above it.
  UpdateWindow(h);
  EXPECT_EQ(pixelAt(h, POINT{160, 120}), 0x808080u);
  // Host pixels count from the window's outer corner. The client area starts at row 50 - r.top, so
  // this reads nine rows above it, inside the caption.
  EXPECT_EQ(machine.pixel(user::hostWindowOf(h), 10, 50 - r.top - 9), 0x000080u) << "the active caption";
  const auto plain = WS_POPUP | WS_VISIBLE;
  RECT same{50, 50, 370, 290};
  AdjustWindowRect(&same, plain, FALSE);
  EXPECT_EQ(same.left, 50) << "no frame without a caption or border";
  DestroyWindow(h);
}

TEST_F(WindowTest, OwnedWindowsGoFirstThenTheWindowThenItsChildren) {
  HWND owner = make("owner", WS_POPUP | WS_VISIBLE, nullptr);
  // WS_CHILD makes the window a child of owner; in the next call, WS_POPUP turns the same argument
  // into an owner.
  make("child", WS_CHILD | WS_VISIBLE, owner);
  make("owned", WS_POPUP | WS_VISIBLE, owner);
  DestroyWindow(owner);
  // WM_DESTROY reaches a window before its children and WM_NCDESTROY after them. The owned window
  // finishes both before its owner starts.
  EXPECT_EQ(log, (std::vector<std::string>{"destroy owned", "ncdestroy owned", "destroy owner", "destroy child",
                                           "ncdestroy child", "ncdestroy owner"}));
  EXPECT_FALSE(IsWindow(owner));
}

TEST_F(WindowTest, RefusedCreationLeavesNothingBehind) {
  // Creation is refused at two depths, the API call and the host's window beneath it, and either
  // way the count of windows must return to its old value.
  for (const char* call : {"CreateWindowEx", "Host::createWindow"}) {
    const int before = user::liveWindows();
    machine.refuse(call);
    EXPECT_EQ(make("x", WS_POPUP | WS_VISIBLE, nullptr), nullptr) << call;
    EXPECT_EQ(user::liveWindows(), before) << call;
    EXPECT_TRUE(machine.windows.empty()) << call;
  }
  // A refused timer returns 0 and must not remain in the timer count.
  machine.refuse("SetTimer");
  HWND h = make("t", WS_POPUP, nullptr);
  EXPECT_EQ(SetTimer(h, 1, 100, nullptr), 0u);
  EXPECT_EQ(user::timerCount(), 0);
  DestroyWindow(h);
}

TEST_F(WindowTest, TheModalLoopDeliversOtherWindowsMessages) {
  static const user::DialogTemplate dialog = {
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
      0,
      0,
      0,
      100,
      50,
      "Modal",
      "MS Sans Serif",
      8,
      {{IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 50, 14, "Close"}}};
  HWND ticking = make("ticking", WS_POPUP | WS_VISIBLE, nullptr, 400, 400);
  SetTimer(ticking, 1, 100, nullptr);
  // Queued beforehand, because DialogBoxIndirectParam returns only when the dialog ends. Ticks
  // fall at 100, 200 and so on to 1000, and Escape at 1050 ends the loop midway between two, which
  // makes exactly ten.
  key(VK_ESCAPE, 0, 1050);
  const intptr_t result = DialogBoxIndirectParam(nullptr, &dialog, nullptr, endingDialogProc, 0);
  // Escape must end the dialog with the id of its cancel button.
  EXPECT_EQ(result, IDCANCEL);
  int ticks = 0;
  for (auto& l : log) ticks += l == "timer ticking" ? 1 : 0;
  EXPECT_EQ(ticks, 10);
  DestroyWindow(ticking);
}

}  // namespace
