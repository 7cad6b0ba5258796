// What the DirectDraw and retained-mode wrappers answer, not only that they survive: descriptions
// as the cache holds them and the flags that say which sizes it knows, borrowed and owned objects,
// lock and device-context pairs, the result kept after each refusal, second creations, the palette
// re-applied, a refused mode restore, the order of a second full-screen set-up, the Direct3D
// device's refusals and fall-backs, viewports made from a device and a camera, palette changes
// shown at once (windowed on an 8-bit screen, and full screen), what a flip shows and says,
// capability records cleared before they are asked for, refused second walks of the driver and mode
// lists, and closing where there is nothing to close.

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Fixture.h"
#include "3dDirDrw.h"
#include "ddraw/Objects.h"
#include "tessik.h"

namespace {

struct Display : CDirectDraw {
  using CDirectDraw::m_bModeChanged;
  using CDirectDraw::m_pClipper;
  using CDirectDraw::m_pDirectDraw;
  using CDirectDraw::m_pPalette;
  using CDirectDraw::m_pPrimary;
};

class WrapperTest : public PlatformTest {
 protected:
  HWND window = nullptr;
  Display* dd = nullptr;

  void SetUp() override {
    PlatformTest::SetUp();
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    machine.modes = {{640, 480, 8}, {640, 480, 16}, {640, 480, 32}};
  }
  void TearDown() override {
    delete dd;
    if (window) DestroyWindow(window);
    UnregisterClass("Plain", nullptr);
    EXPECT_EQ(ddraw::liveObjects(), 0) << "every DirectDraw reference given back";
    EXPECT_FALSE(machine.modeChanged) << "the desktop's mode again";
    PlatformTest::TearDown();
  }

  // A display object on a new window: windowed (bpp 0, the desktop's depth) or full screen.
  void open(int bpp, bool fullScreen) {
    DWORD style = WS_POPUP | WS_VISIBLE;
    RECT r{0, 0, machine.desktop.width, machine.desktop.height};
    if (!fullScreen) {
      style |= WS_CAPTION | WS_SYSMENU;
      r = RECT{50, 50, 370, 290};
      AdjustWindowRect(&r, style, FALSE);
    }
    window = CreateWindowEx(0, "Plain", "t", style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                            nullptr, nullptr);
    UpdateWindow(window);
    dd = new Display;
    ASSERT_TRUE(dd->Create());
    ASSERT_TRUE(fullScreen ? dd->OpenFullScreenDisplay(window, 640, 480, bpp)
                           : dd->OpenWindowedDisplay(window, 320, 240));
  }

  // A surface of the display's own making: plain at a depth, or a Z-buffer.
  CDDSurface* plain(int width, int height, int bpp, DWORD caps = DDSCAPS_OFFSCREENPLAIN) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = DWORD(width);
    d.dwHeight = DWORD(height);
    d.ddsCaps.dwCaps = caps;
    if (caps & DDSCAPS_ZBUFFER) {
      d.dwFlags |= DDSD_ZBUFFERBITDEPTH;
      d.dwZBufferBitDepth = DWORD(bpp);
    } else if (bpp) {
      d.dwFlags |= DDSD_PIXELFORMAT;
      d.ddpfPixelFormat = ddraw::pixelFormat(*gdi::findLayout(bpp));
    }
    auto* s = new CDDSurface;
    EXPECT_TRUE(s->Create(dd, &d));
    return s;
  }

  // Every byte of every pixel set to `index`: an index at 8 bits per pixel, a grey at 32.
  void fill(CDDSurface* s, int index) {
    void* p = s->Lock();
    ASSERT_NE(p, nullptr);
    const size_t row = size_t(s->GetWidth()) * size_t(s->GetColorDepth() / 8);
    for (DWORD y = 0; y < s->GetHeight(); ++y)
      std::memset(static_cast<uint8_t*>(p) + size_t(y) * size_t(s->GetPitch()), index, row);
    s->Unlock();
  }

  static ULONG refs(IUnknown* p) {
    p->AddRef();
    return p->Release();
  }
  int calls(const char* call) const { return machine.countCalls(call); }
};

// A refusal code of its own for each case, so that a code left by some other call cannot pass.
HRESULT code(int n) { return HRESULT(0x88AA0000u + unsigned(n)); }

TEST_F(WrapperTest, DescriptionsAreWhatTheCacheHolds) {
  open(8, true);
  // Never created: nothing to describe, and every query answers 0.
  CDDSurface none;
  DDSURFACEDESC d;
  std::memset(&d, 0xAB, sizeof d);
  EXPECT_FALSE(none.GetSurfaceDesc(&d));
  EXPECT_EQ(d.dwSize, 0xABABABABu) << "nothing written";
  DWORD r = 1, g = 1, b = 1;
  none.GetColorMasks(&r, &g, &b);
  RECT bounds{1, 1, 1, 1};
  none.GetBounds(&bounds);
  EXPECT_TRUE(none.GetWidth() == 0 && none.GetHeight() == 0 && none.GetPitch() == 0 && none.GetColorDepth() == 0);
  EXPECT_TRUE(r == 0 && g == 0 && b == 0);
  EXPECT_TRUE(bounds.left == 0 && bounds.top == 0 && bounds.right == 0 && bounds.bottom == 0);
  const int unlocks = calls("IDirectDrawSurface::Unlock");
  none.Unlock();
  EXPECT_EQ(calls("IDirectDrawSurface::Unlock"), unlocks);

  // Each kind of surface: its depth and masks only for RGB formats, its pitch only with memory.
  const struct {
    const char* name;
    int bpp;
    DWORD caps;
    int depth;
    DWORD red, green, blue;
  } cases[] = {
      {"plain 16", 16, DDSCAPS_OFFSCREENPLAIN, 16, 0xF800, 0x07E0, 0x001F},
      {"plain 32", 32, DDSCAPS_OFFSCREENPLAIN, 32, 0xFF0000, 0xFF00, 0xFF},
      {"plain 8", 8, DDSCAPS_OFFSCREENPLAIN, 8, 0, 0, 0},
      {"Z-buffer", 16, DDSCAPS_ZBUFFER, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CDDSurface* s = plain(640, 480, c.bpp, c.caps);
    EXPECT_EQ(s->GetColorDepth(), c.depth);
    s->GetColorMasks(&r, &g, &b);
    EXPECT_TRUE(r == c.red && g == c.green && b == c.blue) << std::hex << r << " " << g << " " << b;
    EXPECT_GE(s->GetPitch(), LONG(640 * ((c.bpp + 7) / 8)));
    s->GetBounds(&bounds);
    EXPECT_TRUE(bounds.left == 0 && bounds.top == 0 && bounds.right == 640 && bounds.bottom == 480);
    delete s;
  }

  // A refused description still fills the copy: zero but for its size, the refusal kept.
  CDDSurface* back = dd->GetBackSurface();
  machine.refuse("IDirectDrawSurface::GetSurfaceDesc", 1, code(1));
  std::memset(&d, 0xAB, sizeof d);
  EXPECT_TRUE(back->GetSurfaceDesc(&d));
  EXPECT_EQ(back->m_hrLast, code(1));
  DDSURFACEDESC zero{};
  zero.dwSize = sizeof zero;
  EXPECT_EQ(std::memcmp(&d, &zero, sizeof d), 0);
  EXPECT_TRUE(back->GetWidth() == 0 && back->GetHeight() == 0 && back->GetPitch() == 0 && back->GetColorDepth() == 0)
      << "the cache holds what was refused";
  EXPECT_TRUE(back->GetSurfaceDesc(&d));
  EXPECT_EQ(back->GetWidth(), 640u) << "and the next description fills it again";
  EXPECT_EQ(back->m_hrLast, DD_OK);
  EXPECT_TRUE(asserts.empty()) << "a refused description is not reported";
}

TEST_F(WrapperTest, AttachedSurfacesAreBorrowedAndPalettesCounted) {
  open(8, true);
  CDDSurface* primary = dd->GetPrimarySurface();
  IDirectDrawSurface* chain = primary->GetInterface();
  const ULONG chainRefs = refs(chain);
  const int live = ddraw::liveObjects();
  DDSCAPS caps{DDSCAPS_BACKBUFFER};
  CDDSurface* borrowed = primary->GetAttachedSurface(&caps);
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(borrowed->GetInterface(), dd->GetBackSurface()->GetInterface());
  EXPECT_EQ(borrowed->GetWidth(), 640u) << "it fills its own cache";
  delete borrowed;
  EXPECT_EQ(refs(chain), chainRefs) << "deleting a borrowed wrapper gives back nothing";
  EXPECT_EQ(ddraw::liveObjects(), live);
  EXPECT_NE(dd->GetBackSurface()->Lock(), nullptr) << "the back buffer lives on with its front";
  dd->GetBackSurface()->Unlock();

  // Nothing of the kind attached, or no palette: null, with the platform's answer kept.
  CDDSurface* sprite = plain(32, 32, 8);
  EXPECT_EQ(sprite->GetAttachedSurface(&caps), nullptr);
  EXPECT_EQ(sprite->m_hrLast, DDERR_NOTFOUND);
  EXPECT_EQ(sprite->GetPalette(), nullptr);
  EXPECT_EQ(sprite->m_hrLast, DDERR_NOPALETTEATTACHED);
  delete sprite;
  EXPECT_TRUE(asserts.empty());

  // A palette wrapper of a null interface holds nothing and gives nothing back.
  delete new CDDPalette(nullptr);
  // Closing the display releases the chain: front, back buffer and all.
  dd->CloseDisplay();
  EXPECT_EQ(ddraw::liveObjects(), 1) << "only the DirectDraw object is left";
}

TEST_F(WrapperTest, LocksAndDeviceContextsComeInPairs) {
  open(8, true);
  CDDSurface* back = dd->GetBackSurface();
  const int before = calls("IDirectDrawSurface::Unlock");
  back->m_hrLast = code(9);
  back->Unlock();
  EXPECT_EQ(calls("IDirectDrawSurface::Unlock"), before) << "no lock, no call";
  EXPECT_EQ(back->m_hrLast, code(9));
  ASSERT_NE(back->Lock(), nullptr);
  back->Unlock();
  back->Unlock();
  EXPECT_EQ(calls("IDirectDrawSurface::Unlock"), before + 1) << "a second unlock makes no call";
  machine.refuse("IDirectDrawSurface::Lock", 1, code(1));
  EXPECT_EQ(back->Lock(), nullptr);
  EXPECT_EQ(back->m_hrLast, code(1));
  back->Unlock();
  EXPECT_EQ(calls("IDirectDrawSurface::Unlock"), before + 1) << "nor does one after a refused lock";
  EXPECT_TRUE(asserts.empty());

  // A refused device context: a wrapper that holds none, reported; handing it back deletes it
  // and passes the null handle on, which the platform refuses and the wrapper reports.
  machine.refuse("IDirectDrawSurface::GetDC", 1, code(2));
  const int dcs = gdi::liveDCs();
  CDC* dc = back->GetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->m_hDC, nullptr);
  EXPECT_EQ(back->m_hrLast, code(2));
  EXPECT_EQ(asserts.size(), 1u);
  const int releases = calls("IDirectDrawSurface::ReleaseDC");
  back->ReleaseDC(dc);
  EXPECT_EQ(back->m_hrLast, DDERR_NODC);
  EXPECT_EQ(calls("IDirectDrawSurface::ReleaseDC"), releases) << "refused before it reached the surface's context";
  EXPECT_EQ(asserts.size(), 2u);
  EXPECT_EQ(gdi::liveDCs(), dcs);
  // After which the surface lends its context as before.
  dc = back->GetDC();
  EXPECT_NE(dc->m_hDC, nullptr);
  back->ReleaseDC(dc);
  EXPECT_EQ(back->m_hrLast, DD_OK);
  EXPECT_EQ(asserts.size(), 2u);
}

// Each refusal leaves its code in the wrapper that made the call, and the caller learns of it as
// the wrapper's contract says: FALSE or null, a report, or nothing at all.
TEST_F(WrapperTest, EachRefusalLeavesItsCode) {
  open(8, true);
  CDDSurface* primary = dd->GetPrimarySurface();
  CDDSurface* back = dd->GetBackSurface();
  CDDSurface* sprite = plain(32, 32, 8);
  CDDSurface* other = plain(32, 32, 8);
  CDDSurface* depth = plain(640, 480, 16, DDSCAPS_ZBUFFER);
  CDDClipper clipper;
  ASSERT_TRUE(clipper.Create(dd, window));
  PALETTEENTRY pe[256]{};
  CDDPalette palette;
  ASSERT_TRUE(palette.Create(dd, DDPCAPS_8BIT | DDPCAPS_INITIALIZE, pe));
  RECT r{0, 0, 32, 32};
  DDCOLORKEY key{0, 0};
  DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
  enum Told { kFalse, kReport, kTrue };
  struct Case {
    const char* call;
    CDDObject* object;  // whose m_hrLast holds the code
    std::function<bool()> run;
    Told told;
    bool refreshed;  // the description call came last: its success is what is kept
  };
  CDDSurface fresh;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = desc.dwHeight = 8;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  const Case cases[] = {
      {"IDirectDraw::CreateSurface", &fresh, [&] { return bool(fresh.Create(dd, &desc)); }, kFalse, false},
      {"IDirectDrawSurface::GetAttachedSurface", primary,
       [&] { return primary->GetAttachedSurface(&backCaps) != nullptr; }, kFalse, false},
      {"IDirectDrawSurface::SetClipper", sprite, [&] { return bool(sprite->SetClipper(&clipper)); }, kFalse, false},
      {"IDirectDrawSurface::SetPalette", sprite, [&] { return bool(sprite->SetPalette(&palette)); }, kFalse, false},
      {"IDirectDrawSurface::GetPalette", back, [&] { return back->GetPalette() != nullptr; }, kFalse, false},
      {"IDirectDrawSurface::AddAttachedSurface", back, [&] { return bool(back->AddAttachedSurface(depth)); }, kFalse,
       false},
      {"IDirectDrawSurface::Blt", back, [&] { return bool(back->Blt(&r, sprite, &r, DDBLT_WAIT, nullptr)); }, kFalse,
       false},
      {"IDirectDrawSurface::Flip", primary, [&] { return bool(primary->Flip(DDFLIP_WAIT)); }, kFalse, false},
      {"IDirectDrawSurface::Lock", sprite, [&] { return sprite->Lock() != nullptr; }, kFalse, false},
      {"IDirectDrawSurface::GetDC", sprite,
       [&] {
         delete sprite->GetDC();
         return false;
       },
       kReport, false},
      // The context stays lent to the platform's surface, which is why it is one of its own.
      {"IDirectDrawSurface::ReleaseDC", other,
       [&] {
         other->ReleaseDC(other->GetDC());
         return false;
       },
       kReport, false},
      {"IDirectDrawSurface::Unlock", sprite,
       [&] {
         sprite->Lock();
         sprite->Unlock();
         return false;
       },
       kReport, false},
      // A refused key is reported, and the refresh that follows leaves its own success.
      {"IDirectDrawSurface::SetColorKey", sprite,
       [&] {
         sprite->SetColorKey(DDCKEY_SRCBLT, &key);
         return false;
       },
       kReport, true},
      // Successful calls that refresh keep the description call's code, here its refusal.
      {"IDirectDrawSurface::GetSurfaceDesc", sprite,
       [&] {
         sprite->SetColorKey(DDCKEY_SRCBLT, &key);
         return true;
       },
       kTrue, false},
      {"IDirectDrawSurface::GetSurfaceDesc", sprite, [&] { return bool(sprite->SetClipper(&clipper)); }, kTrue, false},
      {"IDirectDrawSurface::GetSurfaceDesc", back, [&] { return bool(back->AddAttachedSurface(depth)); }, kTrue, false},
      {"IDirectDrawSurface::GetSurfaceDesc", &fresh, [&] { return bool(fresh.Create(dd, &desc)); }, kTrue, false},
      {"IDirectDraw::SetCooperativeLevel", dd,
       [&] { return bool(dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)); }, kFalse, false},
      {"IDirectDraw::GetCaps", dd,
       [&] {
         DDCAPS caps;
         return bool(dd->GetCaps(&caps, nullptr));
       },
       kFalse, false},
      {"IDirectDraw::EnumDisplayModes", dd, [&] { return dd->CountDisplayModes() != 0; }, kReport, false},
      {"IDirectDrawPalette::GetEntries", &palette, [&] { return bool(palette.GetEntries(0, 256, pe)); }, kFalse, false},
      {"IDirectDrawPalette::SetEntries", &palette, [&] { return bool(palette.SetEntries(0, 256, pe)); }, kFalse, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " (case " + std::to_string(n) + ")");
    asserts.clear();
    machine.refuse(c.call, 1, code(++n));
    EXPECT_EQ(c.run(), c.told == kTrue);
    EXPECT_EQ(asserts.size(), c.told == kReport ? 1u : 0u);
    EXPECT_EQ(c.object->m_hrLast, c.refreshed ? DD_OK : code(n));
  }
  delete other;
  delete depth;
  delete sprite;
}

TEST_F(WrapperTest, ASecondCreateReleasesTheFirstOrKeepsIt) {
  open(0, false);
  // The display keeps its DirectDraw object, closes its display and says TRUE.
  IDirectDraw* first = dd->GetInterface();
  ASSERT_TRUE(dd->Create());
  EXPECT_EQ(dd->GetInterface(), first);
  EXPECT_EQ(calls("DirectDrawCreate"), 1);
  EXPECT_EQ(dd->GetPrimarySurface(), nullptr);
  EXPECT_EQ(ddraw::liveObjects(), 1);
  // After a refused Create a later one asks again.
  {
    CDirectDraw other;
    machine.refuse("DirectDrawCreate", 1, code(1));
    EXPECT_FALSE(other.Create());
    EXPECT_EQ(other.m_hrLast, code(1));
    EXPECT_EQ(other.GetInterface(), nullptr);
    EXPECT_TRUE(other.Create());
    EXPECT_EQ(calls("DirectDrawCreate"), 3);
  }

  // A palette is made again: the first one given back before the second is asked for.
  PALETTEENTRY pe[256]{};
  CDDPalette palette;
  ASSERT_TRUE(palette.Create(dd, DDPCAPS_8BIT | DDPCAPS_INITIALIZE, pe));
  IDirectDrawPalette* p1 = palette.GetInterface();
  p1->AddRef();
  ASSERT_TRUE(palette.Create(dd, DDPCAPS_8BIT | DDPCAPS_INITIALIZE, pe));
  EXPECT_NE(palette.GetInterface(), p1);
  EXPECT_EQ(p1->Release(), 0u) << "the first palette was given back";
  machine.refuse("IDirectDraw::CreatePalette", 1, code(2));
  const int live = ddraw::liveObjects();
  EXPECT_FALSE(palette.Create(dd, DDPCAPS_8BIT | DDPCAPS_INITIALIZE, pe));
  EXPECT_EQ(palette.GetInterface(), nullptr);
  EXPECT_EQ(ddraw::liveObjects(), live - 1) << "given back even when the second is refused";

  // A clipper is made once: a second Create is reported and keeps the first.
  CDDClipper clipper;
  ASSERT_TRUE(clipper.Create(dd, window));
  IDirectDrawClipper* c1 = clipper.GetInterface();
  const int clippers = calls("IDirectDraw::CreateClipper");
  EXPECT_FALSE(clipper.Create(dd, window));
  EXPECT_EQ(asserts.size(), 1u);
  EXPECT_EQ(clipper.GetInterface(), c1);
  EXPECT_EQ(calls("IDirectDraw::CreateClipper"), clippers);
  // A clipper whose window binding was refused is held all the same, and given back at the end.
  CDDClipper unbound;
  machine.refuse("IDirectDrawClipper::SetHWnd", 1, code(3));
  EXPECT_FALSE(unbound.Create(dd, window));
  EXPECT_EQ(unbound.m_hrLast, code(3));
  EXPECT_NE(unbound.GetInterface(), nullptr);
}

TEST_F(WrapperTest, ReapplyPaletteAttachesOnlyWhenActiveWithBoth) {
  const struct {
    const char* name;
    int bpp;
    BOOL active;
    bool dropPrimary;
    int setPalettes;
  } cases[] = {
      {"active, 8 bits", 8, TRUE, false, 1},
      {"inactive", 8, FALSE, false, 0},
      {"no palette at 16 bits", 16, TRUE, false, 0},
      {"no primary", 8, TRUE, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.bpp, true);
    CDDSurface* primary = c.dropPrimary ? std::exchange(dd->m_pPrimary, nullptr) : nullptr;
    const int before = calls("IDirectDrawSurface::SetPalette");
    dd->ReapplyPalette(c.active);
    EXPECT_EQ(calls("IDirectDrawSurface::SetPalette"), before + c.setPalettes);
    if (c.setPalettes) {
      CDDPalette* p = dd->GetPrimarySurface()->GetPalette();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->GetInterface(), dd->m_pPalette->GetInterface());
      delete p;
    }
    if (primary) dd->m_pPrimary = primary;
    delete std::exchange(dd, nullptr);
    DestroyWindow(std::exchange(window, nullptr));
  }
  EXPECT_TRUE(asserts.empty());
}

TEST_F(WrapperTest, ARefusedRestoreIsReportedAndTheModeStillComesBack) {
  for (const char* call : {"IDirectDraw::RestoreDisplayMode", "Host::restoreMode"}) {
    SCOPED_TRACE(call);
    asserts.clear();
    open(16, true);
    machine.refuse(call, 1, code(1));
    dd->RestoreDisplayMode();
    EXPECT_EQ(asserts.size(), 1u);
    EXPECT_NE(dd->m_hrLast, DD_OK);
    EXPECT_FALSE(dd->m_bModeChanged) << "cleared whether or not the restore succeeded";
    EXPECT_TRUE(machine.modeChanged) << "the screen kept the test's mode";
    const int restores = calls("IDirectDraw::RestoreDisplayMode");
    dd->RestoreDisplayMode();
    dd->CloseDisplay();
    EXPECT_EQ(calls("IDirectDraw::RestoreDisplayMode"), restores) << "the display object does not ask again";
    delete std::exchange(dd, nullptr);
    EXPECT_FALSE(machine.modeChanged) << "given back when the DirectDraw object went";
    DestroyWindow(std::exchange(window, nullptr));
  }
}

TEST_F(WrapperTest, ASecondSetUpGivesTheModeBackBeforeItTakesTheScreenAgain) {
  open(8, true);
  for (bool fullScreen : {true, false}) {
    SCOPED_TRACE(fullScreen ? "full screen again" : "then windowed");
    ASSERT_TRUE(dd->m_bModeChanged);
    const size_t from = machine.calls.size();
    ASSERT_TRUE(fullScreen ? dd->OpenFullScreenDisplay(window, 640, 480, 16)
                           : dd->OpenWindowedDisplay(window, 320, 240));
    std::vector<std::string> order;
    for (size_t i = from; i < machine.calls.size(); ++i)
      if (machine.calls[i] == "Host::restoreMode" || machine.calls[i] == "IDirectDraw::SetCooperativeLevel" ||
          machine.calls[i] == "Host::setMode")
        order.push_back(machine.calls[i]);
    std::vector<std::string> want{"Host::restoreMode", "IDirectDraw::SetCooperativeLevel"};
    if (fullScreen) want.push_back("Host::setMode");
    EXPECT_EQ(order, want);
    EXPECT_EQ(bool(dd->m_bModeChanged), fullScreen);
    EXPECT_EQ(machine.modeChanged, fullScreen);
  }
}

TEST_F(WrapperTest, DeviceListsAndZBufferQueriesRefused) {
  machine.hasVideoMemory = true;
  machine.adapterDepthBits = {24};
  machine.accelerators = {{"Hardware", "HAL"}};
  const struct {
    const char* call;
    bool opened;
    HRESULT last;              // the device object's: 0 for the enumeration's success, 1 for the refusal
    DWORD depth;               // of the Z-buffer made, 0 for none
    const char* surfaceKeeps;  // which surface object keeps the refusal, if any
  } cases[] = {
      {"IDirect3D::EnumDevices", false, 1, 0, nullptr},
      {"Host::listAccelerators", false, DDERR_GENERIC, 0, nullptr},
      {"IDirectDraw::GetCaps", true, 0, 16, nullptr},  // no depths read: 16 bits
      {"IDirectDraw::CreateSurface", false, 0, 0, "depth"},
      {"IDirectDrawSurface::AddAttachedSurface", false, 0, 24, "back"},
      {"IDirectDrawSurface::QueryInterface.device", false, 1, 24, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    open(0, false);
    ASSERT_FALSE(dd->IsBackSurfaceInSystemMemory());
    CDirect3D d3d;
    ASSERT_TRUE(d3d.Create(dd));
    machine.refuse(c.call, 1, code(++n));
    EXPECT_EQ(bool(d3d.OpenDevice(D3DCOLOR_RGB)), c.opened);
    EXPECT_EQ(d3d.m_hrLast, c.last == 1 ? code(n) : c.last);
    EXPECT_EQ(d3d.GetDevice() != nullptr, c.opened);
    CDDSurface* depth = d3d.GetDepthSurface();
    if (c.depth) {
      ASSERT_NE(depth, nullptr);
      DDSURFACEDESC z{};
      z.dwSize = sizeof z;
      ASSERT_TRUE(depth->GetSurfaceDesc(&z));
      EXPECT_EQ(z.dwZBufferBitDepth, c.depth);
      EXPECT_TRUE(z.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY);
    } else if (depth) {
      EXPECT_EQ(depth->GetInterface(), nullptr) << "an empty Z-buffer object at most";
    }
    if (c.surfaceKeeps) {
      CDDSurface* keeper = std::string(c.surfaceKeeps) == "depth" ? depth : dd->GetBackSurface();
      ASSERT_NE(keeper, nullptr);
      EXPECT_EQ(keeper->m_hrLast, code(n));
    }
    EXPECT_TRUE(asserts.empty());
    delete std::exchange(dd, nullptr);
    DestroyWindow(std::exchange(window, nullptr));
  }
}

// Without a DirectDraw object the driver's capabilities cannot be read: the hardware route reports
// the missing object and ends without a Z-buffer. (Run under valgrind, this is also where a record
// of capabilities that nothing cleared would be read.)
TEST_F(WrapperTest, ADisplayWithoutDirectDrawGivesNoDeviceAndReadsNoStaleCapabilities) {
  machine.hasVideoMemory = true;
  machine.accelerators = {{"Hardware", "HAL"}};
  open(0, false);
  CDirect3D d3d;
  ASSERT_TRUE(d3d.Create(dd));
  IDirectDraw* held = std::exchange(dd->m_pDirectDraw, nullptr);
  const int surfaces = calls("IDirectDraw::CreateSurface");
  EXPECT_FALSE(d3d.OpenDevice(D3DCOLOR_RGB));
  EXPECT_FALSE(asserts.empty()) << "the missing object is reported";
  EXPECT_EQ(calls("IDirectDraw::CreateSurface"), surfaces);
  EXPECT_EQ(d3d.GetDevice(), nullptr);
  dd->m_pDirectDraw = held;
}

TEST_F(WrapperTest, AViewportIsMadeFromADeviceAndACamera) {
  open(0, false);
  CDirect3D d3d;
  ASSERT_TRUE(d3d.Create(dd));
  ASSERT_TRUE(d3d.OpenDevice(D3DCOLOR_RGB));
  const int retained = ddraw::liveObjects(ddraw::Pool::RetainedMode);
  {
    IDirect3DRMDevice* rmDevice = nullptr;
    ASSERT_EQ(g_pRMObject->CreateDeviceFromD3D(d3d.GetInterface(), d3d.GetDevice(), &rmDevice), S_OK);
    C3dDevice device(rmDevice);
    rmDevice->Release();
    IDirect3DRMFrame* cameraFrame = nullptr;
    ASSERT_TRUE(theRMEngine.CreateFrame(nullptr, &cameraFrame));
    C3dFrame camera(cameraFrame);
    cameraFrame->Release();

    IDirect3DRMViewport* viewport = nullptr;
    ASSERT_TRUE(theRMEngine.CreateViewport(&device, &camera, 10, 20, 160, 80, &viewport));
    DWORD x = 0, y = 0, w = 0, h = 0;
    viewport->GetRect(&x, &y, &w, &h);
    EXPECT_TRUE(x == 10 && y == 20 && w == 160 && h == 80);
    IDirect3DRMFrame* seen = nullptr;
    viewport->GetCamera(&seen);
    EXPECT_EQ(seen, cameraFrame);
    seen->Release();
    IDirect3DRMDevice* through = nullptr;
    viewport->GetDevice(&through);
    EXPECT_EQ(through, rmDevice);
    IDirect3DDevice* d3dDevice = nullptr;
    through->GetDirect3DDevice(&d3dDevice);
    EXPECT_EQ(d3dDevice, d3d.GetDevice()) << "the viewport renders through the display's device";
    d3dDevice->Release();
    through->Release();
    viewport->Release();

    // What the platform refuses comes back as FALSE with its code, unreported; a missing wrapper
    // object is the caller's error, reported, and nothing is asked.
    C3dFrame noFrame;
    C3dDevice noDevice;
    const struct {
      const char* name;
      const char* refuse;
      C3dDevice* device;
      C3dFrame* camera;
      HRESULT last;  // 1: the refusal's own code
      size_t reports;
    } cases[] = {
        {"refused", "IDirect3DRM::CreateViewport", &device, &camera, 1, 0},
        {"camera without a frame", nullptr, &device, &noFrame, E_INVALIDARG, 0},
        {"device without a device", nullptr, &noDevice, &camera, E_INVALIDARG, 0},
        {"no camera object", nullptr, &device, nullptr, 0, 1},
        {"no device object", nullptr, nullptr, &camera, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      asserts.clear();
      theRMEngine.m_hrLast = 0;
      if (c.refuse) machine.refuse(c.refuse, 1, code(++n));
      viewport = nullptr;
      EXPECT_FALSE(theRMEngine.CreateViewport(c.device, c.camera, 0, 0, 16, 16, &viewport));
      EXPECT_EQ(viewport, nullptr);
      EXPECT_EQ(theRMEngine.m_hrLast, c.last == 1 ? code(n) : c.last);
      EXPECT_EQ(asserts.size(), c.reports);
    }
  }
  EXPECT_EQ(ddraw::liveObjects(ddraw::Pool::RetainedMode), retained) << "device, camera and viewports given back";
}

// With no engine interface every factory that needs it reports the missing interface and says
// FALSE; the material alone is made on the start-up object, unreported.
TEST_F(WrapperTest, FactoriesWithoutTheEngineInterfaceReportAndRefuse) {
  IDirect3DRM* saved = std::exchange(theRMEngine.m_pRM, nullptr);
  IDirect3DRMFrame* frame = nullptr;
  D3DRMIMAGE image{};
  const struct {
    const char* name;
    std::function<bool(void**)> make;
    bool made;
    size_t reports;
  } cases[] = {
      {"frame",
       [&](void** out) { return bool(theRMEngine.CreateFrame(nullptr, reinterpret_cast<IDirect3DRMFrame**>(out))); },
       false, 1},
      {"light",
       [&](void** out) {
         return bool(
             theRMEngine.CreateLightRGB(D3DRMLIGHT_AMBIENT, 1, 1, 1, reinterpret_cast<IDirect3DRMLight**>(out)));
       },
       false, 1},
      {"mesh builder",
       [&](void** out) { return bool(theRMEngine.CreateMeshBuilder(reinterpret_cast<IDirect3DRMMeshBuilder**>(out))); },
       false, 1},
      {"texture",
       [&](void** out) { return bool(theRMEngine.CreateTexture(&image, reinterpret_cast<IDirect3DRMTexture**>(out))); },
       false, 1},
      {"wrap",
       [&](void** out) {
         return bool(theRMEngine.CreateWrap(D3DRMWRAP_FLAT, frame, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 1,
                                            reinterpret_cast<IDirect3DRMWrap**>(out)));
       },
       false, 1},
      {"material",
       [&](void** out) { return bool(theRMEngine.CreateMaterial(2.0, reinterpret_cast<IDirect3DRMMaterial**>(out))); },
       true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asserts.clear();
    void* out = nullptr;
    EXPECT_EQ(c.make(&out), c.made);
    EXPECT_EQ(out != nullptr, c.made);
    EXPECT_EQ(asserts.size(), c.reports);
    if (out) static_cast<IUnknown*>(out)->Release();
  }
  theRMEngine.m_pRM = saved;
}

// On an 8-bit desktop a windowed display shows the palette's new colours as soon as they are set,
// as a full-screen one does: what the window shows is indices, not the colours of the last blit.
TEST_F(WrapperTest, ANewPaletteShowsAtOnceOnAWindowedEightBitScreen) {
  machine.desktop = machine.mode = host::Mode{1024, 768, 8};
  open(0, false);
  CDDSurface* back = dd->GetBackSurface();
  ASSERT_EQ(back->GetColorDepth(), 8);
  fill(back, 50);
  RECT source{0, 0, 320, 240}, dest{50, 50, 370, 290};
  ASSERT_TRUE(dd->GetPrimarySurface()->Blt(&dest, back, &source, DDBLT_WAIT, nullptr));
  EXPECT_EQ(pixelAt(window, POINT{10, 10}), 0x808080u) << "entry 50 is mid-grey";
  const uint32_t caption = pixelAt(window, POINT{10, -9});

  // The sprite's way: a keyed copy straight onto the screen keeps the indices too.
  CDDSurface* sprite = plain(16, 16, 8);
  fill(sprite, 0);
  void* p = sprite->Lock();
  static_cast<uint8_t*>(p)[0] = 60;
  sprite->Unlock();
  DDCOLORKEY key{0, 0};
  sprite->SetColorKey(DDCKEY_SRCBLT, &key);
  RECT spriteRect{0, 0, 16, 16}, spriteDest{150, 150, 166, 166};
  ASSERT_TRUE(dd->GetPrimarySurface()->Blt(&spriteDest, sprite, &spriteRect, DDBLT_WAIT | DDBLT_KEYSRC, nullptr));
  delete sprite;

  const int presents = machine.window(user::hostWindowOf(window))->presents;
  PALETTEENTRY pe[256];
  ASSERT_TRUE(dd->m_pPalette->GetEntries(0, 256, pe));
  pe[50] = PALETTEENTRY{255, 0, 0, PC_RESERVED};
  pe[60] = PALETTEENTRY{0, 0, 255, PC_RESERVED};
  ASSERT_TRUE(dd->m_pPalette->SetEntries(0, 256, pe));
  EXPECT_GT(machine.window(user::hostWindowOf(window))->presents, presents) << "shown without another blit";
  EXPECT_EQ(pixelAt(window, POINT{10, 10}), 0xFF0000u);
  EXPECT_EQ(pixelAt(window, POINT{319, 239}), 0xFF0000u);
  EXPECT_EQ(pixelAt(window, POINT{100, 100}), 0x0000FFu) << "the sprite's pixel";
  EXPECT_EQ(pixelAt(window, POINT{101, 100}), 0xFF0000u) << "its keyed pixels left the back's";
  EXPECT_EQ(pixelAt(window, POINT{10, -9}), caption) << "nothing outside the client area";

  // Through the palette the Direct Pixel Access test is handed, as it does it.
  CDDPalette* lent = back->GetPalette();
  ASSERT_NE(lent, nullptr);
  pe[50] = PALETTEENTRY{0, 255, 0, PC_RESERVED};
  ASSERT_TRUE(lent->SetEntries(0, 256, pe));
  delete lent;
  EXPECT_EQ(pixelAt(window, POINT{10, 10}), 0x00FF00u);
}

// A flip that succeeds says so and keeps the platform's success; the screen shows what was drawn
// into the back buffer, and the back buffer then holds the frame shown before.
TEST_F(WrapperTest, ASuccessfulFlipShowsTheBackBufferAndSaysSo) {
  open(32, true);
  CDDSurface* primary = dd->GetPrimarySurface();
  CDDSurface* back = dd->GetBackSurface();
  for (int shade : {0x40, 0x80}) {
    SCOPED_TRACE(shade);
    fill(back, shade);
    primary->m_hrLast = code(1);
    EXPECT_TRUE(primary->Flip(DDFLIP_WAIT));
    EXPECT_EQ(primary->m_hrLast, DD_OK);
    EXPECT_EQ(pixelAt(window, POINT{0, 0}), uint32_t(shade) * 0x010101u);
    EXPECT_EQ(pixelAt(window, POINT{639, 479}), uint32_t(shade) * 0x010101u);
  }
  const auto* pixels = static_cast<const uint8_t*>(back->Lock());
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 0x40) << "the frame before the last";
  back->Unlock();
}

// Full screen at 8 bits per pixel, a change of the palette shows on the screen at once, through
// the display's palette and through the one the back surface lends, without another flip.
TEST_F(WrapperTest, ANewPaletteShowsAtOnceInFullScreen) {
  open(8, true);
  CDDSurface* back = dd->GetBackSurface();
  fill(back, 50);
  ASSERT_TRUE(dd->GetPrimarySurface()->Flip(DDFLIP_WAIT));
  PALETTEENTRY pe[256];
  ASSERT_TRUE(dd->m_pPalette->GetEntries(0, 256, pe));
  const auto colour = [](const PALETTEENTRY& e) {
    return uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
  };
  EXPECT_EQ(pixelAt(window, POINT{10, 10}), colour(pe[50]));
  const int presents = machine.window(user::hostWindowOf(window))->presents;
  pe[50] = PALETTEENTRY{255, 0, 0, PC_RESERVED};
  ASSERT_TRUE(dd->m_pPalette->SetEntries(0, 256, pe));
  EXPECT_GT(machine.window(user::hostWindowOf(window))->presents, presents);
  EXPECT_EQ(pixelAt(window, POINT{10, 10}), 0xFF0000u);
  EXPECT_EQ(pixelAt(window, POINT{639, 479}), 0xFF0000u);
  CDDPalette* lent = back->GetPalette();
  ASSERT_NE(lent, nullptr);
  pe[50] = PALETTEENTRY{0, 255, 0, PC_RESERVED};
  ASSERT_TRUE(lent->SetEntries(0, 256, pe));
  delete lent;
  EXPECT_EQ(pixelAt(window, POINT{10, 10}), 0x00FF00u);
}

// The size and pitch queries read the cached description only where its flags say the value is
// known: a pitch (or width, or height) without its flag is not one.
TEST_F(WrapperTest, SizesAndPitchAreReadOnlyUnderTheirFlags) {
  struct Cached : CDDSurface {
    using CDDSurface::m_descCache;
  };
  const struct {
    DWORD flags;
    DWORD width, height;
    LONG pitch;
  } cases[] = {
      {DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH, 640, 480, 2560},
      {0, 0, 0, 0},
      {DDSD_WIDTH, 640, 0, 0},
      {DDSD_HEIGHT, 0, 480, 0},
      {DDSD_PITCH, 0, 0, 2560},
      {DDSD_CAPS | DDSD_PIXELFORMAT | DDSD_LPSURFACE, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags));
    Cached s;
    s.m_descCache.dwFlags = c.flags;
    s.m_descCache.dwWidth = 640;
    s.m_descCache.dwHeight = 480;
    s.m_descCache.lPitch = 2560;
    EXPECT_EQ(s.GetWidth(), c.width);
    EXPECT_EQ(s.GetHeight(), c.height);
    EXPECT_EQ(s.GetPitch(), c.pitch);
    RECT r{1, 1, 1, 1};
    s.GetBounds(&r);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == LONG(c.width) && r.bottom == LONG(c.height));
  }
}

// GetCaps clears each record it is given and sets its size before it asks, so that a refusal
// leaves a cleared record rather than what the caller's memory held; a record not given is not
// touched.
TEST_F(WrapperTest, GetCapsClearsAndSizesOnlyTheRecordsItIsGiven) {
  machine.adapterDepthBits = {24};
  dd = new Display;
  ASSERT_TRUE(dd->Create());
  DDCAPS cleared;
  std::memset(&cleared, 0, sizeof cleared);
  cleared.dwSize = sizeof(DDCAPS);
  DDCAPS stale;
  std::memset(&stale, 0xAB, sizeof stale);
  const struct {
    const char* name;
    bool driver, emulation;
  } cases[] = {{"driver", true, false}, {"emulation", false, true}, {"both", true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DDCAPS driver = stale, emulation = stale;
    machine.refuse("IDirectDraw::GetCaps", 1, code(++n));
    EXPECT_FALSE(dd->GetCaps(c.driver ? &driver : nullptr, c.emulation ? &emulation : nullptr));
    EXPECT_EQ(dd->m_hrLast, code(n));
    EXPECT_EQ(std::memcmp(&driver, c.driver ? &cleared : &stale, sizeof(DDCAPS)), 0);
    EXPECT_EQ(std::memcmp(&emulation, c.emulation ? &cleared : &stale, sizeof(DDCAPS)), 0);
    // Asked again, the platform fills exactly the records given.
    driver = emulation = stale;
    EXPECT_TRUE(dd->GetCaps(c.driver ? &driver : nullptr, c.emulation ? &emulation : nullptr));
    EXPECT_EQ(driver.dwZBufferBitDepths, c.driver ? DWORD(DDBD_24) : stale.dwZBufferBitDepths);
    EXPECT_EQ(emulation.dwZBufferBitDepths, c.emulation ? DWORD(DDBD_16) : stale.dwZBufferBitDepths);
  }
  EXPECT_TRUE(asserts.empty());
}

// Describing driver n or mode n walks the list twice, counting and then searching. A refused
// search is reported with its code kept; the driver's texts are those found so far (none), and a
// mode that was never reached is not described: the caller's description stays as it was.
TEST_F(WrapperTest, ARefusedSecondWalkIsReportedAndDescribesNothingStale) {
  machine.drivers = {{"Primary", "display"}, {"Second", "d2"}};
  machine.modes = {{320, 200, 8}, {640, 480, 8}, {640, 480, 16}};
  dd = new Display;
  ASSERT_TRUE(dd->Create());
  const struct {
    const char* call;
    int nth;       // the second walk's call (the first walk made nth - 1 of them)
    HRESULT last;  // 1: the refusal's own code
    bool driverWalk;
  } cases[] = {
      {"DirectDrawEnumerateA", 2, 1, true},
      {"Host::listDrivers", 2, DDERR_GENERIC, true},
      {"IDirectDraw::EnumDisplayModes", 2, 1, false},
      {"IDirectDraw::EnumDisplayModes.mode", 5, 1, false},  // part-way: after modes 0 and 1 of three
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    asserts.clear();
    machine.refuse(c.call, c.nth, code(++n));
    const HRESULT want = c.last == 1 ? code(n) : c.last;
    if (c.driverWalk) {
      CString description = "stale", name = "stale";
      EXPECT_TRUE(theDDEngine.GetDriverInfo(1, &description, &name));
      EXPECT_TRUE(description.IsEmpty() && name.IsEmpty());
      EXPECT_EQ(theDDEngine.m_hrLast, want);
    } else {
      DDSURFACEDESC d;
      std::memset(&d, 0xAB, sizeof d);
      EXPECT_FALSE(dd->GetDisplayModeDesc(2, &d));
      EXPECT_EQ(d.dwSize, 0xABABABABu) << "nothing written";
      EXPECT_EQ(d.dwWidth, 0xABABABABu);
      EXPECT_EQ(dd->m_hrLast, want);
    }
    ASSERT_EQ(asserts.size(), 1u);
    EXPECT_EQ(asserts[0].file, "3dDirDrw.cpp");
  }
}

// Where there is nothing to close, closing asks nothing of the platform: no call, no reference
// given back, and the last result kept as it was.
TEST_F(WrapperTest, NothingToCloseAsksNothingOfThePlatform) {
  const auto quiet = [&](const char* what, CDDObject* keeps, const std::function<void()>& step) {
    SCOPED_TRACE(what);
    const size_t calls = machine.calls.size();
    const int live = ddraw::liveObjects();
    if (keeps) keeps->m_hrLast = code(1);
    step();
    EXPECT_EQ(machine.calls.size(), calls);
    EXPECT_EQ(ddraw::liveObjects(), live);
    if (keeps) {
      EXPECT_EQ(keeps->m_hrLast, code(1));
    }
    EXPECT_TRUE(asserts.empty());
  };
  auto* never = new Display;
  quiet("a display never created, closed", never, [&] { never->CloseDisplay(); });
  quiet("and deleted", nullptr, [&] { delete never; });
  auto* refused = new Display;
  machine.refuse("DirectDrawCreate", 1, code(2));
  ASSERT_FALSE(refused->Create());
  quiet("a display whose Create was refused, closed", refused, [&] { refused->CloseDisplay(); });
  quiet("and deleted", nullptr, [&] { delete refused; });

  dd = new Display;
  ASSERT_TRUE(dd->Create());
  IDirectDraw* object = dd->GetInterface();
  const ULONG objectRefs = refs(object);
  quiet("a display with no set-up, closed twice", dd, [&] {
    dd->CloseDisplay();
    dd->CloseDisplay();
  });
  EXPECT_EQ(dd->GetInterface(), object) << "closing keeps the DirectDraw object";
  EXPECT_EQ(refs(object), objectRefs);
  quiet("a mode never changed, given back", dd, [&] { dd->RestoreDisplayMode(); });
  delete std::exchange(dd, nullptr);

  open(0, false);
  quiet("a windowed display's mode, given back", dd, [&] { dd->RestoreDisplayMode(); });
  quiet("wrappers that hold nothing, deleted", nullptr, [&] {
    delete new CDDSurface;
    delete new CDDClipper;
    delete new CDDPalette;
    delete new CDirect3D;
  });
}

}  // namespace
