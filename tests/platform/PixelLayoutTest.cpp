// The pixel layouts: each one's row kernels at every CPU level against the per-pixel loops, colours
// through its pixels and back, the masks a surface reports against the pixels it holds, and the
// layout a display's depth and masks give its surfaces.

#include <bit>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Fixture.h"
#include "ddraw/Objects.h"
#include "gdi/PixelLayout.h"
#include "gdi/Raster.h"

namespace {

using L = gdi::PixelLayout;

// Every level this CPU runs, each with the places it does not fill taken from the level below.
std::vector<gdi::simd::Level> everyLevel() {
  using gdi::simd::Level;
  std::vector<Level> levels{Level::Scalar, Level::Sse2};
  if (gdi::simd::detected() == Level::Avx2) levels.push_back(Level::Avx2);
  return levels;
}

gdi::Target rowTarget(std::vector<uint8_t>& bytes, L layout) {
  gdi::Target t;
  t.pixels = bytes.data();
  t.pitch = int(bytes.size());
  t.width = int(bytes.size()) / gdi::layoutInfo(layout).bytesPerPixel;
  t.height = 1;
  t.layout = layout;
  return t;
}

// Rows of noise of every length up to a few vectors and beyond, at every pixel offset within a
// vector: each layout's presents into both kinds of framebuffer and its fill write what the
// per-pixel loops write (the colour of each pixel, mapped into the framebuffer), and nothing past
// the row.
TEST(LayoutRows, EveryLevelPresentsAndFillsAsThePerPixelLoopsDo) {
  std::mt19937 rng(13);
  gdi::ColorTable palette;
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    palette.entries[i] = PALETTEENTRY{BYTE(rng()), BYTE(rng()), BYTE(rng()), 0};
    lut[i] = (uint32_t(palette.entries[i].peRed) << 16) | (uint32_t(palette.entries[i].peGreen) << 8) |
             palette.entries[i].peBlue;
  }
  constexpr size_t kGuard = 32;
  for (const gdi::LayoutInfo& layout : gdi::kLayouts)
    for (size_t n = 0; n <= 300; n = n < 70 ? n + 1 : n + 37)
      for (size_t offset = 0; offset < 8; ++offset) {
        const size_t size = size_t(layout.bytesPerPixel);
        std::vector<uint8_t> source((n + offset) * size + 4);
        for (uint8_t& b : source) b = uint8_t(rng());
        gdi::Target src = rowTarget(source, layout.layout);
        src.palette = &palette;
        // The framebuffer's own layout is copied into it as it is, unused byte and all: kept 0.
        if (layout.layout == L::Xrgb8888)
          for (size_t i = 3; i < source.size(); i += 4) source[i] = 0;
        const uint32_t value = rng() & layout.valueMask();

        std::vector<uint8_t> want32((n + offset) * 4 + kGuard, 0xA5), want16((n + offset) * 2 + kGuard, 0xA5),
            wantFill((n + offset) * size + kGuard, 0xA5);
        const gdi::Target to32 = rowTarget(want32, L::Xrgb8888), to16 = rowTarget(want16, L::Rgb565),
                          filled = rowTarget(wantFill, layout.layout);
        for (size_t x = offset; x < offset + n; ++x) {
          const COLORREF c = gdi::unmapColor(src, gdi::raster::loadPixel(src, int(x), 0));
          gdi::raster::storePixel(to32, int(x), 0, gdi::mapColor(to32, c));
          gdi::raster::storePixel(to16, int(x), 0, gdi::mapColor(to16, c));
          gdi::raster::storePixel(filled, int(x), 0, value);
        }
        for (const gdi::simd::Level level : everyLevel()) {
          const gdi::simd::Kernels* k = &gdi::simd::kernelsOf(level);
          std::vector<uint8_t> got32(want32.size(), 0xA5), got16(want16.size(), 0xA5), gotFill(wantFill.size(), 0xA5);
          layout.toXrgb8888(
              *k, gdi::PresentRows{got32.data() + offset * 4, 0, source.data() + offset * size, 0, n, 1, lut});
          layout.toRgb565(*k,
                          gdi::PresentRows{got16.data() + offset * 2, 0, source.data() + offset * size, 0, n, 1, lut});
          layout.fill(*k, gotFill.data() + offset * size, n, value);
          const std::string where = std::string(layout.name) + ", " + std::to_string(n) + " pixels at " +
                                    std::to_string(offset) + ", " + gdi::simd::shortName(level);
          ASSERT_EQ(got32, want32) << "presenting to 32 bits: " << where;
          ASSERT_EQ(got16, want16) << "presenting to 16 bits: " << where;
          ASSERT_EQ(gotFill, wantFill) << "filling: " << where;
        }
      }
}

// A channel of `bits` bits at the mask's place, as an 8-bit channel shows it: its top bits.
uint32_t topBits(uint32_t channel, int bits) { return bits >= 8 ? channel : channel >> (8 - bits); }

// Every colour channel through each layout's pixels and back: exact where the layout has room for
// 8 bits, else its top bits kept; and every pixel of a narrower layout through a colour and back.
TEST(LayoutColours, ColoursRoundTripWhereThePixelsHoldThem) {
  for (const gdi::LayoutInfo& layout : gdi::kLayouts) {
    if (layout.indexed) continue;
    const int bits[3] = {std::popcount(layout.redMask), std::popcount(layout.greenMask),
                         std::popcount(layout.blueMask)};
    for (int c = 0; c < 256; ++c) {
      const COLORREF colour = RGB(c, 255 - c, c ^ 0x5A);
      const COLORREF back = layout.toColor(layout.fromColor(colour));
      ASSERT_EQ(topBits(GetRValue(back), bits[0]), topBits(GetRValue(colour), bits[0])) << layout.name << " " << c;
      ASSERT_EQ(topBits(GetGValue(back), bits[1]), topBits(GetGValue(colour), bits[1])) << layout.name << " " << c;
      ASSERT_EQ(topBits(GetBValue(back), bits[2]), topBits(GetBValue(colour), bits[2])) << layout.name << " " << c;
      if (bits[0] >= 8 && bits[1] >= 8 && bits[2] >= 8) {
        ASSERT_EQ(back, colour) << layout.name;
      }
    }
    if (layout.bytesPerPixel == 2) {
      const uint32_t used = layout.redMask | layout.greenMask | layout.blueMask;
      for (uint32_t v = 0; v <= 0xFFFF; ++v)
        ASSERT_EQ(layout.fromColor(layout.toColor(v)), v & used) << layout.name << " " << std::hex << v;
    }
  }
}

TEST(LayoutColours, DepthsAndMasksFindTheirLayout) {
  const struct {
    int bits;
    uint32_t red, green, blue;
    std::optional<L> layout;
  } cases[] = {
      {8, 0, 0, 0, L::Indexed8},
      {16, 0, 0, 0, L::Rgb565},
      {16, 0x7C00, 0x03E0, 0x001F, L::Rgb555},
      {16, 0xF800, 0x07E0, 0x001F, L::Rgb565},
      {24, 0, 0, 0, L::Rgb888},
      {32, 0, 0, 0, L::Xrgb8888},
      {32, 0x3FF00000, 0x000FFC00, 0x000003FF, L::Xrgb2101010},
      {16, 0x001F, 0x07E0, 0xF800, std::nullopt},  // blue on top: no layout of ours
      {24, 0x3FF00000, 0x000FFC00, 0x000003FF, std::nullopt},
      {8, 0xE0, 0x1C, 0x03, std::nullopt},
      {15, 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gdi::findLayout(c.bits, c.red, c.green, c.blue), c.layout)
        << c.bits << " bits, " << std::hex << c.red << " " << c.green << " " << c.blue;
}

class LayoutSurfaces : public PlatformTest {
 protected:
  IDirectDraw* dd = nullptr;
  void SetUp() override {
    PlatformTest::SetUp();
    ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  }
  void TearDown() override {
    if (dd) dd->Release();
    EXPECT_EQ(ddraw::liveObjects(), 0);
    PlatformTest::TearDown();
  }
  IDirectDrawSurface* plain(const DDPIXELFORMAT* format, HRESULT* result = nullptr) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | (format ? DDSD_PIXELFORMAT : 0);
    d.dwWidth = 16;
    d.dwHeight = 8;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (format) d.ddpfPixelFormat = *format;
    IDirectDrawSurface* s = nullptr;
    const HRESULT r = dd->CreateSurface(&d, &s, nullptr);
    if (result) *result = r;
    return s;
  }
  static DDPIXELFORMAT formatOf(IDirectDrawSurface* s) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    s->GetSurfaceDesc(&d);
    return d.ddpfPixelFormat;
  }
};

// What a surface of each layout reports is what its pixels hold: a colour drawn into it lies in
// the reported masks as that colour's top bits, and reads back as the colour where it fits.
TEST_F(LayoutSurfaces, TheMasksASurfaceReportsAreThoseOfItsPixels) {
  for (const gdi::LayoutInfo& layout : gdi::kLayouts) {
    SCOPED_TRACE(layout.name);
    const DDPIXELFORMAT asked = ddraw::pixelFormat(layout.layout);
    IDirectDrawSurface* s = plain(&asked);
    ASSERT_NE(s, nullptr);
    const DDPIXELFORMAT f = formatOf(s);
    EXPECT_EQ(f.dwRGBBitCount, DWORD(layout.bitsPerPixel));
    EXPECT_EQ((f.dwFlags & DDPF_PALETTEINDEXED8) != 0, layout.indexed);
    const DWORD masks[3] = {f.dwRBitMask, f.dwGBitMask, f.dwBBitMask};
    // Pure red, green and blue of the system palette where the pixels are indices.
    const COLORREF colour = layout.indexed ? RGB(0, 0, 255) : RGB(0xC3, 0x5A, 0x96);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), DD_OK);
    SetPixel(dc, 3, 2, colour);
    const COLORREF read = GetPixel(dc, 3, 2);
    s->ReleaseDC(dc);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<uint8_t*>(d.lpSurface) + 2 * d.lPitch + 3 * layout.bytesPerPixel,
                size_t(layout.bytesPerPixel));
    s->Unlock(d.lpSurface);
    if (layout.indexed) {
      EXPECT_EQ(masks[0] | masks[1] | masks[2], 0u);
      EXPECT_EQ(pixel, 252u) << "the system palette's blue";
    } else {
      const BYTE channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
      for (int i = 0; i < 3; ++i) {
        const int bits = std::popcount(masks[i]);
        const uint32_t v = (pixel & masks[i]) >> std::countr_zero(masks[i]);
        EXPECT_EQ(bits >= 8 ? v >> (bits - 8) : v, topBits(channels[i], bits)) << "channel " << i;
      }
      EXPECT_EQ(pixel & ~(masks[0] | masks[1] | masks[2]) & layout.valueMask(), 0u) << "nothing outside the masks";
    }
    if (layout.indexed || std::popcount(masks[1]) >= 8) {
      EXPECT_EQ(read, colour) << "read back";
    }
    s->Release();
  }
  // Masks no layout has are refused, not drawn as some other layout.
  DDPIXELFORMAT bgr = ddraw::pixelFormat(L::Rgb565);
  std::swap(bgr.dwRBitMask, bgr.dwBBitMask);
  HRESULT r = DD_OK;
  EXPECT_EQ(plain(&bgr, &r), nullptr);
  EXPECT_EQ(r, DDERR_INVALIDPIXELFORMAT);
}

// A display that says its 16 or 32 bits are 5-5-5 or 10-10-10 gives its mode, its primary and the
// surfaces that ask only for its depth those masks; a depth it is not at keeps the usual layout.
// What is copied onto the screen shows in the right colours.
TEST_F(LayoutSurfaces, TheDisplaysMasksChooseTheLayoutOfItsDepth) {
  const struct {
    host::Mode desktop;
    L layout;
    uint32_t grey;  // RGB(0x80, 0x80, 0x80) as the screen shows it
  } cases[] = {{{640, 480, 16, 0x7C00, 0x03E0, 0x001F}, L::Rgb555, 0x848484},
               {{640, 480, 32, 0x3FF00000, 0x000FFC00, 0x000003FF}, L::Xrgb2101010, 0x808080},
               {{640, 480, 16, 0x001F, 0x07E0, 0xF800}, L::Rgb565, 0x848284}};  // masks of no layout: the usual
  for (const auto& c : cases) {
    const gdi::LayoutInfo& layout = gdi::layoutInfo(c.layout);
    SCOPED_TRACE(layout.name);
    machine.desktop = machine.mode = c.desktop;
    const DDPIXELFORMAT want = ddraw::pixelFormat(c.layout);
    auto sameMasks = [&](const DDPIXELFORMAT& f) {
      return f.dwRGBBitCount == want.dwRGBBitCount && f.dwRBitMask == want.dwRBitMask &&
             f.dwGBitMask == want.dwGBitMask && f.dwBBitMask == want.dwBBitMask;
    };
    DDSURFACEDESC mode{};
    mode.dwSize = sizeof mode;
    ASSERT_EQ(dd->GetDisplayMode(&mode), DD_OK);
    EXPECT_TRUE(sameMasks(mode.ddpfPixelFormat));

    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    HWND window =
        CreateWindowEx(0, "Plain", "t", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    EXPECT_TRUE(sameMasks(formatOf(primary)));
    IDirectDrawSurface* back = plain(nullptr);
    EXPECT_TRUE(sameMasks(formatOf(back))) << "a surface of no format asked takes the screen's";
    DDPIXELFORMAT depthOnly{};
    depthOnly.dwSize = sizeof depthOnly;
    depthOnly.dwFlags = DDPF_RGB;
    depthOnly.dwRGBBitCount = DWORD(c.desktop.bitsPerPixel);
    IDirectDrawSurface* asked = plain(&depthOnly);
    EXPECT_TRUE(sameMasks(formatOf(asked))) << "and so does one that asks only for its depth";
    depthOnly.dwRGBBitCount = c.desktop.bitsPerPixel == 16 ? 32 : 16;
    IDirectDrawSurface* other = plain(&depthOnly);
    EXPECT_EQ(formatOf(other).dwGBitMask, depthOnly.dwRGBBitCount == 16 ? 0x07E0u : 0xFF00u) << "another depth";

    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, window);
    primary->SetClipper(clipper);
    HDC dc = nullptr;
    back->GetDC(&dc);
    HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    RECT all{0, 0, 16, 8};
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    back->ReleaseDC(dc);
    RECT to{10, 10, 26, 18};
    ASSERT_EQ(primary->Blt(&to, back, &all, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(machine.pixel(user::hostWindowOf(window), 12, 12), c.grey);

    for (IUnknown* u : std::initializer_list<IUnknown*>{other, asked, back, primary, clipper}) u->Release();
    DestroyWindow(window);
    UnregisterClass("Plain", nullptr);
  }
}

}  // namespace

// Where the host shows a desktop's own pixels as a window's framebuffer (a 30-bit X desktop's
// 10-10-10, a 16-bit one's 5-6-5), a blit of a surface of the desktop's layout reaches it bit for
// bit (a 10-bit channel's lowest bits included), and what is drawn into the window lies in its
// channels.
TEST_F(LayoutSurfaces, AFramebufferOfTheDesktopsOwnPixelsTakesThemAsTheyAre) {
  const struct {
    const char* name;
    host::Mode desktop;
    uint32_t grey;   // RGB(0x80, 0x80, 0x80) in its pixels
    uint32_t first;  // a pixel a colour would not give (1 in each channel's lowest bit)
  } cases[] = {{"10-10-10", {640, 480, 32, 0x3FF00000, 0x000FFC00, 0x000003FF}, 0x20280A02u, 0x00100401u},
               {"5-6-5", {640, 480, 16}, 0x8410u, 0x0821u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine.desktop = machine.mode = c.desktop;
    const int bytes = c.desktop.bitsPerPixel / 8;
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    HWND window =
        CreateWindowEx(0, "Plain", "t", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    host::Framebuffer* fb = machine.framebuffer(user::hostWindowOf(window));
    ASSERT_NE(fb, nullptr);
    fb->bitsPerPixel = c.desktop.bitsPerPixel;
    fb->redMask = c.desktop.redMask, fb->greenMask = c.desktop.greenMask, fb->blueMask = c.desktop.blueMask;
    fb->pitch = fb->width * bytes;
    auto at = [&](int x, int y) {
      uint32_t v = 0;
      std::memcpy(&v, fb->pixels + ptrdiff_t(y) * fb->pitch + ptrdiff_t(x) * bytes, size_t(bytes));
      return v;
    };

    HDC dc = GetDC(window);
    HBRUSH grey = CreateSolidBrush(RGB(0x80, 0x80, 0x80));
    RECT all{0, 0, 64, 48};
    FillRect(dc, &all, grey);
    DeleteObject(grey);
    ReleaseDC(window, dc);
    EXPECT_EQ(at(1, 1), c.grey) << "grey drawn in the window";

    ASSERT_EQ(dd->SetCooperativeLevel(window, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface* primary = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, window);
    primary->SetClipper(clipper);
    IDirectDrawSurface* back = plain(nullptr);
    DDSURFACEDESC locked{};
    locked.dwSize = sizeof locked;
    ASSERT_EQ(back->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr), DD_OK);
    for (DWORD y = 0; y < locked.dwHeight; ++y)
      for (DWORD x = 0; x < locked.dwWidth; ++x) {
        const uint32_t v = c.first + x;  // blue counting up along the row
        std::memcpy(static_cast<uint8_t*>(locked.lpSurface) + ptrdiff_t(y) * locked.lPitch + ptrdiff_t(x) * bytes, &v,
                    size_t(bytes));
      }
    back->Unlock(nullptr);
    RECT from{0, 0, 16, 8}, to{10, 10, 26, 18};
    ASSERT_EQ(primary->Blt(&to, back, &from, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(at(10, 10), c.first);
    EXPECT_EQ(at(25, 17), c.first + 15);
    EXPECT_EQ(at(9, 10), c.grey) << "outside the blit";

    for (IUnknown* u : std::initializer_list<IUnknown*>{back, primary, clipper}) u->Release();
    DestroyWindow(window);
    UnregisterClass("Plain", nullptr);
  }
}
