// The display layer on the memory host: windowed and full-screen set-ups with their palettes, every
// step refused in turn, reference counts, blits through a clipper and with a colour key,
// conversions between depths, and the mode given back.

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Fixture.h"
#include "3dDirDrw.h"
#include "ddraw/Blit.h"
#include "ddraw/Objects.h"

namespace {

// Sets up displays through CDirectDraw, and in places through the raw DirectDraw interfaces, and
// compares the outcome with the simulated machine's mode, pixels and call counts. Display only
// opens up protected members so that tests can see which parts a set-up made. A test usually sets
// the desktop, makes a window, creates the display and opens it, in that order, because the set-up
// reads the desktop's depth and needs the window. Destroying the display is what restores the mode
// and gives the references back, and the fixture's TearDown checks both. The conversion test
// stands apart: it needs no window and compares two pixel paths.
struct Display : CDirectDraw {
  using CDirectDraw::m_bModeChanged;
  using CDirectDraw::m_pClipper;
  using CDirectDraw::m_pPalette;
};

class DisplayTest : public PlatformTest {
 protected:
  HWND window = nullptr;
  void SetUp() override {
    PlatformTest::SetUp();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
  }
  // Displays are locals of the test bodies, so their destructors have run before these checks. A
  // test that destroys its window itself must set the member to null or make a new one.
  void TearDown() override {
    if (window) DestroyWindow(window);
    UnregisterClass("Plain", nullptr);
    EXPECT_EQ(ddraw::liveObjects(), 0) << "every DirectDraw reference given back";
    EXPECT_FALSE(machine.modeChanged) << "the desktop's mode again";
    PlatformTest::TearDown();
  }
  // A full-screen window is a bare popup over the whole desktop. Otherwise w and h are the size of
  // the client area, whose corner lies at (50, 50) on the screen: AdjustWindowRect grows the
  // rectangle outwards to make room for caption and border. The clipping test relies on that
  // corner.
  HWND makeWindow(bool fullScreen, int w = 320, int h = 240) {
    DWORD style = WS_POPUP | WS_VISIBLE;
    RECT r{0, 0, machine.desktop.width, machine.desktop.height};
    if (!fullScreen) {
      style |= WS_CAPTION | WS_SYSMENU;
      r = RECT{50, 50, 50 + w, 50 + h};
      AdjustWindowRect(&r, style, FALSE);
    }
    window = CreateWindowEx(0, "Plain", "t", style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                            nullptr, nullptr);
    UpdateWindow(window);
    return window;
  }
  // Reads the count without changing it: Release returns what remains after the AddRef is undone.
  static ULONG refs(IUnknown* p) {
    p->AddRef();
    return p->Release();
  }
};

TEST_F(DisplayTest, AWindowedDisplayHasTheScreenABackSurfaceAndAClipper) {
  makeWindow(false);
  Display dd;
  ASSERT_TRUE(dd.Create());
  // An odd width makes a confusion of width and pitch visible: at 32 bits a row needs at least 321
  // * 4 = 1284 bytes, and the pitch may be larger.
  ASSERT_TRUE(dd.OpenWindowedDisplay(window, 321, 203));
  ASSERT_NE(dd.GetPrimarySurface(), nullptr);
  CDDSurface* back = dd.GetBackSurface();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetWidth(), 321u);
  EXPECT_EQ(back->GetHeight(), 203u);
  EXPECT_EQ(back->GetColorDepth(), 32);
  EXPECT_GE(back->GetPitch(), 321 * 4);
  EXPECT_NE(dd.m_pClipper, nullptr);
  EXPECT_EQ(dd.m_pPalette, nullptr) << "no palette at 16 bits per pixel and more";
  EXPECT_TRUE(dd.IsBackSurfaceInSystemMemory());
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  ASSERT_TRUE(back->GetSurfaceDesc(&d));
  EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_SYSTEMMEMORY);
  EXPECT_FALSE(d.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
  EXPECT_FALSE(dd.m_bModeChanged);
  dd.CloseDisplay();
  EXPECT_EQ(dd.GetPrimarySurface(), nullptr);
  EXPECT_EQ(dd.GetBackSurface(), nullptr);
  EXPECT_FALSE(dd.IsBackSurfaceInSystemMemory());
  EXPECT_NE(dd.GetInterface(), nullptr) << "closing keeps the DirectDraw object";
}

TEST_F(DisplayTest, PalettesOfEightBitDisplays) {
  // Windowed on an 8-bit desktop: mid-grey in the middle, fixed system colours at both ends.
  machine.desktop = machine.mode = host::Mode{1024, 768, 8};
  makeWindow(false);
  {
    // The block destroys this display before the window goes and the desktop changes to 32 bits
    // for the second half.
    Display dd;
    ASSERT_TRUE(dd.Create());
    ASSERT_TRUE(dd.OpenWindowedDisplay(window, 320, 240));
    ASSERT_NE(dd.m_pPalette, nullptr);
    PALETTEENTRY pe[256];
    ASSERT_TRUE(dd.m_pPalette->GetEntries(0, 256, pe));
    for (int i = 0; i < 256; ++i) {
      // Ten entries at each end, 0 to 9 and 246 to 255, belong to the system; the 236 between them
      // are the program's to change.
      const bool fixed = i < 10 || i >= 246;
      EXPECT_EQ(pe[i].peFlags, fixed ? D3DPAL_READONLY : PC_RESERVED) << i;
      if (!fixed) {
        EXPECT_TRUE(pe[i].peRed == 128 && pe[i].peGreen == 128 && pe[i].peBlue == 128) << i;
      }
    }
    EXPECT_EQ(pe[255].peRed, 255);
    for (CDDSurface* s : {dd.GetPrimarySurface(), dd.GetBackSurface()}) {
      CDDPalette* p = s->GetPalette();
      ASSERT_NE(p, nullptr) << "attached to both surfaces";
      // GetPalette makes a new CDDPalette each time, so the wrappers differ and the interfaces
      // beneath them are compared. The caller owns the wrapper and deletes it.
      EXPECT_EQ(p->GetInterface(), dd.m_pPalette->GetInterface());
      delete p;
    }
  }
  DestroyWindow(window);
  // Full screen at 8 bits: the system colours, with only the first and last entries fixed.
  machine.desktop = machine.mode = host::Mode{1024, 768, 32};
  machine.modes = {{640, 480, 8}, {640, 480, 16}};
  makeWindow(true);
  Display dd;
  ASSERT_TRUE(dd.Create());
  ASSERT_TRUE(dd.OpenFullScreenDisplay(window, 640, 480, 8));
  EXPECT_TRUE(machine.modeChanged);
  EXPECT_EQ(machine.mode, (host::Mode{640, 480, 8}));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 640) << "the window covers the new mode";
  ASSERT_NE(dd.m_pPalette, nullptr);
  PALETTEENTRY pe[256], sys[256];
  dd.m_pPalette->GetEntries(0, 256, pe);
  // The system palette is read while the 8-bit mode is still set, as it is the one the display's
  // entries should match.
  HDC screen = GetDC(nullptr);
  GetSystemPaletteEntries(screen, 0, 256, sys);
  ReleaseDC(nullptr, screen);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(pe[i].peFlags, (i == 0 || i == 255) ? D3DPAL_READONLY : PC_RESERVED) << i;
    EXPECT_TRUE(pe[i].peRed == sys[i].peRed && pe[i].peGreen == sys[i].peGreen && pe[i].peBlue == sys[i].peBlue) << i;
  }
  EXPECT_EQ(dd.GetBackSurface()->GetWidth(), 640u);
  // Called twice on purpose: the first call restores the mode, the second has to notice that
  // nothing is left to restore.
  dd.RestoreDisplayMode();
  dd.RestoreDisplayMode();
  EXPECT_EQ(machine.countCalls("Host::restoreMode"), 1) << "a second restore makes no call";
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, 1024) << "the window has the desktop's size again";
  // Opened again on the same object without CloseDisplay. The 8-bit palette of the first set-up
  // must be gone, not carried over into a mode that has none.
  ASSERT_TRUE(dd.OpenFullScreenDisplay(window, 640, 480, 16));
  EXPECT_EQ(dd.m_pPalette, nullptr) << "no palette at exactly 16 bits per pixel";
  EXPECT_EQ(dd.GetBackSurface()->GetColorDepth(), 16);
}

// Each step of a set-up refused in turn: the failure table of the display set-up.
TEST_F(DisplayTest, EveryStepOfASetUpCanBeRefused) {
  machine.desktop = machine.mode = host::Mode{1024, 768, 8};
  machine.modes = {{640, 480, 8}};
  // One row is one refused call and what the display must still hold after it. The column primary
  // tells whether the wrapper exists, primarySurface whether it has an interface: a full-screen
  // CreateSurface refused leaves a wrapper without one. The number nth picks among equal calls: in
  // a window, CreateSurface 1 is the screen and 2 the back surface, and refusing the second drops
  // the primary but keeps the back wrapper. Once SetDisplayMode has succeeded, modeChanged stays
  // true whatever fails later.
  struct Case {
    bool fullScreen;
    const char* call;
    int nth;
    bool primary, primarySurface, back, clipper, palette, modeChanged;
  } cases[] = {
      {true, "IDirectDraw::SetCooperativeLevel", 1, false, false, false, false, false, false},
      {true, "IDirectDraw::SetDisplayMode", 1, false, false, false, false, false, false},
      {true, "Host::setMode", 1, false, false, false, false, false, false},
      {true, "IDirectDraw::CreateSurface", 1, true, false, false, false, false, true},
      {true, "IDirectDrawSurface::GetAttachedSurface", 1, false, false, false, false, false, true},
      {true, "IDirectDraw::CreatePalette", 1, true, true, true, false, true, true},
      {true, "IDirectDrawSurface::SetPalette", 1, true, true, true, false, true, true},
      {true, "IDirectDrawSurface::SetPalette", 2, true, true, true, false, true, true},
      {false, "IDirectDraw::SetCooperativeLevel", 1, false, false, false, false, false, false},
      {false, "IDirectDraw::CreateSurface", 1, true, false, false, false, false, false},
      {false, "IDirectDraw::CreateSurface", 2, false, false, true, false, false, false},
      {false, "IDirectDraw::CreateClipper", 1, true, true, true, true, false, false},
      {false, "IDirectDrawClipper::SetHWnd", 1, true, true, true, true, false, false},
      {false, "IDirectDrawSurface::SetClipper", 1, true, true, true, true, false, false},
      {false, "IDirectDraw::CreatePalette", 1, true, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fullScreen ? "full screen, " : "window, ") + c.call + " #" + std::to_string(c.nth));
    makeWindow(c.fullScreen);
    {
      // The block ends the display before the checks after it, which test that its destructor
      // cleans up after a half-finished set-up.
      Display dd;
      ASSERT_TRUE(dd.Create());
      // Set after Create, and counted from here: earlier rounds have made the same calls already,
      // yet number 1 still means the first one of this set-up.
      machine.refuse(c.call, c.nth, DDERR_GENERIC);
      EXPECT_FALSE(c.fullScreen ? dd.OpenFullScreenDisplay(window, 640, 480, 8)
                                : dd.OpenWindowedDisplay(window, 320, 240));
      EXPECT_EQ(dd.GetPrimarySurface() != nullptr, c.primary);
      // Without a wrapper there is nothing to ask for an interface, and the row's primarySurface
      // is false.
      if (dd.GetPrimarySurface()) {
        EXPECT_EQ(dd.GetPrimarySurface()->GetInterface() != nullptr, c.primarySurface);
      }
      EXPECT_EQ(dd.GetBackSurface() != nullptr, c.back);
      EXPECT_EQ(dd.m_pClipper != nullptr, c.clipper);
      EXPECT_EQ(dd.m_pPalette != nullptr, c.palette);
      EXPECT_EQ(bool(dd.m_bModeChanged), c.modeChanged);
      // The display's own flag and the machine's real state have to agree; a flag left false after
      // a mode change would mean no restore.
      EXPECT_EQ(machine.modeChanged, c.modeChanged);
    }
    EXPECT_FALSE(machine.modeChanged) << "restored when the display object went";
    EXPECT_EQ(ddraw::liveObjects(), 0);
    DestroyWindow(window);
    // Stops TearDown from destroying a window that is already gone.
    window = nullptr;
  }
}

TEST_F(DisplayTest, GetPaletteGivesTheCallerAReferenceOfItsOwn) {
  machine.desktop = machine.mode = host::Mode{1024, 768, 8};
  makeWindow(false);
  Display dd;
  ASSERT_TRUE(dd.Create());
  ASSERT_TRUE(dd.OpenWindowedDisplay(window, 320, 240));
  IDirectDrawPalette* platform = dd.m_pPalette->GetInterface();
  // The count with the display set up, holding its own and the surfaces' references; only the
  // change from it matters.
  const ULONG before = refs(platform);
  CDDPalette* p = dd.GetBackSurface()->GetPalette();
  EXPECT_EQ(refs(platform), before + 1);
  delete p;
  EXPECT_EQ(refs(platform), before);
  // A wrapper with no surface behind it answers with depth 0 and an empty rectangle instead of
  // failing.
  CDDSurface none;
  EXPECT_EQ(none.GetColorDepth(), 0);
  RECT b;
  none.GetBounds(&b);
  EXPECT_EQ(b.right, 0);
}

TEST_F(DisplayTest, ABlitToTheScreenLandsOnlyInTheWindowsClientArea) {
  makeWindow(false, 100, 80);
  Display dd;
  ASSERT_TRUE(dd.Create());
  ASSERT_TRUE(dd.OpenWindowedDisplay(window, 100, 80));
  CDDSurface* back = dd.GetBackSurface();
  CDC* dc = back->GetDC();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT all{0, 0, 100, 80};
  FillRect(dc->m_hDC, &all, red);
  DeleteObject(red);
  // Has to come before the blit: a surface with an open device context is busy and refuses to be a
  // source.
  back->ReleaseDC(dc);
  // Nine pixels above the client area, so inside the caption; read before the blit as the value to
  // compare with.
  const uint32_t caption = pixelAt(window, POINT{10, -9});
  // Aimed too far up and left: only the part inside the client area is drawn.
  RECT dest{20, 20, 120, 100};
  RECT source{0, 0, 100, 80};
  const int presents = machine.window(user::hostWindowOf(window))->presents;
  ASSERT_TRUE(dd.GetPrimarySurface()->Blt(&dest, back, &source, DDBLT_WAIT, nullptr));
  // The pixel has red in its high byte, 0xFF0000, whereas the brush's RGB(255, 0, 0) is a COLORREF
  // with red in the low one.
  EXPECT_EQ(pixelAt(window, POINT{0, 0}), 0xFF0000u);
  EXPECT_EQ(pixelAt(window, POINT{69, 49}), 0xFF0000u);
  EXPECT_EQ(pixelAt(window, POINT{10, -9}), caption) << "the caption is untouched";
  EXPECT_EQ(machine.window(user::hostWindowOf(window))->presents, presents + 1) << "shown at once";
}

TEST_F(DisplayTest, BusySurfacesRefuseWhatTheDesktopRefuses) {
  makeWindow(false);
  Display dd;
  ASSERT_TRUE(dd.Create());
  ASSERT_TRUE(dd.OpenWindowedDisplay(window, 64, 64));
  IDirectDrawSurface* back = dd.GetBackSurface()->GetInterface();
  HDC dc = nullptr;
  ASSERT_EQ(back->GetDC(&dc), DD_OK);
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  // DDBLT_WAIT and DDLOCK_WAIT do not help here: the device context is held by this same thread,
  // so the calls must return an error and not wait.
  EXPECT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DDERR_SURFACEBUSY);
  RECT r{0, 0, 64, 64};
  EXPECT_EQ(dd.GetPrimarySurface()->GetInterface()->Blt(&r, back, &r, DDBLT_WAIT, nullptr), DDERR_SURFACEBUSY);
  HDC second = nullptr;
  // A second device context has an error of its own, unlike GetDC on a locked surface further
  // down, which reports busy.
  EXPECT_EQ(back->GetDC(&second), DDERR_DCALREADYCREATED);
  ASSERT_EQ(back->ReleaseDC(dc), DD_OK);
  ASSERT_EQ(back->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
  EXPECT_NE(d.lpSurface, nullptr);
  EXPECT_TRUE(d.dwFlags & DDSD_PITCH);
  EXPECT_EQ(back->GetDC(&second), DDERR_SURFACEBUSY);
  // Reaches 6 pixels beyond the 64 by 64 surface on the right and at the bottom. The surface is
  // unlocked first, so that the rectangle is the reason for the refusal.
  RECT outside{60, 60, 70, 70};
  EXPECT_EQ(back->Unlock(d.lpSurface), DD_OK);
  EXPECT_EQ(back->Lock(&outside, &d, DDLOCK_WAIT, nullptr), DDERR_INVALIDRECT) << "a lock is bounded by the surface";
  // The refused Lock must not have left the surface locked.
  EXPECT_EQ(back->Unlock(nullptr), DDERR_NOTLOCKED);
}

// Surfaces of every layout copied into each other, and into a framebuffer, through both paths.
TEST_F(DisplayTest, ConversionsAndKeyedCopiesMatchTheReference) {
  // A fixed seed gives the same pixels on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (const gdi::LayoutInfo& from : gdi::kLayouts)
    for (const gdi::LayoutInfo& to : gdi::kLayouts)
      for (int keyed = 0; keyed < 2; ++keyed) {
        SCOPED_TRACE(std::string(from.name) + " to " + to.name + (keyed ? ", keyed" : ""));
        ddraw::PixelBuffer src, fast, reference;
        ASSERT_TRUE(src.create(23, 17, from.layout) && fast.create(29, 19, to.layout) &&
                    reference.create(29, 19, to.layout));
        const gdi::Target s = src.target(nullptr);
        // The top byte of an 8-8-8 pixel at 32 bits is copied into a framebuffer as it is: kept 0.
        const uint32_t used = from.layout == gdi::PixelLayout::Xrgb8888 ? 0xFFFFFFu : 0xFFFFFFFFu;
        for (int y = 0; y < 17; ++y)
          for (int x = 0; x < 23; ++x) {
            // At least a quarter of the pixels are 0, the value used as the key, so that a keyed
            // copy has plenty to leave out.
            const uint32_t v = (rng() & 3) == 0 ? 0 : rng();
            gdi::raster::storePixel(s, x, y, v & used);
          }
        const ddraw::blit::Key key{0, 0};
        // Both buffers get the same background over whole rows, padding included. The later memcmp
        // therefore also catches a path that writes outside the copied rectangle.
        std::memset(fast.target(nullptr).pixels, 0x33, size_t(fast.target(nullptr).pitch) * 19);
        std::memset(reference.target(nullptr).pixels, 0x33, size_t(reference.target(nullptr).pitch) * 19);
        gdi::raster::setPath(gdi::raster::Path::Fast);
        // Source columns 2 to 21 and rows 0 to 16 land on columns 3 to 22 and rows 1 to 17, one
        // further right and one further down. That is the x + 1 and y + 1 used below.
        ddraw::blit::copy(fast.target(nullptr), 3, 1, s, 2, 0, 20, 17, keyed ? &key : nullptr);
        gdi::raster::setPath(gdi::raster::Path::Reference);
        ddraw::blit::copy(reference.target(nullptr), 3, 1, s, 2, 0, 20, 17, keyed ? &key : nullptr);
        // The path is a shared setting, so it is put back at once; otherwise later copies would
        // run on the reference path and compare it with itself.
        gdi::raster::setPath(gdi::raster::Path::Fast);
        const size_t bytes = size_t(fast.target(nullptr).pitch) * 19;
        EXPECT_EQ(std::memcmp(fast.target(nullptr).pixels, reference.target(nullptr).pixels, bytes), 0);
        // With equal layouts the kept background can be checked directly, against the 0x33 filled
        // in above. Other pairs rely on the two paths agreeing.
        if (keyed && from.layout == to.layout) {
          // Where the source holds the key, the destination keeps what it had.
          for (int y = 0; y < 17; ++y)
            for (int x = 2; x < 22; ++x)
              if (gdi::raster::loadPixel(s, x, y) == 0) {
                ASSERT_EQ(gdi::raster::loadPixel(fast.target(nullptr), x + 1, y + 1) & 0xFF, 0x33u);
              }
        }
        fast.destroy();
        reference.destroy();
        // Presenting takes no key, so the keyed round ends here instead of repeating the same
        // comparison.
        if (keyed) {
          src.destroy();
          continue;
        }
        // The 31 by 21 framebuffers are larger than the 21 by 16 pixels presented at (4, 2).
        // Comparing them whole also shows a write beyond columns 4 to 24 or rows 2 to 17.
        std::vector<uint32_t> a(31 * 21, 0x12345678), b(31 * 21, 0x12345678);
        host::Framebuffer fa{reinterpret_cast<uint8_t*>(a.data()), 31 * 4, 31, 21},
            fb{reinterpret_cast<uint8_t*>(b.data()), 31 * 4, 31, 21};
        ddraw::blit::present(fa, 4, 2, s, 1, 1, 21, 16);
        gdi::raster::setPath(gdi::raster::Path::Reference);
        ddraw::blit::present(fb, 4, 2, s, 1, 1, 21, 16);
        gdi::raster::setPath(gdi::raster::Path::Fast);
        EXPECT_EQ(a, b) << "presenting from " << from.name;
        src.destroy();
      }
}

TEST_F(DisplayTest, TheModeComesBackWhenTheExclusiveObjectGoes) {
  machine.modes = {{640, 480, 16}};
  makeWindow(true);
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  // Setting a mode needs exclusive access first; the same call succeeds further down once the
  // cooperative level is set.
  EXPECT_EQ(dd->SetDisplayMode(640, 480, 16), DDERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  EXPECT_EQ(dd->SetDisplayMode(800, 600, 16), DDERR_INVALIDMODE) << "only modes the display offers";
  ASSERT_EQ(dd->SetDisplayMode(640, 480, 16), DD_OK);
  EXPECT_TRUE(machine.modeChanged);
  // Nothing has called RestoreDisplayMode: releasing the object's last reference alone has to
  // bring back the mode and the window's size.
  dd->Release();
  EXPECT_FALSE(machine.modeChanged);
  RECT client;
  GetClientRect(window, &client);
  EXPECT_EQ(client.right, machine.desktop.width);
}

}  // namespace
