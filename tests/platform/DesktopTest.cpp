// Sharing the keyboard with the desktop: activation follows the desktop's focus, a focus loss
// deactivates, a menu keeps the keys that end it, Move from the system menu, and caption drags.

#include <string>
#include <vector>

#include "Fixture.h"
#include "user/Resources.h"
#include "Window.h"

namespace {

// The tests play the desktop's part: they inject focus, key and pointer events into the in-memory
// host, drain the queue and compare the active window, the focus, the host's state and this log.
// The fixture starts with a dialog and an active window owned by it. Menus and modal dialogs run
// loops of their own inside pump or the dialog call, so events meant for them are queued
// beforehand with a delay or injected from a callback set with machine.at.
std::vector<std::string>* g_log = nullptr;

// Records and passes everything on, so default handling stays in force. The low word of
// WM_ACTIVATE's wParam is 0 when the window goes inactive and nonzero for activation by call or by
// click.
LRESULT loggingProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  if (g_log && message == WM_CHAR) g_log->push_back("char " + std::to_string(wp));
  if (g_log && message == WM_ACTIVATE) g_log->push_back(LOWORD(wp) ? "activate" : "deactivate");
  return DefWindowProc(h, message, wp, lp);
}

const user::DialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_VISIBLE,
                                      0,
                                      0,
                                      0,
                                      120,
                                      60,
                                      "Dialog",
                                      "MS Sans Serif",
                                      8,
                                      {{IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 10, 50, 14, "OK"},
                                       {IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 10, 30, 50, 14, "Cancel"}}};

class DesktopTest : public PlatformTest {
 protected:
  std::vector<std::string> log;
  HWND dialog = nullptr, window = nullptr;

  void SetUp() override {
    PlatformTest::SetUp();
    g_log = &log;
    WNDCLASS wc{};
    wc.lpfnWndProc = loggingProc;
    wc.lpszClassName = "Logging";
    RegisterClass(&wc);
    // Created first because it owns the window below, which then becomes the active one when it is
    // shown.
    dialog = CreateDialogIndirectParam(nullptr, &kDialog, nullptr, endingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    window = CreateWindowEx(0, "Logging", "window", WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 300, 200, 200, 150,
                            dialog, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    pump();
    ASSERT_EQ(GetActiveWindow(), window);
    // Showing the windows logs activations of its own; the tests expect to start from an empty
    // list.
    log.clear();
  }
  void TearDown() override {
    // Destroying the owner takes the owned window with it, which must happen before the class is
    // unregistered, as a class with living windows cannot be. A test may have ended either window
    // already.
    if (IsWindow(dialog)) DestroyWindow(dialog);
    g_log = nullptr;
    UnregisterClass("Logging", nullptr);
    PlatformTest::TearDown();
  }
  // This just queues the event; nothing changes until a pump delivers it.
  void focusEvent(HWND hwnd, host::Event::Kind kind, uint32_t delay = 0) {
    host::Event e;
    e.kind = kind;
    e.window = user::hostWindowOf(hwnd);
    machine.inject(e, delay);
  }
  // The caption's colour, at its left end.
  uint32_t caption(HWND hwnd) {
    // Finishes a pending paint first, so that the pixel shows the present state: 0x000080 for an
    // active caption, 0x808080 for an inactive one.
    UpdateWindow(hwnd);
    return machine.pixel(user::hostWindowOf(hwnd), 8, 6);
  }
  // Unlike pump, offers messages to IsDialogMessage first, because that is where Enter becomes a
  // press of the default button. Whatever it declines, and everything once the dialog is gone, is
  // dispatched normally.
  void pumpDialog() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsWindow(dialog) || !IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
  }
};

TEST_F(DesktopTest, TheWindowTheDesktopFocusesBecomesActiveAndGetsTheKeys) {
  // Kept to show later that the program did not answer the desktop's change with a focus request
  // of its own.
  const host::WindowId asked = machine.focused;
  focusEvent(window, host::Event::Kind::FocusLost);
  focusEvent(dialog, host::Event::Kind::FocusGained);
  pumpDialog();
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK)) << "the dialog's focused control";
  EXPECT_EQ(log, (std::vector<std::string>{"deactivate"})) << "the window went inactive, and only once";
  EXPECT_EQ(machine.focused, asked) << "no focus request back to the desktop, which made the change";
  EXPECT_EQ(caption(dialog), 0x000080u);
  EXPECT_EQ(caption(window), 0x808080u);

  // Keys now reach the dialog: Enter presses its default button, nothing reaches the window.
  key(VK_RETURN);
  pumpDialog();
  // The dialog was created modeless, so no loop acts on EndDialog; its effect is read from the
  // flag and the result, and the window remains for the way back.
  EXPECT_TRUE(user::find(dialog)->endDialog);
  EXPECT_EQ(user::find(dialog)->endResult, IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"deactivate"}));

  // And back: a character goes to the window.
  focusEvent(dialog, host::Event::Kind::FocusLost);
  focusEvent(window, host::Event::Kind::FocusGained);
  text("q");
  pumpDialog();
  EXPECT_EQ(GetActiveWindow(), window);
  EXPECT_EQ(log, (std::vector<std::string>{"deactivate", "activate", "char 113"}));
}

TEST_F(DesktopTest, LosingTheDesktopsFocusDeactivatesUntilItComesBack) {
  SetActiveWindow(dialog);
  // Cancel rather than the default OK, so that restoring the focus later cannot be mistaken for
  // giving it to the default control.
  SetFocus(GetDlgItem(dialog, IDCANCEL));
  pump();
  focusEvent(dialog, host::Event::Kind::FocusLost);
  pump();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(caption(dialog), 0x808080u) << "the caption shows it";
  key(VK_RETURN);  // a key the host still reports goes nowhere
  pumpDialog();
  EXPECT_FALSE(user::find(dialog)->endDialog);

  focusEvent(dialog, host::Event::Kind::FocusGained);
  pump();
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDCANCEL)) << "the control that had the focus has it again";
  EXPECT_EQ(caption(dialog), 0x000080u);
}

TEST_F(DesktopTest, ADisabledWindowThatGainsTheFocusHandsItToItsModalDialog) {
  static const user::DialogTemplate modal = {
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
  // Scheduled before the dialog opens, since DialogBoxIndirectParam does not return until
  // something inside its loop ends it. While it runs, its owner is disabled, which is the case
  // under test.
  machine.at(10, [&] {
    HWND box = GetActiveWindow();
    focusEvent(box, host::Event::Kind::FocusLost);
    focusEvent(dialog, host::Event::Kind::FocusGained);
    // Waits again so that the two focus events are handled first. The handle is captured by value
    // because the outer callback has returned by then.
    machine.at(10, [&, box] {
      EXPECT_EQ(GetActiveWindow(), box) << "the modal dialog stays active";
      EXPECT_EQ(machine.focused, user::hostWindowOf(box)) << "and the desktop is asked to focus it";
      // Escape reaches endingDialogProc as IDCANCEL, which becomes the result checked below.
      key(VK_ESCAPE);
    });
  });
  EXPECT_EQ(DialogBoxIndirectParam(nullptr, &modal, dialog, endingDialogProc, 0), IDCANCEL);
}

TEST_F(DesktopTest, AMenuKeepsTheFocusMovingToItAndEndsWhenTheDesktopTakesIt) {
  // The desktop may hand its focus to the menu's own window (X without a window manager does):
  // that is no loss. A loss to another program ends the menu.
  for (bool lost : {false, true}) {
    log.clear();
    // Alt+Space opens the system menu, whose loop then runs inside pump.
    key(VK_SPACE, host::kAlt);
    machine.at(5, [&, lost] {
      HWND menu = nullptr;
      // Finds the menu by "#32768", the system's class name for menu windows.
      for (HWND h : user::topLevelHandles())
        if (user::find(h)->className == "#32768") menu = h;
      ASSERT_NE(menu, nullptr);
      focusEvent(window, host::Event::Kind::FocusLost);
      if (!lost) focusEvent(menu, host::Event::Kind::FocusGained);
      machine.at(5, [&, menu, lost] {
        EXPECT_EQ(IsWindow(menu), !lost) << (lost ? "ended" : "still open");
        // Without this the menu would stay open and pump would not come back.
        if (!lost) key(VK_ESCAPE);
      });
    });
    pump();
    EXPECT_EQ(GetActiveWindow(), lost ? nullptr : window);
    EXPECT_TRUE(IsWindow(window));
    // Gives the window the desktop's focus again, so that the next round starts as this one did.
    focusEvent(window, host::Event::Kind::FocusGained);
    pump();
  }
}

TEST_F(DesktopTest, TheKeyThatEndsAMenuGoesNoFurther) {
  // Down goes from Move, lit on opening, to Close, so Return destroys the window. That case has to
  // be the last, as no window is left for another.
  const struct {
    std::vector<int> keys;
    bool choosesClose;
  } cases[] = {{{VK_ESCAPE}, false}, {{VK_DOWN, VK_RETURN}, true}};
  for (const auto& c : cases) {
    log.clear();
    key(VK_SPACE, host::kAlt);
    // The delay lets the menu open before the keys arrive.
    for (int k : c.keys) key(k, 0, 5);
    pump();
    EXPECT_EQ(IsWindow(window), !c.choosesClose);
    EXPECT_EQ(log, std::vector<std::string>{}) << "no character reached the window";
  }
}

TEST_F(DesktopTest, MoveFromTheSystemMenuMovesByKeysAndEscapePutsItBack) {
  HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuItemID(menu, 0), UINT(SC_MOVE));
  EXPECT_EQ(GetMenuItemID(menu, 1), UINT(SC_CLOSE));
  // An arrow key moves by 8 pixels: two to the right and one down give 16, 8. Escape discards what
  // was moved, so the second case ends at 0, 0.
  const struct {
    std::vector<int> keys;
    int dx, dy;
  } cases[] = {
      {{VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, 16, 8},
      {{VK_LEFT, VK_UP, VK_UP, VK_ESCAPE}, 0, 0},
      {{VK_UP, 'A', VK_SPACE, VK_RETURN}, 0, -8},  // other keys are taken and do nothing
  };
  for (const auto& c : cases) {
    RECT before;
    GetWindowRect(window, &before);
    log.clear();
    key(VK_SPACE, host::kAlt);
    key(VK_RETURN, 0, 5);  // Move, the first entry, is lit
    for (int k : c.keys) {
      key(k, 0, 10);
      // The host reports a typed character apart from its key, so both are sent and both must be
      // swallowed by the move.
      if (k == 'A') text("a", 10);
    }
    pump();
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left - before.left, c.dx);
    EXPECT_EQ(after.top - before.top, c.dy);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    // The host keeps its own placement, which could lag behind the rectangle that GetWindowRect
    // reports.
    const auto* hw = machine.window(user::hostWindowOf(window));
    EXPECT_EQ(hw->placement.x, after.left) << "the host window moved too";
    EXPECT_EQ(hw->placement.y, after.top);
    EXPECT_EQ(log, std::vector<std::string>{}) << "the keys of the move went nowhere else";
    // The move must have let go of the mouse, however it ended.
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(DesktopTest, ACaptionDragEndsExactlyWhereTheButtonIsReleased) {
  // Window-relative positions are relative to where the window was when the host saw the pointer,
  // which the drag keeps changing; where the host knows the pointer on the screen, that counts.
  RECT start;
  GetWindowRect(window, &start);
  const POINT grab{40, 8};  // on the caption
  // Takes both positions separately, so that the window-relative one can be out of date while the
  // screen one is right.
  auto event = [&](host::Event::Kind kind, int screenX, int screenY, int staleX, int staleY) {
    host::Event e;
    e.kind = kind;
    e.window = user::hostWindowOf(window);
    e.x = staleX;
    e.y = staleY;
    e.onScreen = true;
    e.screenX = screenX;
    e.screenY = screenY;
    machine.inject(e);
  };
  // In the third event the pointer is 30, 12 from the start, but the window had moved by 10, 5
  // when it was seen, so the relative offset is 20, 7. Likewise the release at 37, 20 is seen from
  // a window moved by 30, 12, which leaves 7, 8.
  const int x0 = start.left + grab.x, y0 = start.top + grab.y;
  event(host::Event::Kind::MouseDown, x0, y0, grab.x, grab.y);
  event(host::Event::Kind::MouseMove, x0 + 10, y0 + 5, grab.x + 10, grab.y + 5);
  event(host::Event::Kind::MouseMove, x0 + 30, y0 + 12, grab.x + 20, grab.y + 7);  // seen before the last move
  event(host::Event::Kind::MouseUp, x0 + 37, y0 + 20, grab.x + 7, grab.y + 8);     // no motion event before it
  pump();
  RECT end;
  GetWindowRect(window, &end);
  // The distance is that of the release, 37 and 20, not the 30 and 12 of the last motion event.
  EXPECT_EQ(end.left, start.left + 37);
  EXPECT_EQ(end.top, start.top + 20);
  EXPECT_EQ(machine.window(user::hostWindowOf(window))->placement.x, end.left);
}

}  // namespace
