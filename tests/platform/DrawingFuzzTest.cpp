// 200,000 seeded random drawing operations (fills, rectangles, ellipses, text, opaque and keyed
// blits with overlapping and clipped rectangles, writes through a lock, and presenting into
// framebuffers of 32 and of 16 bits) in every pixel layout, each drawn through the reference path
// and through the fast path at every CPU level this machine runs, and compared bit for bit (the row
// kernels alone: RowKernelsTest.cpp). VORBEL_DRAW_CASE=N runs case N alone.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Fixture.h"
#include "ddraw/Blit.h"
#include "ddraw/Objects.h"
#include "gdi/Simd.h"

namespace {

constexpr int kCases = 200000;

struct Pair {
  IDirectDrawSurface* a = nullptr;
  IDirectDrawSurface* b = nullptr;
};

IDirectDrawSurface* makeSurface(IDirectDraw* dd, int w, int h, gdi::PixelLayout layout) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = DWORD(w);
  d.dwHeight = DWORD(h);
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  d.ddpfPixelFormat = ddraw::pixelFormat(layout);
  IDirectDrawSurface* s = nullptr;
  dd->CreateSurface(&d, &s, nullptr);
  return s;
}

std::vector<uint8_t> pixelsOf(IDirectDrawSurface* s) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
  std::vector<uint8_t> out(static_cast<uint8_t*>(d.lpSurface),
                           static_cast<uint8_t*>(d.lpSurface) + d.lPitch * LONG(d.dwHeight));
  s->Unlock(d.lpSurface);
  return out;
}

RECT randomRect(std::mt19937& rng, int w, int h) {
  const int l = int(rng() % unsigned(w + 20)) - 10, t = int(rng() % unsigned(h + 20)) - 10;
  return RECT{l, t, l + int(rng() % 40), t + int(rng() % 30)};
}

// What a case leaves: the destination's bytes, and the destination presented into a framebuffer of
// each kind.
struct Drawn {
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> presented32;
  std::vector<uint16_t> presented16;
  std::vector<uint8_t> presentedOwn;  // into a framebuffer of the surface's own layout (a desktop's)
};

// One case: a few operations on a destination and a source surface, then the destination presented.
void drawCase(unsigned number, IDirectDraw* dd, Drawn* out) {
  std::mt19937 rng(number);
  const gdi::PixelLayout layout = gdi::kLayouts[number % gdi::kLayoutCount].layout;
  const int w = 8 + int(rng() % 40), h = 6 + int(rng() % 30);
  IDirectDrawSurface* dst = makeSurface(dd, w, h, layout);
  IDirectDrawSurface* src = makeSurface(dd, 1 + int(rng() % 30), 1 + int(rng() % 20), layout);
  ASSERT_TRUE(dst && src);
  for (IDirectDrawSurface* s : {dst, src}) {
    HDC dc = nullptr;
    s->GetDC(&dc);
    PatBlt(dc, 0, 0, 100, 100, (rng() & 1) ? BLACKNESS : WHITENESS);
    s->ReleaseDC(dc);
  }
  for (int op = 0, ops = 2 + int(rng() % 5); op < ops; ++op) {
    const int kind = int(rng() % 8);
    RECT r = randomRect(rng, w, h);
    if (kind == 7) {
      // Pixels written through a lock, which the drawing functions do not see (a colour byte: the
      // unused top byte of a pixel in the framebuffer's own layout is copied as it is by the fast
      // present, not shown).
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      dst->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
      size_t at = size_t(rng() % unsigned(d.lPitch * LONG(d.dwHeight)));
      if (layout == gdi::PixelLayout::Xrgb8888 && at % 4 == 3) --at;
      static_cast<uint8_t*>(d.lpSurface)[at] = uint8_t(rng());
      dst->Unlock(d.lpSurface);
      continue;
    }
    if (kind <= 3) {
      IDirectDrawSurface* s = (rng() & 3) ? dst : src;
      HDC dc = nullptr;
      s->GetDC(&dc);
      HBRUSH brush = CreateSolidBrush(RGB(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF));
      HGDIOBJ old = SelectObject(dc, brush);
      switch (kind) {
        case 0: FillRect(dc, &r, brush); break;
        case 1: Rectangle(dc, r.left, r.top, r.right, r.bottom); break;
        case 2: Ellipse(dc, r.left, r.top, r.right, r.bottom); break;
        default:
          // The frame's line is wider than any surface here; the short ones fit, so a line's
          // first and last glyphs are drawn whole too.
          static const char* const kTexts[] = {"Frame 7  (99.9 fps)", "Wj", "(7)"};
          SetBkMode(dc, (rng() & 1) ? OPAQUE : TRANSPARENT);
          DrawText(dc, kTexts[rng() % 3], -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
          break;
      }
      SelectObject(dc, old);
      DeleteObject(brush);
      s->ReleaseDC(dc);
      continue;
    }
    // Blits: from the source, or within the destination itself (overlapping), keyed or not.
    const bool overlap = kind == 6;
    IDirectDrawSurface* from = overlap ? dst : src;
    DDSURFACEDESC fd{};
    fd.dwSize = sizeof fd;
    from->GetSurfaceDesc(&fd);
    const int sw = 1 + int(rng() % fd.dwWidth), sh = 1 + int(rng() % fd.dwHeight);
    const int sx = int(rng() % (fd.dwWidth - DWORD(sw) + 1)), sy = int(rng() % (fd.dwHeight - DWORD(sh) + 1));
    RECT source{sx, sy, sx + sw, sy + sh};
    RECT target{r.left, r.top, r.left + sw, r.top + sh};  // partly off the surface as often as not
    DDCOLORKEY key{0, 0};
    from->SetColorKey(DDCKEY_SRCBLT, &key);
    const bool keyed = kind == 5 || (overlap && (rng() & 1));
    dst->Blt(&target, from, &source, DDBLT_WAIT | (keyed ? DDBLT_KEYSRC : 0), nullptr);
  }
  // Presented as a flip presents it, with what the drawing functions know of its pixels (a fill of
  // one value and a box around the rest), then read back.
  const gdi::Target t = static_cast<ddraw::Surface*>(dst)->pixels.target(nullptr);
  out->presented32.assign(size_t(w) * size_t(h), 0);
  host::Framebuffer fb{reinterpret_cast<uint8_t*>(out->presented32.data()), w * 4, w, h};
  ddraw::blit::present(fb, 0, 0, t, 0, 0, w, h);
  out->presented16.assign(size_t(w) * size_t(h), 0);
  gdi::Target fb16;
  fb16.pixels = reinterpret_cast<uint8_t*>(out->presented16.data());
  fb16.pitch = w * 2;
  fb16.width = w;
  fb16.height = h;
  fb16.layout = gdi::PixelLayout::Rgb565;
  ddraw::blit::present(fb16, 0, 0, t, 0, 0, w, h);
  const int bytes = gdi::layoutInfo(t.layout).bytesPerPixel;
  out->presentedOwn.assign(size_t(w) * size_t(h) * size_t(bytes), 0);
  gdi::Target own = fb16;
  own.pixels = out->presentedOwn.data();
  own.pitch = w * bytes;
  own.layout = t.layout;
  own.palette = t.palette;
  ddraw::blit::present(own, 0, 0, t, 0, 0, w, h);
  out->pixels = pixelsOf(dst);
  dst->Release();
  src->Release();
}

class DrawingFuzz : public PlatformTest {};

TEST_F(DrawingFuzz, RandomOperationsMatchTheReferenceBitForBit) {
  machine.logCalls = false;  // millions of calls: counted, not listed
  IDirectDraw* dd = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &dd, nullptr), DD_OK);
  unsigned first = 1, last = kCases;
  if (const char* only = std::getenv("VORBEL_DRAW_CASE")) first = last = unsigned(std::strtoul(only, nullptr, 10));
  const gdi::simd::Level best = gdi::simd::detected();
  for (unsigned n = first; n <= last; ++n) {
    Drawn fast, reference;
    const char* layout = gdi::kLayouts[n % gdi::kLayoutCount].name;
    gdi::raster::setPath(gdi::raster::Path::Reference);
    drawCase(n, dd, &reference);
    gdi::raster::setPath(gdi::raster::Path::Fast);
    for (auto level : {gdi::simd::Level::Scalar, gdi::simd::Level::Sse2, gdi::simd::Level::Avx2}) {
      if (level > best) break;
      ASSERT_TRUE(gdi::simd::force(level));
      drawCase(n, dd, &fast);
      ASSERT_EQ(fast.pixels, reference.pixels) << "case " << n << " (" << layout << ") with " << gdi::simd::name(level)
                                               << " (VORBEL_DRAW_CASE=" << n << " runs it alone)";
      ASSERT_EQ(fast.presented32, reference.presented32)
          << "presenting to 32 bits, case " << n << " (" << layout << ") with " << gdi::simd::name(level);
      ASSERT_EQ(fast.presented16, reference.presented16)
          << "presenting to 16 bits, case " << n << " (" << layout << ") with " << gdi::simd::name(level);
      ASSERT_EQ(fast.presentedOwn, reference.presentedOwn)
          << "presenting to its own layout, case " << n << " (" << layout << ") with " << gdi::simd::name(level);
    }
    gdi::simd::force(best);
  }
  dd->Release();
  std::printf("%u drawing cases matched the reference\n", last - first + 1);
}

// What a present leaves unread must never have been written: after any run of marks every marked
// pixel lies in a box, there are never more boxes than room for them, and a fill empties them.
TEST(Damage, EveryMarkedPixelStaysInsideABox) {
  std::mt19937 rng(5);
  constexpr int kW = 64, kH = 48;
  for (int round = 0; round < 2000; ++round) {
    gdi::Damage damage;
    damage.filled(7);
    std::vector<bool> marked(kW * kH, false);
    for (int n = 0, marks = 1 + int(rng() % 12); n < marks; ++n) {
      const int l = int(rng() % kW), t = int(rng() % kH);
      const int r = std::min(kW, l + 1 + int(rng() % 20)), b = std::min(kH, t + 1 + int(rng() % 15));
      damage.mark(l, t, r, b);
      for (int y = t; y < b; ++y)
        for (int x = l; x < r; ++x) marked[size_t(y * kW + x)] = true;
    }
    ASSERT_TRUE(damage.uniform);
    ASSERT_LE(damage.boxes, gdi::Damage::kBoxes);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (!marked[size_t(y * kW + x)]) continue;
        bool inside = false;
        for (int i = 0; i < damage.boxes; ++i) {
          const gdi::Damage::Box& b = damage.box[i];
          inside = inside || (x >= b.left && x < b.right && y >= b.top && y < b.bottom);
        }
        ASSERT_TRUE(inside) << "pixel " << x << ", " << y << " of round " << round;
      }
    damage.filled(9);
    EXPECT_EQ(damage.boxes, 0);
  }
}

}  // namespace
