#include "ddraw/Blit.h"

#include <algorithm>
#include <cstring>

#include "gdi/Raster.h"
#include "gdi/Simd.h"

namespace ddraw::blit {

namespace {

bool samePixels(const gdi::Target& a, const gdi::Target& b) {
  return a.format.bitsPerPixel == b.format.bitsPerPixel && a.format.redMask == b.format.redMask &&
         a.format.greenMask == b.format.greenMask && a.format.blueMask == b.format.blueMask &&
         (a.format.bitsPerPixel != 8 || a.palette == b.palette || !a.palette || !b.palette);
}

template <typename P>
void keyedRows(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int w, int h, Key key) {
  for (int y = 0; y < h; ++y) {
    const P* s = reinterpret_cast<const P*>(src.pixels + ptrdiff_t(sy + y) * src.pitch) + sx;
    P* d = reinterpret_cast<P*>(dst.pixels + ptrdiff_t(dy + y) * dst.pitch) + dx;
    for (int x = 0; x < w; ++x) {
      const uint32_t v = s[x];
      if (v < key.low || v > key.high) d[x] = P(v);
    }
  }
}

void keyedRows24(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int w, int h,
                 Key key) {
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = src.pixels + ptrdiff_t(sy + y) * src.pitch + ptrdiff_t(sx) * 3;
    uint8_t* d = dst.pixels + ptrdiff_t(dy + y) * dst.pitch + ptrdiff_t(dx) * 3;
    for (int x = 0; x < w; ++x, s += 3, d += 3) {
      const uint32_t v = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
      if (v < key.low || v > key.high) std::memcpy(d, s, 3);
    }
  }
}

// The colour of every index, as framebuffer pixels; rebuilt only when the palette changed.
const uint32_t* indexTable(const gdi::ColorTable& table) {
  static uint32_t lut[256];
  static const gdi::ColorTable* cached = nullptr;
  static uint32_t version = 0;
  if (cached != &table || version != table.version) {
    for (int i = 0; i < 256; ++i) {
      const PALETTEENTRY& e = table.entries[i];
      lut[i] = (uint32_t(e.peRed) << 16) | (uint32_t(e.peGreen) << 8) | e.peBlue;
    }
    cached = &table;
    version = table.version;
  }
  return lut;
}

// Copies the runs of a keyed source that fall into the rectangle, with the platform's span copy.
void copyRuns(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int w, int h,
              const Runs& runs) {
  const ptrdiff_t size = src.format.bytesPerPixel();
  // Source pixel (x, y) lands on destination pixel (x + dx - sx, y + dy - sy).
  const gdi::simd::Plane to{dst.pixels, ptrdiff_t(dy - sy) * dst.pitch + ptrdiff_t(dx - sx) * size, dst.pitch};
  const gdi::simd::Plane from{src.pixels, 0, src.pitch};
  const uint32_t first = runs.rowStart[size_t(sy)], last = runs.rowStart[size_t(sy + h)];
  gdi::simd::kernels().copySpans(to, from, size_t(size), runs.spans.data() + first, last - first, sx, sx + w);
}

uint32_t colourOf(const gdi::Target& src, uint32_t value) {
  const COLORREF c = gdi::unmapColor(src, value);
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

}  // namespace

namespace {

// The runs of one row (its pixel values read by `load`): what lies outside the key, left to right.
template <typename Load>
void rowRuns(int y, int width, Key key, Load load, std::vector<gdi::simd::Span>* spans) {
  for (int x = 0; x < width;) {
    const uint32_t v = load(x);
    if (v >= key.low && v <= key.high) {
      ++x;
      continue;
    }
    const int start = x++;
    while (x < width) {
      const uint32_t w = load(x);
      if (w >= key.low && w <= key.high) break;
      ++x;
    }
    spans->push_back(gdi::simd::Span{y, start, x});
  }
}

}  // namespace

void Runs::find(const gdi::Target& src, Key key) {
  rowStart.assign(size_t(src.height) + 1, 0);
  spans.clear();
  for (int y = 0; y < src.height; ++y) {
    rowStart[size_t(y)] = uint32_t(spans.size());
    const uint8_t* row = src.pixels + ptrdiff_t(y) * src.pitch;
    switch (src.format.bitsPerPixel) {
      case 8: rowRuns(y, src.width, key, [row](int x) -> uint32_t { return row[x]; }, &spans); break;
      case 16:
        rowRuns(y, src.width, key, [row](int x) -> uint32_t { return reinterpret_cast<const uint16_t*>(row)[x]; },
                &spans);
        break;
      case 24:
        rowRuns(y, src.width, key, [row](int x) {
          const uint8_t* p = row + ptrdiff_t(x) * 3;
          return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }, &spans);
        break;
      default:
        rowRuns(y, src.width, key, [row](int x) -> uint32_t { return reinterpret_cast<const uint32_t*>(row)[x]; },
                &spans);
        break;
    }
  }
  rowStart[size_t(src.height)] = uint32_t(spans.size());
}

void copy(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int w, int h, const Key* key,
          const Runs* runs) {
  if (w <= 0 || h <= 0 || !dst.pixels || !src.pixels) return;
  const bool same = samePixels(dst, src);
  if (gdi::raster::path() == gdi::raster::Path::Reference || !same) {
    // Overlapping copies within one surface read a snapshot row order that never reads a written row.
    const bool upward = dst.pixels == src.pixels && dy > sy;
    for (int j = 0; j < h; ++j) {
      const int y = upward ? h - 1 - j : j;
      const bool leftward = dst.pixels == src.pixels && dy == sy && dx > sx;
      for (int i = 0; i < w; ++i) {
        const int x = leftward ? w - 1 - i : i;
        const uint32_t v = gdi::raster::loadPixel(src, sx + x, sy + y);
        if (key && v >= key->low && v <= key->high) continue;
        gdi::raster::storePixel(dst, dx + x, dy + y, same ? v : gdi::mapColor(dst, gdi::unmapColor(src, v)));
      }
    }
    return;
  }
  if (key && runs && dst.pixels != src.pixels && runs->rowStart.size() == size_t(src.height) + 1) {
    copyRuns(dst, dx, dy, src, sx, sy, w, h, *runs);
    return;
  }
  if (key && dst.pixels == src.pixels) {
    // Keyed within one surface: in the order that reads every source pixel before it is written.
    const bool upward = dy > sy, leftward = dy == sy && dx > sx;
    for (int j = 0; j < h; ++j) {
      const int y = upward ? h - 1 - j : j;
      for (int i = 0; i < w; ++i) {
        const int x = leftward ? w - 1 - i : i;
        const uint32_t v = gdi::raster::loadPixel(src, sx + x, sy + y);
        if (v < key->low || v > key->high) gdi::raster::storePixel(dst, dx + x, dy + y, v);
      }
    }
    return;
  }
  if (key) {
    switch (src.format.bitsPerPixel) {
      case 8: keyedRows<uint8_t>(dst, dx, dy, src, sx, sy, w, h, *key); break;
      case 16: keyedRows<uint16_t>(dst, dx, dy, src, sx, sy, w, h, *key); break;
      case 24: keyedRows24(dst, dx, dy, src, sx, sy, w, h, *key); break;
      default: keyedRows<uint32_t>(dst, dx, dy, src, sx, sy, w, h, *key); break;
    }
    return;
  }
  const size_t bytes = size_t(w) * size_t(src.format.bytesPerPixel());
  const bool upward = dst.pixels == src.pixels && dy > sy;
  for (int j = 0; j < h; ++j) {
    const int y = upward ? h - 1 - j : j;
    std::memmove(dst.pixels + ptrdiff_t(dy + y) * dst.pitch + ptrdiff_t(dx) * src.format.bytesPerPixel(),
                 src.pixels + ptrdiff_t(sy + y) * src.pitch + ptrdiff_t(sx) * src.format.bytesPerPixel(), bytes);
  }
}

void present(const host::Framebuffer& fb, int fx, int fy, const gdi::Target& src, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0 || !fb.pixels || !src.pixels) return;
  if (gdi::raster::path() == gdi::raster::Path::Reference) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = colourOf(src, gdi::raster::loadPixel(src, sx + x, sy + y));
        std::memcpy(fb.pixels + ptrdiff_t(fy + y) * fb.pitch + ptrdiff_t(fx + x) * 4, &c, 4);
      }
    return;
  }
  const gdi::simd::Kernels& k = gdi::simd::kernels();
  const int bpp = src.format.bitsPerPixel;
  const uint32_t* lut = bpp == 8 ? indexTable(src.palette ? *src.palette : gdi::systemPalette()) : nullptr;
  for (int y = 0; y < h; ++y) {
    uint32_t* d = reinterpret_cast<uint32_t*>(fb.pixels + ptrdiff_t(fy + y) * fb.pitch) + fx;
    const uint8_t* s = src.pixels + ptrdiff_t(sy + y) * src.pitch;
    switch (bpp) {
      case 8: k.expand8(d, s + sx, size_t(w), lut); break;
      case 16: k.expand16(d, reinterpret_cast<const uint16_t*>(s) + sx, size_t(w)); break;
      case 24: k.expand24(d, s + ptrdiff_t(sx) * 3, size_t(w)); break;
      default: k.copy32(d, reinterpret_cast<const uint32_t*>(s) + sx, size_t(w)); break;
    }
  }
}

}  // namespace ddraw::blit
