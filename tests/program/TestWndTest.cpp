// The benchmark on the memory host: Start and its record, the test window's geometry and keys, the
// frame text, the moving square and sprite, the pixel rows at every depth, and nothing left behind.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Fixture.h"
#include "TestWindows.h"
#include "Vorbel.h"
#include "VorbelDlg.h"
#include "3dDirDrw.h"
#include "ddraw/Objects.h"
#include "resource.h"
#include "TestWnd.h"
#include "Window.h"

namespace {

// Tests that need the dialog script the program on the memory host's clock through run, choose and
// start; the others open a window from a bare record or call the drawing helpers directly.
// TearDown's leak checks then apply to both kinds.
class TestWndTest : public PlatformTest {
 protected:
  // Set again at the start of each run; use it inside the callbacks of that run.
  CVorbelDlg* dialog = nullptr;
  size_t allocationsBefore = 0;

  void SetUp() override {
    PlatformTest::SetUp();
    // Taken after the base set-up, so what the platform allocates for itself is already in the
    // baseline.
    allocationsBefore = afx::debugAllocationCount();
  }
  void TearDown() override {
    // Compared before the base class tears the platform down, so the count is measured in the same
    // state as the baseline.
    EXPECT_EQ(afx::debugAllocationCount(), allocationsBefore) << "records and windows freed";
    EXPECT_EQ(ddraw::liveObjects(), 0);
    EXPECT_FALSE(machine.modeChanged);
    PlatformTest::TearDown();
  }
  // Runs the program; `during` runs inside the dialog's loop; Escape on the dialog ends it after `ms`.
  void run(uint32_t ms, const std::function<void()>& during) {
    // Delays count from the moment of the call, so times scheduled by during start at about 10 ms
    // on the clock. An ASSERT that fails in a callback leaves just that callback; the Escape still
    // ends the program.
    machine.at(10, [this, during, ms] {
      dialog = static_cast<CVorbelDlg*>(AfxGetMainWnd());
      during();
      machine.at(ms, [this] {
        // A test window may hold the focus, and Escape there would close that window and leave the
        // dialog running.
        SetFocus(dialog->m_hWnd);
        key(VK_ESCAPE);
      });
    });
    // Blocks until the dialog ends. Callbacks may therefore hold references to the test's own
    // locals, but not to locals of a callback that has already returned.
    theApp.InitInstance();
  }
  // A radio of 0 keeps the current display kind and a null mode keeps the current selection. The
  // mode text must match a list entry exactly, padding included; without a match the selection
  // stays.
  void choose(int radio, const char* mode) {
    if (radio) clickControl(dialog->m_hWnd, radio);
    // Clicking a display radio button rebuilds the list, so the selection waits 2 ms for that to
    // happen.
    machine.at(2, [this, mode] {
      if (!mode) return;
      for (int i = 0; i < dialog->m_cbMode.GetCount(); ++i) {
        CString s;
        dialog->m_cbMode.GetLBText(i, s);
        if (s == mode) dialog->m_cbMode.SetCurSel(i);
      }
    });
  }
  void start(int test) {
    // Later than the 2 ms of choose, so calling choose and then start in one callback presses
    // Start with the mode already selected.
    machine.at(4, [this, test] {
      dialog->CheckRadioButton(IDC_GDITEXT, IDC_PIXELACCESS, test);
      clickControl(dialog->m_hWnd, IDOK);
    });
  }
  // Finds the windows by their title, in top-level order. The pointers go stale when a window
  // closes, so callers ask again after each step that may close one.
  static std::vector<CTestWnd*> testWindows() {
    std::vector<CTestWnd*> out;
    for (HWND h : user::topLevelHandles())
      if (user::find(h) && user::find(h)->text == "DirectDraw Window")
        out.push_back(static_cast<CTestWnd*>(CWnd::FromHandlePermanent(h)));
    return out;
  }
};

TEST_F(TestWndTest, StartFillsTheRecordFromTheDialog) {
  machine.modes = {{640, 480, 8}, {1024, 768, 16}};
  run(400, [&] {
    choose(IDC_FULLSCREEN, "1024 x  768 x 16");
    start(IDC_SPRITE);
    machine.at(150, [&] {
      auto w = testWindows();
      ASSERT_EQ(w.size(), 1u);
      const TESTINFO& t = *w[0]->m_pTI;
      EXPECT_EQ(t.bFullScreen, 1);
      // Test numbers count from 1 in the order of the radio buttons: GDI text is 1, the sprite 3
      // and pixel access 4.
      EXPECT_EQ(t.nTest, 3);
      EXPECT_EQ(t.nWidth, 1024);
      EXPECT_EQ(t.nHeight, 768);
      EXPECT_EQ(t.nBpp, 16);
      EXPECT_EQ(t.pParentWnd, dialog);
      EXPECT_EQ(user::find(w[0]->m_hWnd)->beforeCover.right, 1024) << "created at the desktop's size";
      EXPECT_FALSE(user::find(w[0]->m_hWnd)->style & WS_CAPTION);
      EXPECT_TRUE(machine.modeChanged);
      EXPECT_EQ(machine.mode, (host::Mode{1024, 768, 16}));
      SetFocus(w[0]->m_hWnd);
      text("q");
      machine.at(20, [&] {
        EXPECT_TRUE(testWindows().empty());
        EXPECT_FALSE(machine.modeChanged) << "the key gave the mode back";
        EXPECT_EQ(machine.countCalls("Host::restoreMode"), 1);
      });
    });
  });
  // The second half runs the program again, windowed on an 8-bit desktop. The record is expected
  // to hold 320 x 240 at 8 bits, with the client area's corner at (50, 50).
  machine.desktop = machine.mode = host::Mode{1024, 768, 8};
  run(300, [&] {
    start(IDC_GDITEXT);
    machine.at(20, [&] {
      auto w = testWindows();
      ASSERT_EQ(w.size(), 1u);
      const TESTINFO& t = *w[0]->m_pTI;
      EXPECT_EQ(t.bFullScreen, 0);
      EXPECT_EQ(t.nTest, 1);
      EXPECT_EQ(t.nWidth, 320);
      EXPECT_EQ(t.nHeight, 240);
      EXPECT_EQ(t.nBpp, 8);
      RECT client;
      ::GetClientRect(w[0]->m_hWnd, &client);
      POINT origin{0, 0};
      ::ClientToScreen(w[0]->m_hWnd, &origin);
      EXPECT_EQ(origin.x, 50);
      EXPECT_EQ(origin.y, 50);
      EXPECT_EQ(client.right, 320);
      EXPECT_EQ(client.bottom, 240);
      EXPECT_TRUE(user::find(w[0]->m_hWnd)->style & WS_CAPTION);
    });
  });
}

// Escape and Return close the window on the key event alone, while space and A are sent with a
// separate text event. Each case is a whole run of the program; windows that stay open go when the
// dialog closes.
TEST_F(TestWndTest, CharacterKeysCloseTheWindowAndOthersDoNot) {
  const struct {
    int vk;
    const char* text;
    bool closes;
  } cases[] = {{VK_ESCAPE, nullptr, true}, {VK_RETURN, nullptr, true}, {VK_SPACE, " ", true},     {'A', "a", true},
               {VK_LEFT, nullptr, false},  {VK_F1, nullptr, false},    {VK_SHIFT, nullptr, false}};
  for (auto c : cases) {
    run(300, [&] {
      start(IDC_GDITEXT);
      machine.at(20, [&] {
        ASSERT_EQ(testWindows().size(), 1u);
        SetFocus(testWindows()[0]->m_hWnd);
        key(c.vk);
        if (c.text) text(c.text);
        machine.at(150, [&] { EXPECT_EQ(testWindows().empty(), c.closes) << "key " << c.vk; });
      });
    });
  }
}

// Escape and Return would close the window if they reached it, so this shows that the menu and the
// move consume them.
TEST_F(TestWndTest, ItsSystemMenuIsMoveAndCloseAndKeepsTheKeysThatEndIt) {
  run(400, [&] {
    start(IDC_GDITEXT);
    machine.at(20, [&] {
      ASSERT_EQ(testWindows().size(), 1u);
      HWND w = testWindows()[0]->m_hWnd;
      HMENU menu = ::GetSystemMenu(w, FALSE);
      ASSERT_EQ(GetMenuItemCount(menu), 2);
      EXPECT_EQ(GetMenuItemID(menu, 0), UINT(SC_MOVE));
      EXPECT_EQ(GetMenuItemID(menu, 1), UINT(SC_CLOSE));
      SetFocus(w);
      key(VK_SPACE, host::kAlt);
      key(VK_ESCAPE, 0, 20);  // dismisses the menu, and nothing else
      key(VK_SPACE, host::kAlt, 40);
      key(VK_RETURN, 0, 60);  // Move
      // One arrow press moves the window 8 pixels, from x = 50 to the 58 expected below.
      key(VK_RIGHT, 0, 80);
      key(VK_RETURN, 0, 100);  // placed
      // The handle is copied because it is a local of the enclosing callback, which has returned
      // by the time this runs.
      machine.at(150, [&, w] {
        ASSERT_EQ(testWindows().size(), 1u) << "the window is still open";
        POINT origin{0, 0};
        ::ClientToScreen(w, &origin);
        EXPECT_EQ(origin.x, 58);
        EXPECT_EQ(origin.y, 50);
        text("q");
        machine.at(20, [&] { EXPECT_TRUE(testWindows().empty()) << "a character still closes it"; });
      });
    });
  });
}

TEST_F(TestWndTest, TwoStartsOpenTwoWindowsThatCloseWithTheDialog) {
  run(600, [&] {
    start(IDC_GDIDRAWING);
    start(IDC_PIXELACCESS);
    machine.at(300, [&] {
      auto w = testWindows();
      ASSERT_EQ(w.size(), 2u);
      EXPECT_NE(w[0]->m_pDD, w[1]->m_pDD) << "each with its own display object";
      // A batch is 100 frames, so a count above 100 takes more than one batch.
      EXPECT_GT(machine.window(user::hostWindowOf(w[0]->m_hWnd))->presents, 100) << "batches ran";
    });
  });
  EXPECT_TRUE(testWindows().empty());
}

TEST_F(TestWndTest, ATestNumberOutsideOneToFourDrawsNothingAndAsserts) {
  // The nearest values on either side of the valid range.
  for (int n : {0, 5}) {
    asserts.clear();
    CTestWnd* w = openTestWindow(n, 64, 48);
    ASSERT_NE(w, nullptr);
    HWND h = w->m_hWnd;
    // Read after creation, so that anything shown while the window opened does not count as
    // drawing.
    const int presents = machine.window(user::hostWindowOf(h))->presents;
    for (int tick = 0; tick < 2; ++tick) {
      machine.advance(100);
      pump();
    }
    EXPECT_EQ(asserts.size(), 2u) << "one report a tick";
    for (auto& a : asserts) EXPECT_EQ(a.file, "TestWnd.cpp");
    // The test does not delete the object itself; the allocation check in TearDown holds only if
    // destroying the window frees both it and its record.
    EXPECT_EQ(machine.window(user::hostWindowOf(h))->presents, presents) << "nothing drawn";
    ::DestroyWindow(h);
  }
}

TEST_F(TestWndTest, AWindowThatCannotBeMadeLeavesNothingBehind) {
  run(300, [&] {
    // Armed once the dialog is up, so the refusal falls on the test window and not on the dialog's
    // own windows.
    machine.refuse("CreateWindowEx");
    start(IDC_GDITEXT);
    machine.at(20, [&] { EXPECT_TRUE(testWindows().empty()); });
  });
}

// The rate is frames times 1000 over elapsed milliseconds, and 0.0 when no time has passed. The
// subtraction is unsigned and survives the clock's wrap: from 0xFFFFFFF0 to 0x0000000A is 26 ms,
// and 13 frames in 26 ms give 500.0.
TEST_F(TestWndTest, TheFrameTextShowsTheRateSoFar) {
  const struct {
    uint32_t start, now;
    int frame;
    const char* text;
  } cases[] = {{1000, 1000, 0, "Frame 0  (0.0 fps)"},     {1000, 1000, 57, "Frame 57  (0.0 fps)"},
               {1000, 1250, 50, "Frame 50  (200.0 fps)"}, {0xFFFFFFF0u, 0x0000000Au, 13, "Frame 13  (500.0 fps)"},
               {5, 15, 99, "Frame 99  (9900.0 fps)"},     {0, 3, 1, "Frame 1  (333.3 fps)"}};
  for (auto c : cases) {
    machine.clock = c.now;
    char text[64];
    FormatFrameText(text, sizeof text, c.frame, c.start);
    EXPECT_STREQ(text, c.text);
  }
}

// A step that would pass an edge is cut back to it and the direction turns. With a side of 100 in
// a width of 640 the limit is 540, reached after 108 steps of 5; the next step is cut from 545 to
// 540, hence the repeat. At 642 the cut lands on 542 instead.
TEST_F(TestWndTest, TheSquareBouncesFlushWithEveryEdge) {
  auto positions = [](int width, int steps) {
    Bounce b{0, 0, 5, 5};
    std::vector<int> xs;
    for (int i = 0; i < steps; ++i) {
      xs.push_back(b.x);
      b.Step(RECT{0, 0, width, 1000}, 100);
    }
    return xs;
  };
  std::vector<int> w640 = positions(640, 220);
  EXPECT_EQ(w640[108], 540);
  EXPECT_EQ(w640[109], 540) << "drawn at the edge twice";
  EXPECT_EQ(w640[110], 535);
  EXPECT_EQ(w640[217], 0);
  EXPECT_EQ(w640[218], 0);
  EXPECT_EQ(w640[219], 5);
  std::vector<int> w642 = positions(642, 112);
  EXPECT_EQ((std::vector<int>{w642[108], w642[109], w642[110]}), (std::vector<int>{540, 542, 537}));
  // The limit is 80 - 100 = -20, so a step right is cut to -20 and the step left after it is cut
  // to 0, over and over.
  std::vector<int> narrow = positions(80, 4);
  EXPECT_EQ(narrow, (std::vector<int>{0, -20, 0, -20})) << "never settles";
}

TEST_F(TestWndTest, TheSpriteShowsNeitherCornersNorOutlineAndLiesOverTheText) {
  // Both positions live outside the window object, so values set here are the ones the windows
  // opened later start from.
  SquarePosition() = Bounce{0, 0, 5, 5};
  SpritePosition() = Bounce{50, 50, 0, 0};  // standing still
  run(400, [&] {
    start(IDC_GDIDRAWING);
    machine.at(150, [&] {
      EXPECT_EQ(SpritePosition().x, 50) << "the square moves on values of its own";
      EXPECT_NE(SquarePosition().x, 0);
      SetFocus(testWindows()[0]->m_hWnd);
      text("q");
      start(IDC_SPRITE);
      machine.at(150, [&] {
        HWND h = testWindows()[0]->m_hWnd;
        EXPECT_EQ(pixelAt(h, POINT{100, 100}), 0xFF0000u);
        EXPECT_EQ(pixelAt(h, POINT{52, 52}), 0xFFFFFFu) << "the black corners are transparent";
        EXPECT_EQ(pixelAt(h, POINT{50, 100}), 0xFFFFFFu) << "and so is the black outline";
        EXPECT_EQ(pixelAt(h, POINT{53, 100}), 0xFF0000u);
        int black = 0, underDisc = 0;
        for (int y = 105; y < 135; ++y)
          for (int x = 60; x < 260; ++x) {
            const uint32_t p = pixelAt(h, POINT{x, y});
            black += (p == 0 && x > 150) ? 1 : 0;
            // The disc is about 50 in radius around (100, 100). At y = 129 it still reaches about
            // 40 pixels to each side, so x from 61 to 139 lies inside it on all the rows counted;
            // lower rows would take in text beside the disc.
            underDisc += (p == 0 && x > 60 && x < 140 && y < 130) ? 1 : 0;
          }
        EXPECT_GT(black, 20) << "the text beside the disc";
        EXPECT_EQ(underDisc, 0) << "the disc lies over the text";
      });
    });
  });
}

// The colour holds red in its low byte, then green, then blue. A channel climbs by 4 up to 252,
// then the next one starts at 4. The function both updates its argument and returns the new value.
TEST_F(TestWndTest, StepColorCyclesThroughRedGreenAndBlueRamps) {
  const struct {
    DWORD from, to;
  } cases[] = {{0, 4}, {4, 8}, {252, 4u << 8}, {4u << 8, 8u << 8}, {252u << 8, 4u << 16}, {252u << 16, 4}};
  for (auto c : cases) {
    DWORD color = c.from;
    EXPECT_EQ(StepColor(color), c.to) << std::hex << c.from;
    EXPECT_EQ(color, c.to);
  }
  DWORD color = 4;
  int period = 0;
  // Counting starts at 4 because black leads into the cycle but is not part of it. Three ramps of
  // 63 values make 189; the bound of 1000 stops the loop if the colour never comes back.
  do {
    StepColor(color);
    ++period;
  } while (color != 4 && period < 1000);
  EXPECT_EQ(period, 189);
}

// A desktop of each pixel layout: its depth, and the masks it says where they are not the usual.
struct Desktop {
  const char* name;
  host::Mode mode;
};
// GoogleTest finds this overload by argument type and prints the layout's name instead of the raw
// bytes of the parameter.
void PrintTo(const Desktop& d, std::ostream* out) { *out << d.name; }

class PixelRows : public TestWndTest, public ::testing::WithParamInterface<Desktop> {};

// The value the pixel test must store for a colour, from the formats' own layout: a channel's top
// bits, or the channel moved up into a wider one.
uint32_t expectedPixel(const host::Mode& mode, DWORD c) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  // Four levels a channel, as a 4 x 4 x 4 cube that starts at entry 10: red 252 gives 252 / 85 =
  // 2, so entry 2 * 16 + 10 = 42.
  if (mode.bitsPerPixel == 8) return (r / 85) * 16 + (g / 85) * 4 + b / 85 + 10;
  // Must come before the general 16-bit case, which would otherwise take this layout for 5-6-5;
  // the ten-bit layout likewise comes before the plain 8-8-8 return.
  if (mode.greenMask == 0x03E0) return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
  if (mode.bitsPerPixel == 16) return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
  if (mode.greenMask == 0x000FFC00) return (r << 22) | (g << 12) | (b << 2);
  return (r << 16) | (g << 8) | b;
}

TEST_P(PixelRows, RowsFollowTheColourCycleInTheSurfacesFormat) {
  const host::Mode desktop = GetParam().mode;
  const int depth = desktop.bitsPerPixel;
  machine.desktop = machine.mode = host::Mode{1024, 768, depth, desktop.redMask, desktop.greenMask, desktop.blueMask};
  // The start colour outlasts a window, so it is reset to make the rows predictable.
  PixelStartColor() = 0;
  // 322 pixels wide: at one and three bytes a pixel the rows are padded.
  CTestWnd* w = openTestWindow(4, 322, 240);
  ASSERT_NE(w, nullptr);
  HWND h = w->m_hWnd;
  machine.advance(100);
  pump();
  CDDSurface* back = w->m_pDD->GetBackSurface();
  ASSERT_EQ(back->GetColorDepth(), depth);
  // The back surface holds frame 99 of the batch.
  const uint8_t* p = static_cast<const uint8_t*>(back->Lock());
  ASSERT_NE(p, nullptr);
  DWORD color = 0;
  // The top row moves on one step a frame, so frame 99 starts 99 steps after black: 63 reds, then
  // green at 36 * 4 = 144. Row 90 is step 189, the last blue, and row 91 is red 4 again.
  for (int i = 0; i < 99; ++i) StepColor(color);
  const int bytes = (depth + 7) / 8;
  for (int row = 0; row < 100; ++row, StepColor(color)) {
    for (int x : {0, 160, 321}) {
      uint32_t v = 0;
      // Copies just the pixel's own bytes into a zeroed value, which reads as the pixel on a
      // little-endian machine.
      std::memcpy(&v, p + row * back->GetPitch() + x * bytes, size_t(bytes));
      ASSERT_EQ(v, expectedPixel(desktop, color)) << "row " << row << ", x " << x;
    }
    for (int pad = 322 * bytes; pad < back->GetPitch(); ++pad)
      ASSERT_EQ(p[row * back->GetPitch() + pad], 0) << "padding left alone";
  }
  if (depth == 16 && desktop.greenMask == 0) {
    uint16_t red4, red8;  // rows 91 and 92 of frame 99 hold red 4 and red 8
    std::memcpy(&red4, p + 91 * back->GetPitch(), 2);
    std::memcpy(&red8, p + 92 * back->GetPitch(), 2);
    EXPECT_EQ(red4, 0) << "red 4 loses its low bits";
    EXPECT_EQ(red8, 1u << 11);
  }
  // The pointer p is valid only while the surface is locked, so all reads of pixels and padding
  // come before this.
  back->Unlock();
  if (depth == 8) {
    CDDPalette* palette = back->GetPalette();
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY pe[256];
    palette->GetEntries(0, 256, pe);
    // GetPalette hands out a wrapper that the caller must delete; the entries were copied out
    // first.
    delete palette;
    const PALETTEENTRY& cube = pe[10 + 16 * 3 + 4 * 1 + 2];
    EXPECT_TRUE(cube.peRed == 255 && cube.peGreen == 85 && cube.peBlue == 170);
    EXPECT_EQ(pe[200].peRed, 192);
    EXPECT_EQ(pe[5].peFlags, D3DPAL_READONLY) << "the fixed entries stay as read";
  }
  DWORD after = 0;
  for (int i = 0; i < 100; ++i) StepColor(after);
  EXPECT_EQ(PixelStartColor(), after) << "the start colour moved one step a frame";
  ::DestroyWindow(h);
}

// Width and height are zero because the test puts in its own desktop size. Masks left out are zero
// and mean the usual layout for that depth.
INSTANTIATE_TEST_SUITE_P(EveryLayout, PixelRows,
                         ::testing::Values(Desktop{"Indexed8", {0, 0, 8}},
                                           Desktop{"Rgb555", {0, 0, 16, 0x7C00, 0x03E0, 0x001F}},
                                           Desktop{"Rgb565", {0, 0, 16}}, Desktop{"Rgb888", {0, 0, 24}},
                                           Desktop{"Xrgb8888", {0, 0, 32}},
                                           Desktop{"Xrgb2101010", {0, 0, 32, 0x3FF00000, 0x000FFC00, 0x000003FF}}),
                         [](const ::testing::TestParamInfo<Desktop>& i) { return std::string(i.param.name); });

TEST_F(TestWndTest, ARefusedLockSkipsThePixelsButTheColourMovesOn) {
  PixelStartColor() = 0;
  run(400, [&] {
    start(IDC_PIXELACCESS);
    // Armed before the first batch, to hit one lock in it. The check comes after exactly one
    // batch: 100 steps are expected, and a refused frame that did not step the colour would leave
    // 99.
    machine.at(50, [&] { machine.refuse("IDirectDrawSurface::Lock", 1, DDERR_SURFACEBUSY); });
    machine.at(150, [&] {
      DWORD after = 0;
      for (int i = 0; i < 100; ++i) StepColor(after);
      EXPECT_EQ(PixelStartColor(), after);
      EXPECT_TRUE(asserts.empty()) << "a refused lock is not a programming error";
    });
  });
}

}  // namespace
