// 200,000 seeded random drawing operations (fills, rectangles, ellipses, text, opaque and keyed
// blits with overlapping and clipped rectangles, writes through a lock, and presenting into
// framebuffers of 32 and of 16 bits) in every pixel layout, each drawn through the reference path
// and through the fast path at every CPU level this machine runs, and compared bit for bit; and the
// row kernels of each level against the plain loops on long rows. VORBEL_DRAW_CASE=N runs case N
// alone.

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
    }
    gdi::simd::force(best);
  }
  dd->Release();
  std::printf("%u drawing cases matched the reference\n", last - first + 1);
}

// Rows long enough for every vector loop and its tail, at every start alignment, of runs and of
// noise: each level's kernels write exactly what the plain loops write, and nothing beyond the row.
TEST(RowKernels, EveryLevelMatchesThePlainLoops) {
  std::vector<const gdi::simd::Kernels*> levels{&gdi::simd::kSse2};
  if (gdi::simd::detected() == gdi::simd::Level::Avx2) levels.push_back(&gdi::simd::kAvx2);
  const gdi::simd::Kernels& plain = gdi::simd::kScalar;
  std::mt19937 rng(7);
  uint32_t table[256];
  for (uint32_t& t : table) t = rng() & 0xFFFFFF;
  constexpr size_t kGuard = 40;
  for (size_t n = 0; n <= 300; n = n < 80 ? n + 1 : n + 37)
    for (size_t offset = 0; offset < 8; ++offset)  // in pixels: every place in a vector
      for (int pattern = 0; pattern < 3; ++pattern) {
        // Source bytes: one run, a few runs, or noise.
        std::vector<uint8_t> source(n * 3 + 24);
        uint8_t v = uint8_t(rng());
        for (size_t i = 0; i < source.size(); ++i) {
          if (pattern == 2 || (pattern == 1 && rng() % 29 == 0)) v = uint8_t(rng());
          source[i] = v;
        }
        const uint8_t* src = source.data();
        const uint32_t value = rng();
        auto run = [&](const gdi::simd::Kernels& k, std::vector<uint8_t>& out) {
          out.assign(n * 4 + 2 * kGuard + 32, 0xA5);
          uint8_t* d = out.data() + kGuard + offset * 4;
          std::vector<uint8_t> all;
          k.expand8(reinterpret_cast<uint32_t*>(d), src + offset, n, table);
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          k.expand16(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint16_t*>(src) + offset, n);
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          k.expand24(reinterpret_cast<uint32_t*>(d), src + offset * 3, n);
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          // Bytes: every start within a vector as n and offset go round, lengths to about 900.
          k.fill8(out.data() + kGuard + offset * 4 + n % 4, n * 3, uint8_t(value));
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          k.fill16(reinterpret_cast<uint16_t*>(out.data() + kGuard + offset * 2), n, uint16_t(value));
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          k.fill24(out.data() + kGuard + offset * 3, n, value);
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          k.fill32(reinterpret_cast<uint32_t*>(d), n, value);
          all.insert(all.end(), out.begin(), out.end());
          std::fill(out.begin(), out.end(), 0xA5);
          k.copy32(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(source.data()) + offset % 2,
                   n * 3 / 4);
          all.insert(all.end(), out.begin(), out.end());
          // A narrow rectangle of three rows of n pixels of 1, 2 or 4 bytes, each row starting on
          // another byte of a vector.
          const size_t size = size_t(1) << (n % 3), bytes = n * size;
          const uint32_t pattern = size == 1   ? (value & 0xFF) * 0x01010101u
                                   : size == 2 ? (value & 0xFFFF) * 0x00010001u
                                               : value;
          std::vector<uint8_t> rows(3 * (bytes + 13) + 2 * kGuard, 0xA5);
          k.fillRows(rows.data() + kGuard + offset * 4 + n % 4, ptrdiff_t(bytes + 13), 3, bytes, pattern);
          all.insert(all.end(), rows.begin(), rows.end());
          // The same rows with a side of another value at either end (a rectangle's rows), each row
          // on another byte of a vector, and each on the same one (a pitch of whole vectors, as on a
          // surface).
          if (n >= 3) {
            std::fill(rows.begin(), rows.end(), 0xA5);
            k.frameRows(rows.data() + kGuard + offset * 4 + n % 4, ptrdiff_t(bytes + 13), 3, bytes, size, pattern,
                        ~value);
            all.insert(all.end(), rows.begin(), rows.end());
            const ptrdiff_t vectors = ptrdiff_t(bytes + 31) / 32 * 32;
            std::vector<uint8_t> aligned(3 * size_t(vectors) + 2 * kGuard + 32, 0xA5);
            uint8_t* base = aligned.data() + (32 - reinterpret_cast<uintptr_t>(aligned.data()) % 32) % 32;
            k.frameRows(base + kGuard + offset * 4 + n % 4, vectors, 3, bytes, size, pattern, ~value);
            all.insert(all.end(), base, base + 3 * vectors + 2 * kGuard);
          }
          out = all;
        };
        std::vector<uint8_t> expected, got;
        run(plain, expected);
        for (const gdi::simd::Kernels* k : levels) {
          run(*k, got);
          ASSERT_EQ(got, expected) << "row of " << n << " at offset " << offset << ", pattern " << pattern << ", "
                                   << (k == &gdi::simd::kAvx2 ? "AVX2" : "SSE2");
        }
      }
}

// Spans of every length up to a few vectors, at every start within a vector, clipped on either
// side or not, at each pixel size, and rows of bits between the same columns, on their own and on
// a background: each level fills and copies exactly the plain loops' bytes, and nothing outside the
// clipped spans and columns.
TEST(RowKernels, SpansOfEveryLevelMatchThePlainLoops) {
  std::vector<const gdi::simd::Kernels*> levels{&gdi::simd::kSse2};
  if (gdi::simd::detected() == gdi::simd::Level::Avx2) levels.push_back(&gdi::simd::kAvx2);
  const gdi::simd::Kernels& plain = gdi::simd::kScalar;
  std::mt19937 rng(11);
  constexpr int kRows = 4, kWidth = 160;
  for (size_t size = 1; size <= 4; ++size) {
    const ptrdiff_t pitch = ptrdiff_t(kWidth * size + 16);
    std::vector<uint8_t> source(size_t(pitch) * kRows);
    for (uint8_t& b : source) b = uint8_t(rng());
    for (int round = 0; round < 300; ++round) {
      std::vector<gdi::simd::Span> spans;
      for (int row = 0; row < kRows; ++row)
        for (int x = int(rng() % 9); x < kWidth - 8;) {
          const int length = 1 + int(rng() % (round % 3 == 0 ? 80 : 12));
          const int end = std::min(x + length, kWidth - 8);
          spans.push_back(gdi::simd::Span{row, x, end});
          x = end + 1 + int(rng() % 6);
        }
      const int xmin = (rng() & 1) ? 0 : int(rng() % 40), xmax = (rng() & 1) ? kWidth : kWidth - int(rng() % 40);
      // The plane's origin a few pixels to the left of the buffer, as for a shape partly off it.
      const ptrdiff_t shift = ptrdiff_t(rng() % 4);
      const uint32_t value = rng();
      const uint32_t pattern = size == 1   ? (value & 0xFF) * 0x01010101u
                               : size == 2 ? (value & 0xFFFF) * 0x00010001u
                                           : value;
      // The same rows as bits: whole words set or clear among the random ones.
      constexpr size_t kWords = kWidth / 64 + 1;
      std::vector<uint64_t> bits(kRows * kWords);
      for (uint64_t& b : bits) b = rng() % 5 == 0 ? (rng() & 1 ? ~uint64_t(0) : 0) : (uint64_t(rng()) << 32 | rng());
      auto run = [&](const gdi::simd::Kernels& k, std::vector<uint8_t>& out) {
        std::vector<uint8_t> filled(source.size() + 64, 0x5A), copied(source.size() + 64, 0xA5),
            set(source.size() + 64, 0x3C), painted(source.size() + 64, 0xC3);
        const ptrdiff_t origin = 32 - shift * ptrdiff_t(size);
        if (size != 3) {
          k.fillSpans(gdi::simd::Plane{filled.data(), origin, pitch}, size, spans.data(), spans.size(),
                      xmin + int(shift), xmax, pattern);
          k.fillBits(gdi::simd::Plane{set.data(), origin, pitch}, size, bits.data(), kWords, kRows, xmin + int(shift),
                     xmax, pattern);
          k.paintBits(gdi::simd::Plane{painted.data(), origin, pitch}, size, bits.data(), kWords, kRows,
                      xmin + int(shift), xmax, pattern, ~pattern);
        }
        k.copySpans(gdi::simd::Plane{copied.data(), origin, pitch}, gdi::simd::Plane{source.data(), 0, pitch}, size,
                    spans.data(), spans.size(), xmin + int(shift), xmax);
        out = filled;
        out.insert(out.end(), copied.begin(), copied.end());
        out.insert(out.end(), set.begin(), set.end());
        out.insert(out.end(), painted.begin(), painted.end());
      };
      std::vector<uint8_t> expected, got;
      run(plain, expected);
      for (const gdi::simd::Kernels* k : levels) {
        run(*k, got);
        ASSERT_EQ(got, expected) << "spans of " << size << "-byte pixels, round " << round << ", "
                                 << (k == &gdi::simd::kAvx2 ? "AVX2" : "SSE2");
      }
    }
  }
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
