// 200,000 seeded random drawing operations (fills, rectangles, ellipses, text, opaque and keyed
// blits with overlapping and clipped rectangles, writes through a lock, and presenting into a
// framebuffer) at 8, 16, 24 and 32 bits per pixel, each drawn through the reference path and
// through the fast path at every CPU level this machine runs, and compared bit for bit (the row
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

IDirectDrawSurface* makeSurface(IDirectDraw* dd, int w, int h, int bpp) {
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = DWORD(w);
  d.dwHeight = DWORD(h);
  d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  d.ddpfPixelFormat = ddraw::pixelFormat(bpp);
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

// One case: a few operations on a destination and a source surface, then the destination presented.
void drawCase(unsigned number, IDirectDraw* dd, std::vector<uint8_t>* dest, std::vector<uint32_t>* presented) {
  std::mt19937 rng(number);
  static const int kDepths[] = {8, 16, 24, 32};
  const int depth = kDepths[number % 4];
  const int w = 8 + int(rng() % 40), h = 6 + int(rng() % 30);
  IDirectDrawSurface* dst = makeSurface(dd, w, h, depth);
  IDirectDrawSurface* src = makeSurface(dd, 1 + int(rng() % 30), 1 + int(rng() % 20), depth);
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
      // unused top byte of a 32-bit pixel is copied as it is by the fast present, not shown).
      DDSURFACEDESC d{};
      d.dwSize = sizeof d;
      dst->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
      size_t at = size_t(rng() % unsigned(d.lPitch * LONG(d.dwHeight)));
      if (depth == 32 && at % 4 == 3) --at;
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
  presented->assign(size_t(w) * size_t(h), 0);
  host::Framebuffer fb{reinterpret_cast<uint8_t*>(presented->data()), w * 4, w, h};
  ddraw::blit::present(fb, 0, 0, t, 0, 0, w, h);
  *dest = pixelsOf(dst);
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
    std::vector<uint8_t> fast, reference;
    std::vector<uint32_t> fastShown, referenceShown;
    gdi::raster::setPath(gdi::raster::Path::Reference);
    drawCase(n, dd, &reference, &referenceShown);
    gdi::raster::setPath(gdi::raster::Path::Fast);
    for (auto level : {gdi::simd::Level::Scalar, gdi::simd::Level::Sse2, gdi::simd::Level::Avx2}) {
      if (level > best) break;
      ASSERT_TRUE(gdi::simd::force(level));
      drawCase(n, dd, &fast, &fastShown);
      ASSERT_EQ(fast, reference) << "case " << n << " with " << gdi::simd::name(level) << " (VORBEL_DRAW_CASE=" << n
                                 << " runs it alone)";
      ASSERT_EQ(fastShown, referenceShown) << "presenting, case " << n << " with " << gdi::simd::name(level);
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
