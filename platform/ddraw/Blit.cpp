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

// Copies the runs of a keyed source that fall into the rectangle, with the platform's span copy, or
// fills them where a group of runs holds one value.
void copyRuns(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int w, int h,
              const Runs& runs) {
  const ptrdiff_t size = src.format.bytesPerPixel();
  // Source pixel (x, y) lands on destination pixel (x + dx - sx, y + dy - sy).
  const gdi::simd::Plane to{dst.pixels, ptrdiff_t(dy - sy) * dst.pitch + ptrdiff_t(dx - sx) * size, dst.pitch};
  const gdi::simd::Plane from{src.pixels, 0, src.pitch};
  const uint32_t first = runs.rowStart[size_t(sy)], last = runs.rowStart[size_t(sy) + size_t(h)];
  const gdi::simd::Kernels& k = gdi::simd::kernels();
  // The first group that ends after the first span of these rows.
  auto g = std::upper_bound(runs.groups.begin(), runs.groups.end(), first,
                            [](uint32_t i, const Runs::Group& x) { return i < x.first + x.count; });
  for (; g != runs.groups.end() && g->first < last; ++g) {
    const uint32_t a = std::max(first, g->first), b = std::min(last, g->first + g->count);
    const gdi::simd::Span* spans = runs.spans.data() + a;
    if (g->fill)
      k.fillSpans(to, size_t(size), spans, b - a, sx, sx + w,
                  gdi::raster::spanPattern(src.format.bitsPerPixel, g->value));
    else
      k.copySpans(to, from, size_t(size), spans, b - a, sx, sx + w);
  }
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
  gdi::simd::appendSpans(
      y, width,
      [&](int x) {
        const uint32_t v = load(x);
        return v < key.low || v > key.high;
      },
      spans);
}

// Runs shorter than this are copied even when they hold one value: a sprite with a texture has
// many short runs of one value, and a group a run would cost more calls than it saves.
constexpr int kShortestFill = 8;

// Whether every pixel of a span holds one value (and which), for pixels of type P.
template <typename P>
bool oneValue(const gdi::Target& src, const gdi::simd::Span& s, uint32_t* value) {
  const P* row = reinterpret_cast<const P*>(src.pixels + ptrdiff_t(s.row) * src.pitch);
  for (int x = s.left + 1; x < s.right; ++x)
    if (row[x] != row[s.left]) return false;
  *value = row[s.left];
  return true;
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
  // Consecutive spans of one value make a fill; three-byte pixels have no span fill and are copied.
  groups.clear();
  const int bpp = src.format.bitsPerPixel;
  for (uint32_t i = 0; i < spans.size(); ++i) {
    const gdi::simd::Span& s = spans[i];
    uint32_t value = 0;
    bool fill = false;
    if (s.right - s.left >= kShortestFill) {
      switch (bpp) {
        case 8: fill = oneValue<uint8_t>(src, s, &value); break;
        case 16: fill = oneValue<uint16_t>(src, s, &value); break;
        case 32: fill = oneValue<uint32_t>(src, s, &value); break;
        default: break;
      }
    }
    if (!groups.empty() && groups.back().fill == fill && (!fill || groups.back().value == value))
      ++groups.back().count;
    else
      groups.push_back(Group{i, 1, fill, value});
  }
}

void copy(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int w, int h, const Key* key,
          const Runs* runs) {
  if (w <= 0 || h <= 0 || !dst.pixels || !src.pixels) return;
  if (dst.damage) dst.damage->mark(dx, dy, dx + w, dy + h);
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
  // Columns [a, b) of source row y, converted into the framebuffer.
  auto convert = [&](int y, int a, int b) {
    if (a >= b) return;
    uint32_t* d = reinterpret_cast<uint32_t*>(fb.pixels + ptrdiff_t(fy + y - sy) * fb.pitch) + (fx + a - sx);
    const uint8_t* s = src.pixels + ptrdiff_t(y) * src.pitch;
    const size_t n = size_t(b - a);
    switch (bpp) {
      case 8: k.expand8(d, s + a, n, lut); break;
      case 16: k.expand16(d, reinterpret_cast<const uint16_t*>(s) + a, n); break;
      case 24: k.expand24(d, s + ptrdiff_t(a) * 3, n); break;
      default: k.copy32(d, reinterpret_cast<const uint32_t*>(s) + a, n); break;
    }
  };
  const gdi::Damage* damage = src.damage;
  if (bpp == 32 || !damage || !damage->uniform) {
    for (int y = sy; y < sy + h; ++y) convert(y, sx, sx + w);
    return;
  }
  // A converting present of a buffer known to hold one value outside a few boxes: that value's
  // colour filled around them, without reading the buffer, and only the boxes converted.
  uint32_t colour;
  switch (bpp) {
    case 8: colour = lut[damage->value & 0xFF]; break;
    case 16: {
      const uint16_t value = uint16_t(damage->value);
      gdi::simd::kScalar.expand16(&colour, &value, 1);
      break;
    }
    default: {
      const uint8_t bytes[3] = {uint8_t(damage->value), uint8_t(damage->value >> 8), uint8_t(damage->value >> 16)};
      gdi::simd::kScalar.expand24(&colour, bytes, 1);
      break;
    }
  }
  // The boxes clipped to the rectangle; a row no box covers is the colour alone.
  gdi::Damage::Box boxes[gdi::Damage::kBoxes];
  int count = 0;
  for (int i = 0; i < damage->boxes; ++i) {
    const gdi::Damage::Box& d = damage->box[i];
    const gdi::Damage::Box c{std::max(d.left, sx), std::max(d.top, sy), std::min(d.right, sx + w),
                             std::min(d.bottom, sy + h)};
    if (c.left < c.right && c.top < c.bottom) boxes[count++] = c;
  }
  auto row = [&](int y) { return reinterpret_cast<uint32_t*>(fb.pixels + ptrdiff_t(fy + y - sy) * fb.pitch) + fx; };
  // Rows [a, b) of the colour alone: one fill where they are contiguous in the framebuffer.
  auto fillRows = [&](int a, int b) {
    if (a >= b) return;
    if (size_t(fb.pitch) == size_t(w) * 4) {
      k.fill32(row(a), size_t(w) * size_t(b - a), colour);
      return;
    }
    for (int y = a; y < b; ++y) k.fill32(row(y), size_t(w), colour);
  };
  // Bands of rows between the boxes' edges (at most nine, kept in order as they are added): within
  // one the same boxes cross every row, so its spans are found once and a band no box crosses is
  // one fill.
  int edges[2 * gdi::Damage::kBoxes + 1], nEdges = 0;
  auto addEdge = [&](int v) {
    int j = nEdges++;
    for (; j > 0 && edges[j - 1] > v; --j) edges[j] = edges[j - 1];
    edges[j] = v;
  };
  for (int i = 0; i < count; ++i) {
    addEdge(boxes[i].top);
    addEdge(boxes[i].bottom);
  }
  addEdge(sy + h);
  for (int top = sy, e = 0; top < sy + h; ++e) {
    const int bottom = edges[e];
    if (bottom <= top) continue;
    // The spans of the boxes on these rows, left to right, overlapping ones joined below.
    int left[gdi::Damage::kBoxes], right[gdi::Damage::kBoxes], spans = 0;
    for (int i = 0; i < count; ++i) {
      if (top < boxes[i].top || top >= boxes[i].bottom) continue;
      int j = spans++;
      for (; j > 0 && left[j - 1] > boxes[i].left; --j) {
        left[j] = left[j - 1];
        right[j] = right[j - 1];
      }
      left[j] = boxes[i].left;
      right[j] = boxes[i].right;
    }
    if (!spans) {
      fillRows(top, bottom);
    } else {
      for (int y = top; y < bottom; ++y) {
        uint32_t* d = row(y);
        int x = sx;
        for (int j = 0; j < spans; ++j) {
          const int a = std::max(left[j], x), b = right[j];
          if (b <= a) continue;
          k.fill32(d + (x - sx), size_t(a - x), colour);
          convert(y, a, b);
          x = b;
        }
        k.fill32(d + (x - sx), size_t(sx + w - x), colour);
      }
    }
    top = bottom;
  }
}

}  // namespace ddraw::blit
