// The dialog manager on the memory host: a template with every control kind laid out in pixels,
// keyboard navigation, the drop-down list combo box, the system menu and the minimised state.

#include <string>
#include <vector>

#include "Fixture.h"
#include "user/Resources.h"
#include "Window.h"

namespace {

// The tests lean on this layout. Only the two push buttons and the combo box carry WS_TABSTOP, so
// they alone form the tab order. The radio group starts at the WS_GROUP of 1000 and runs up to the
// next one, on 1003. The combo box's height of 96 covers its dropped list, not just the closed
// field.
const user::DialogTemplate kTemplate = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    180,
    130,
    "Every control",
    "MS Sans Serif",
    8,
    {
        {IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 124, 56, 50, 14, "Start"},
        {IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 124, 76, 50, 14, "Close"},
        {-1, "BUTTON", BS_GROUPBOX, 8, 8, 164, 40, "Mode"},
        {1000, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 16, 20, 42, 10, "Window"},
        {1001, "BUTTON", BS_AUTORADIOBUTTON, 16, 32, 51, 10, "Full Screen"},
        {1002, "COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 80, 20, 84, 96, nullptr},
        {1003, "STATIC", SS_LEFT | SS_NOPREFIX | WS_GROUP, 16, 64, 90, 8, "Text"},
    }};

// The dialog procedure is a plain function with no access to the fixture, so it reaches the
// running test's list through this pointer. It is null between tests, and nothing is recorded
// then.
std::vector<std::pair<WPARAM, LPARAM>>* g_commands = nullptr;

// Both kinds of command go into one list in order of arrival, before they are handled. The top bit
// marks a system command, so choosing 0x0010 from the system menu is stored as 0x80000010.
intptr_t recordingDialogProc(HWND h, UINT message, WPARAM wp, LPARAM lp) {
  if (g_commands && (message == WM_COMMAND || message == WM_SYSCOMMAND))
    g_commands->push_back({message == WM_SYSCOMMAND ? (wp | 0x80000000u) : wp, lp});
  // The low four bits of a WM_SYSCOMMAND wParam belong to the system and are masked off before
  // comparing. Returning TRUE keeps the appended entry from going on to the ending procedure.
  if (message == WM_SYSCOMMAND && (wp & 0xFFF0) == 0x0010) return TRUE;
  return endingDialogProc(h, message, wp, lp);
}

class DialogTest : public PlatformTest {
 protected:
  HWND dialog = nullptr;
  std::vector<std::pair<WPARAM, LPARAM>> commands;

  void SetUp() override {
    PlatformTest::SetUp();
    // Set before the dialog is created, so commands sent during creation are recorded too.
    g_commands = &commands;
    dialog = CreateDialogIndirectParam(nullptr, &kTemplate, nullptr, recordingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    pumpDialog();
  }
  void TearDown() override {
    if (IsWindow(dialog)) DestroyWindow(dialog);
    // Cleared only after the dialog is destroyed, since destruction may still send messages, and
    // before the fixture and its vector go away, which would leave the pointer dangling.
    g_commands = nullptr;
    PlatformTest::TearDown();
  }
  // Runs until the queue is empty or the dialog is gone. IsDialogMessage gets each message first
  // because it turns Tab, arrows, Enter and Escape into navigation; what it handles must not be
  // dispatched a second time.
  void pumpDialog() {
    MSG msg;
    while (IsWindow(dialog) && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!IsDialogMessage(dialog, &msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
  }
  HWND item(int id) { return GetDlgItem(dialog, id); }
  // The dialog is modeless, so no modal loop returns its result; the end flag is read from the
  // window object instead. When the dialog is gone or has not ended, this returns false and leaves
  // the result untouched.
  bool ended(intptr_t* result) {
    user::Window* w = user::find(dialog);
    if (!w || !w->endDialog) return false;
    *result = w->endResult;
    return true;
  }
  // WM_COMMAND packs the control id in the low word and the notification code in the high word,
  // which MAKELPARAM rebuilds: id 1002 with code 1 gives 66538. The search covers everything
  // recorded since the list was last empty, not just the latest action.
  bool clicked(int id, int code = BN_CLICKED) {
    for (auto& c : commands)
      if (c.first == WPARAM(MAKELPARAM(id, code))) return true;
    return false;
  }
};

TEST_F(DialogTest, ControlsAreLaidOutInDialogUnitsOfTheDialogFont) {
  const int bx = gdi::dialogFont().averageWidth(), by = gdi::dialogFont().height();
  // A dialog unit is a quarter of the average character width across and an eighth of the font
  // height down, rounded to nearest. With a width of 6, 51 units are (306 + 2) / 4 = 77 pixels.
  auto px = [](int du, int base, int div) { return (du * base + div / 2) / div; };
  RECT client;
  GetClientRect(dialog, &client);
  EXPECT_EQ(client.right, px(180, bx, 4));
  EXPECT_EQ(client.bottom, px(130, by, 8));
  for (const user::DialogItem& it : kTemplate.items) {
    // The group box shares the id -1 that marks controls nobody looks up, so it is not fetched by
    // id.
    if (it.id == -1) continue;
    HWND c = item(it.id);
    ASSERT_NE(c, nullptr) << it.id;
    RECT r;
    GetWindowRect(c, &r);
    // GetWindowRect answers in screen coordinates while the template counts from the client area,
    // so the client origin is subtracted.
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    EXPECT_EQ(r.left - origin.x, px(it.x, bx, 4)) << it.id;
    EXPECT_EQ(r.top - origin.y, px(it.y, by, 8)) << it.id;
    EXPECT_EQ(r.right - r.left, px(it.cx, bx, 4)) << it.id;
    if (it.id != 1002) {
      EXPECT_EQ(r.bottom - r.top, px(it.cy, by, 8)) << it.id;
    }
  }
  RECT combo;
  GetClientRect(item(1002), &combo);
  EXPECT_LT(combo.bottom, px(96, by, 8)) << "a closed drop-down list is only as high as its field";
  EXPECT_EQ(GetFocus(), item(IDOK)) << "focus starts on the first tab stop";
  // The default button is drawn with its black frame; a plain one is not.
  EXPECT_EQ(pixelAt(item(IDOK), POINT{0, 5}), 0x000000u);
  EXPECT_EQ(pixelAt(item(IDCANCEL), POINT{0, 5}), 0xFFFFFFu);
}

TEST_F(DialogTest, TabArrowsEnterAndEscapeNavigateAsOnTheDesktop) {
  key(VK_TAB);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(IDCANCEL));
  key(VK_TAB);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(1002)) << "radio buttons without tab stops are skipped";
  key(VK_TAB);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(IDOK)) << "tab order wraps";
  key(VK_TAB, host::kShift);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(1002));

  clickControl(dialog, 1000);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(1000));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1000), UINT(BST_CHECKED));
  EXPECT_TRUE(clicked(1000));
  // An arrow key both moves the focus and checks the button it lands on, and the dialog is told
  // with BN_CLICKED just as for a mouse click.
  key(VK_DOWN);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(1001)) << "arrows move inside the radio group";
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1001), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1000), UINT(BST_UNCHECKED));
  EXPECT_TRUE(clicked(1001));
  key(VK_UP);
  pumpDialog();
  EXPECT_EQ(GetFocus(), item(1000));
  EXPECT_EQ(IsDlgButtonChecked(dialog, 1000), UINT(BST_CHECKED));

  // The focus is on a radio button here, not a push button, so Enter falls to the default one.
  key(VK_RETURN);
  pumpDialog();
  intptr_t result = 0;
  EXPECT_TRUE(ended(&result));
  EXPECT_EQ(result, IDOK) << "Enter presses the default button";
}

TEST_F(DialogTest, EscapeAndTheCloseBoxCancel) {
  key(VK_ESCAPE);
  pumpDialog();
  intptr_t result = 0;
  EXPECT_TRUE(ended(&result));
  EXPECT_EQ(result, IDCANCEL);
  // Clears the mark left by Escape; otherwise the second check would pass without the close box
  // doing anything.
  user::find(dialog)->endDialog = false;
  // The close box sits at the right of the caption.
  RECT w;
  GetWindowRect(dialog, &w);
  host::Event down;
  down.kind = host::Event::Kind::MouseDown;
  down.window = user::hostWindowOf(dialog);
  // The event's position counts from the window's own top left corner, frame and caption included,
  // so only the width of the screen rectangle is used.
  down.x = (w.right - w.left) - 3 - 10;
  down.y = 3 + 9;
  // Only the press is injected: the dialog is expected to end without a release.
  machine.inject(down);
  pumpDialog();
  EXPECT_TRUE(ended(&result));
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, TheComboBoxKeepsItsEntriesSortedAndSelectsByKeyAndMouse) {
  HWND combo = item(1002);
  for (const char* s : {"b", "10", "A", " 9", "c"}) SendMessage(combo, CB_ADDSTRING, 0, LPARAM(s));
  std::vector<std::string> order;
  char buffer[32];
  for (int i = 0; i < int(SendMessage(combo, CB_GETCOUNT, 0, 0)); ++i) {
    SendMessage(combo, CB_GETLBTEXT, WPARAM(i), LPARAM(buffer));
    order.push_back(buffer);
  }
  // Entries compare as text, not numbers: the leading space is what puts 9 ahead of 10.
  EXPECT_EQ(order, (std::vector<std::string>{" 9", "10", "A", "b", "c"}));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  GetWindowText(combo, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, " 9");

  SetFocus(combo);
  key(VK_DOWN);
  pumpDialog();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  // CB_SETCURSEL sends no notification, so this one can only come from the key.
  EXPECT_TRUE(clicked(1002, CBN_SELCHANGE));
  text("c");
  pumpDialog();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 4) << "a letter jumps to the entry it starts";

  clickControl(dialog, 1002);
  pumpDialog();
  ASSERT_TRUE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  // An open list holds the mouse capture, which is how the test gets its handle.
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  RECT lr;
  GetClientRect(list, &lr);
  // All five entries fit without scrolling, so a fifth of the height is one row. Two and a half
  // rows down is the middle of the third row, index 2.
  const int row = lr.bottom / 5;
  click(list, POINT{10, row * 2 + row / 2});
  pumpDialog();
  EXPECT_FALSE(SendMessage(combo, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 2);

  // More entries than rows: the list scrolls.
  for (int i = 0; i < 20; ++i) SendMessage(combo, CB_ADDSTRING, 0, LPARAM(("x" + std::to_string(10 + i)).c_str()));
  // The new entries start with x and sort after the first five, giving 25. Selecting the first one
  // makes the list open at its top.
  SendMessage(combo, CB_SETCURSEL, 0, 0);
  SendMessage(combo, CB_SHOWDROPDOWN, TRUE, 0);
  list = GetCapture();
  GetClientRect(list, &lr);
  EXPECT_LT(lr.bottom, 25 * 10) << "the list is no higher than the template allows";
  click(list, POINT{lr.right - 8, lr.bottom - 4});  // the scroll bar's down arrow
  // Without the scroll this click would pick entry 0 again, so the index 1 expected below proves
  // that the list moved by one row.
  click(list, POINT{10, 2});                        // the top row, now the second entry
  pumpDialog();
  EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
  SendMessage(combo, CB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(DialogTest, TheSystemMenuHasMoveCloseAndWhatTheProgramAppends) {
  HMENU menu = GetSystemMenu(dialog, FALSE);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(GetMenuItemID(menu, 0), UINT(SC_MOVE));
  EXPECT_EQ(GetMenuItemID(menu, 1), UINT(SC_CLOSE));
  AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
  // The id keeps its low four bits clear, to survive the mask in the dialog procedure, and stays
  // below 0xF000, where the system's own commands begin.
  AppendMenu(menu, MF_STRING, 0x0010, "&About...");
  EXPECT_EQ(GetSystemMenu(dialog, FALSE), menu) << "the window's own menu, not a copy";

  // Alt+Space opens it with the first entry lit; Down skips the separator; Enter chooses.
  key(VK_SPACE, host::kAlt);
  // From Move, the first Down reaches Close and the second passes over the separator to the
  // appended entry.
  key(VK_DOWN);
  key(VK_DOWN);
  key(VK_RETURN);
  pumpDialog();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().first, WPARAM(0x80000010u)) << "the choice arrives as WM_SYSCOMMAND";

  // A right-click on the dialog opens it too; its mnemonic letter chooses.
  commands.clear();
  // The list was just emptied, so the last command can only come from this menu. The point lies
  // left of the controls, on the dialog itself.
  click(dialog, POINT{5, 100}, host::Button::Right);
  text("a");
  pumpDialog();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().first, WPARAM(0x80000010u));

  // Close ends the dialog as Cancel does.
  key(VK_SPACE, host::kAlt);
  key(VK_DOWN);
  key(VK_RETURN);
  pumpDialog();
  intptr_t result = 0;
  EXPECT_TRUE(ended(&result));
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(DialogTest, AMinimisedWindowIsAnIconThatPaintsItsClientArea) {
  ShowWindow(dialog, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(dialog));
  RECT r;
  GetClientRect(dialog, &r);
  EXPECT_EQ(r.right, 36);
  EXPECT_EQ(r.bottom, 36);
  ShowWindow(dialog, SW_RESTORE);
  EXPECT_FALSE(IsIconic(dialog));
  GetClientRect(dialog, &r);
  EXPECT_GT(r.right, 36);
}

}  // namespace

// A desktop that places windows itself (a window manager, Xwayland's) tells where it put one; the
// drop-down list then opens under its combo box there, and the host knows whose popup it is (a
// Wayland popup is attached to its owner).
TEST_F(DialogTest, WhereTheDesktopPutTheDialogIsWhereItsListOpens) {
  SendMessage(item(1002), CB_ADDSTRING, 0, LPARAM("a"));
  // The event built here is never injected; it only serves to find which host window shows the
  // dialog. The same is done for the list below.
  const host::WindowId dialogHost = user::pointerEvent(dialog, POINT{0, 0}, host::Event::Kind::MouseMove).window;
  host::Event moved;
  moved.kind = host::Event::Kind::Moved;
  moved.window = dialogHost;
  moved.x = 300;
  moved.y = 200;
  machine.inject(moved);
  pumpDialog();
  RECT dr;
  GetWindowRect(dialog, &dr);
  EXPECT_EQ(dr.left, 300);
  EXPECT_EQ(dr.top, 200);

  clickControl(dialog, 1002);
  pumpDialog();
  HWND list = GetCapture();
  ASSERT_NE(list, nullptr);
  RECT cr;
  GetWindowRect(item(1002), &cr);
  const host::WindowId listHost = user::pointerEvent(list, POINT{0, 0}, host::Event::Kind::MouseMove).window;
  // The list has a host window of its own, apart from the dialog's; at() throws if the host does
  // not know it.
  const host::WindowPlacement& p = machine.windows.at(listHost).placement;
  EXPECT_TRUE(p.popupMenu);
  EXPECT_EQ(p.owner, dialogHost);
  EXPECT_EQ(p.x, cr.left);
  // The one pixel of slack lets the list's top border overlap the bottom edge of the field.
  EXPECT_GE(p.y, cr.bottom - 1);
  EXPECT_GT(cr.left, 300) << "the combo box moved with its dialog";
}

// The look at the desktop's resolution: every part scales with the fonts, and lines stay whole
// pixels, as thick as each other.
TEST_F(DialogTest, TheDialogScalesWholeWithTheDesktopsResolution) {
  DestroyWindow(dialog);
  const uint32_t navy = 0x000080, face = 0xC0C0C0, light = 0xDFDFDF, dark = 0x000000, red = 0xFF0000;
  const struct {
    int dpi, line, circle, button, arrow, closeWidth, closeHeight, icon;
  } cases[] = {{96, 1, 12, 16, 7, 16, 14, 16},
               {120, 1, 15, 20, 9, 20, 18, 20},
               {144, 2, 18, 24, 11, 24, 21, 24},
               {192, 2, 24, 32, 15, 32, 28, 32}};
  const std::vector<uint32_t> red16(16 * 16, 0xFF000000 | red), red32(32 * 32, 0xFF000000 | red);
  for (const auto& c : cases) {
    gdi::stopFonts();
    std::string error;
    ASSERT_TRUE(gdi::startFonts(c.dpi, &error)) << error;
    HICON icon = CreateIconFromPixels(32, 32, red32.data());
    gdi::addIconImage(icon, 16, 16, red16.data());
    dialog = CreateDialogIndirectParam(nullptr, &kTemplate, nullptr, recordingDialogProc, 0);
    ASSERT_NE(dialog, nullptr);
    SendMessage(dialog, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetActiveWindow(dialog);
    SetFocus(item(IDOK));
    pumpDialog();
    UpdateWindow(dialog);
    const host::WindowId id = user::hostWindowOf(dialog);
    auto at = [&](int x, int y) { return machine.pixel(id, x, y); };
    // Where a control lies in the dialog's framebuffer.
    RECT window;
    GetWindowRect(dialog, &window);
    auto place = [&](int control) {
      RECT r;
      GetWindowRect(item(control), &r);
      OffsetRect(&r, -window.left, -window.top);
      return r;
    };
    const std::string where = "at " + std::to_string(c.dpi) + " dpi";

    // The frame: three rings of lines.
    POINT client{0, 0};
    ClientToScreen(dialog, &client);
    const int frame = client.x - window.left, captionBottom = client.y - window.top;
    EXPECT_EQ(frame, 3 * c.line) << where;

    // A radio circle, across its middle row and down its middle column: the span of what is not
    // the face, up to the gap before its label.
    const RECT radio = place(1000);
    auto span = [&](int x, int y, int dx, int dy) {
      int first = -1, last = -1, gap = 0;
      for (int k = 0; gap < 4 && k < 64; ++k) {
        const bool ink = at(x + k * dx, y + k * dy) != face;
        if (ink && first < 0) first = k;
        if (ink) last = k, gap = 0;
        if (!ink && first >= 0) ++gap;
      }
      return first < 0 ? 0 : last - first + 1;
    };
    const int radioMiddle = (radio.top + radio.bottom) / 2;
    EXPECT_EQ(span(radio.left, radioMiddle, 1, 0), c.circle) << "the radio circle's width " << where;
    EXPECT_EQ(span(radio.left + c.circle / 2, radio.top, 0, 1), c.circle) << "the radio circle's height " << where;

    // The drop-down button, on a row below its top rings and above its arrow: from its inner
    // left ring (light) to its outer right ring (dark), and its outer left ring.
    const RECT combo = place(1002);
    const int row = combo.top + 5 * c.line;
    int leftLight = -1, rightDark = -1;
    for (int x = combo.left + 4 * c.line; x < combo.right; ++x) {
      if (at(x, row) == light && leftLight < 0) leftLight = x;
      if (at(x, row) == dark) rightDark = x;
    }
    EXPECT_EQ(rightDark - leftLight + 1 + c.line, c.button) << "the drop-down button's width " << where;
    int arrow = 0;
    for (int y = combo.top + 4 * c.line; y < combo.bottom - 4 * c.line; ++y) {
      int run = 0;
      for (int x = combo.right - c.button; x < combo.right; ++x) {
        run = at(x, y) == dark ? run + 1 : 0;
        arrow = std::max(arrow, run);
      }
    }
    EXPECT_EQ(arrow, c.arrow) << "the arrow's widest row " << where;

    // The close box: what is not the caption's colour at its right end, across and down its middle.
    const int width = window.right - window.left, captionMiddle = (frame + captionBottom) / 2;
    int x0 = width - frame - 1;
    while (at(x0, captionMiddle) == navy) --x0;
    int x1 = x0;
    while (at(x1 - 1, captionMiddle) != navy) --x1;
    EXPECT_EQ(x0 - x1 + 1, c.closeWidth) << "the close box's width " << where;
    int y0 = captionMiddle, y1 = captionMiddle;
    while (at(x0 - 2, y0 - 1) != navy) --y0;
    while (at(x0 - 2, y1 + 1) != navy) ++y1;
    EXPECT_EQ(y1 - y0 + 1, c.closeHeight) << "the close box's height " << where;

    // The caption's icon: its red, as many pixels as its square has.
    int reds = 0;
    for (int y = frame; y < captionBottom; ++y)
      for (int x = frame; x < frame + 2 * c.icon; ++x) reds += at(x, y) == red;
    EXPECT_EQ(reds, c.icon * c.icon) << "the caption's icon " << where;

    DestroyWindow(dialog);
    DestroyIcon(icon);
  }
  dialog = nullptr;
}

// At 96 dpi the radio circle is the classic one, pixel for pixel: S shadow, D dark, W window, L
// face, H highlight, K the dot.
TEST_F(DialogTest, TheRadioCircleAt96DpiIsTheClassicOne) {
  const char* const classic[12] = {
      "....SSSS....", "..SSDDDDSS..", ".SDDWWWWDDH.", ".SDWWWWWWLH.", "SDWWWKKWWWLH", "SDWWKKKKWWLH",
      "SDWWKKKKWWLH", "SDWWWKKWWWLH", ".SDWWWWWWLH.", ".SLLWWWWLLH.", "..HHLLLLHH..", "....HHHH....",
  };
  CheckRadioButton(dialog, 1000, 1001, 1000);
  pumpDialog();
  UpdateWindow(dialog);
  RECT window, radio;
  GetWindowRect(dialog, &window);
  GetWindowRect(item(1000), &radio);
  const int x = radio.left - window.left, y = radio.top - window.top + (radio.bottom - radio.top - 12) / 2;
  const host::WindowId id = user::hostWindowOf(dialog);
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) {
      uint32_t want = 0xC0C0C0;
      switch (classic[j][i]) {
        case 'S': want = 0x808080; break;
        case 'D':
        case 'K': want = 0x000000; break;
        case 'W':
        case 'H': want = 0xFFFFFF; break;
        default: break;
      }
      EXPECT_EQ(machine.pixel(id, x + i, y + j), want) << "pixel " << i << ", " << j;
    }
}
