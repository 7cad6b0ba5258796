#include "ddraw/Blit.h"

#include <algorithm>
#include <cstring>

#include "gdi/Raster.h"
#include "gdi/Simd.h"

namespace ddraw::blit {

namespace {

bool samePixels(const gdi::Target& a, const gdi::Target& b) {
  return a.layout == b.layout &&
         (!gdi::layoutInfo(a.layout).indexed || a.palette == b.palette || !a.palette || !b.palette);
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
  const gdi::LayoutInfo& info = gdi::layoutInfo(src.layout);
  const ptrdiff_t size = info.bytesPerPixel;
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
      k.fillSpans(to, size_t(size), spans, b - a, sx, sx + w, info.pattern(g->value));
    else
      k.copySpans(to, from, size_t(size), spans, b - a, sx, sx + w);
  }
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
  const gdi::LayoutInfo& info = gdi::layoutInfo(src.layout);
  rowStart.assign(size_t(src.height) + 1, 0);
  spans.clear();
  for (int y = 0; y < src.height; ++y) {
    rowStart[size_t(y)] = uint32_t(spans.size());
    const uint8_t* row = src.pixels + ptrdiff_t(y) * src.pitch;
    switch (info.bytesPerPixel) {
      case 1:
        rowRuns(
            y, src.width, key, [row](int x) -> uint32_t { return row[x]; }, &spans);
        break;
      case 2:
        rowRuns(
            y, src.width, key, [row](int x) -> uint32_t { return reinterpret_cast<const uint16_t*>(row)[x]; }, &spans);
        break;
      case 3:
        rowRuns(
            y, src.width, key,
            [row](int x) {
              const uint8_t* p = row + ptrdiff_t(x) * 3;
              return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            },
            &spans);
        break;
      default:
        rowRuns(
            y, src.width, key, [row](int x) -> uint32_t { return reinterpret_cast<const uint32_t*>(row)[x]; }, &spans);
        break;
    }
  }
  rowStart[size_t(src.height)] = uint32_t(spans.size());
  // Consecutive spans of one value make a fill, where the span kernels fill the layout's pixels;
  // the others are copied.
  groups.clear();
  for (uint32_t i = 0; i < spans.size(); ++i) {
    const gdi::simd::Span& s = spans[i];
    uint32_t value = 0;
    bool fill = false;
    if (s.right - s.left >= kShortestFill && info.spans) {
      switch (info.bytesPerPixel) {
        case 1: fill = oneValue<uint8_t>(src, s, &value); break;
        case 2: fill = oneValue<uint16_t>(src, s, &value); break;
        default: fill = oneValue<uint32_t>(src, s, &value); break;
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
  const int size = gdi::layoutInfo(src.layout).bytesPerPixel;
  if (key) {
    switch (size) {
      case 1: keyedRows<uint8_t>(dst, dx, dy, src, sx, sy, w, h, *key); break;
      case 2: keyedRows<uint16_t>(dst, dx, dy, src, sx, sy, w, h, *key); break;
      case 3: keyedRows24(dst, dx, dy, src, sx, sy, w, h, *key); break;
      default: keyedRows<uint32_t>(dst, dx, dy, src, sx, sy, w, h, *key); break;
    }
    return;
  }
  const size_t bytes = size_t(w) * size_t(size);
  const bool upward = dst.pixels == src.pixels && dy > sy;
  for (int j = 0; j < h; ++j) {
    const int y = upward ? h - 1 - j : j;
    std::memmove(dst.pixels + ptrdiff_t(dy + y) * dst.pitch + ptrdiff_t(dx) * size,
                 src.pixels + ptrdiff_t(sy + y) * src.pitch + ptrdiff_t(sx) * size, bytes);
  }
}

gdi::Target framebufferTarget(const host::Framebuffer& fb) {
  gdi::Target t;
  t.pixels = fb.pixels;
  t.pitch = fb.pitch;
  t.width = fb.width;
  t.height = fb.height;
  t.layout =
      gdi::findLayout(fb.bitsPerPixel, fb.redMask, fb.greenMask, fb.blueMask).value_or(gdi::PixelLayout::Xrgb8888);
  return t;
}

namespace {

// What presents a layout into framebuffer pixels of type P, and fills them with one value.
gdi::Present presentOf(const gdi::LayoutInfo& l, uint32_t*) { return l.toXrgb8888; }
gdi::Present presentOf(const gdi::LayoutInfo& l, uint16_t*) { return l.toRgb565; }
void fillRow(const gdi::simd::Kernels& k, uint32_t* d, size_t n, uint32_t v) { k.fill32(d, n, v); }
void fillRow(const gdi::simd::Kernels& k, uint16_t* d, size_t n, uint32_t v) { k.fill16(d, n, uint16_t(v)); }

template <typename P>
void presentRows(const gdi::Target& fb, int fx, int fy, const gdi::Target& src, int sx, int sy, int w, int h) {
  const gdi::simd::Kernels& k = gdi::simd::kernels();
  const gdi::LayoutInfo& info = gdi::layoutInfo(src.layout);
  const gdi::Present present = presentOf(info, static_cast<P*>(nullptr));
  const uint32_t* lut = info.indexed ? indexTable(src.palette ? *src.palette : gdi::systemPalette()) : nullptr;
  const size_t size = size_t(info.bytesPerPixel);
  auto row = [&](int y) { return reinterpret_cast<P*>(fb.pixels + ptrdiff_t(fy + y - sy) * fb.pitch) + fx; };
  // Columns [a, b) of source rows [y, y + rows), converted into the framebuffer.
  auto convert = [&](int y, int a, int b, int rows = 1) {
    if (a >= b) return;
    present(k, gdi::PresentRows{reinterpret_cast<uint8_t*>(row(y) + (a - sx)), fb.pitch,
                                src.pixels + ptrdiff_t(y) * src.pitch + ptrdiff_t(a) * ptrdiff_t(size), src.pitch,
                                size_t(b - a), size_t(rows), lut});
  };
  const gdi::Damage* damage = src.damage;
  if (src.layout == fb.layout || !damage || !damage->uniform) {
    convert(sy, sx, sx + w, h);
    return;
  }
  // A converting present of a buffer known to hold one value outside a few boxes: that value's
  // colour filled around them, without reading the buffer, and only the boxes converted.
  const uint32_t value = damage->value;  // its low bytes are the pixel, as it lies in memory
  P one;
  present(gdi::simd::kScalar, gdi::PresentRows{reinterpret_cast<uint8_t*>(&one), 0,
                                               reinterpret_cast<const uint8_t*>(&value), 0, 1, 1, lut});
  const uint32_t colour = one;
  // The boxes clipped to the rectangle; a row no box covers is the colour alone.
  gdi::Damage::Box boxes[gdi::Damage::kBoxes];
  int count = 0;
  for (int i = 0; i < damage->boxes; ++i) {
    const gdi::Damage::Box& d = damage->box[i];
    const gdi::Damage::Box c{std::max(d.left, sx), std::max(d.top, sy), std::min(d.right, sx + w),
                             std::min(d.bottom, sy + h)};
    if (c.left < c.right && c.top < c.bottom) boxes[count++] = c;
  }
  // Rows [a, b) of the colour alone: one fill where they are contiguous in the framebuffer.
  auto fillRows = [&](int a, int b) {
    if (a >= b) return;
    if (size_t(fb.pitch) == size_t(w) * sizeof(P)) {
      fillRow(k, row(a), size_t(w) * size_t(b - a), colour);
      return;
    }
    for (int y = a; y < b; ++y) fillRow(k, row(y), size_t(w), colour);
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
        P* d = row(y);
        int x = sx;
        for (int j = 0; j < spans; ++j) {
          const int a = std::max(left[j], x), b = right[j];
          if (b <= a) continue;
          fillRow(k, d + (x - sx), size_t(a - x), colour);
          convert(y, a, b);
          x = b;
        }
        fillRow(k, d + (x - sx), size_t(sx + w - x), colour);
      }
    }
    top = bottom;
  }
}

}  // namespace

void present(const gdi::Target& fb, int fx, int fy, const gdi::Target& src, int sx, int sy, int w, int h) {
  if (w <= 0 || h <= 0 || !fb.pixels || !src.pixels) return;
  if (gdi::raster::path() == gdi::raster::Path::Fast && fb.layout == gdi::PixelLayout::Xrgb8888) {
    presentRows<uint32_t>(fb, fx, fy, src, sx, sy, w, h);
    return;
  }
  if (gdi::raster::path() == gdi::raster::Path::Fast && fb.layout == gdi::PixelLayout::Rgb565) {
    presentRows<uint16_t>(fb, fx, fy, src, sx, sy, w, h);
    return;
  }
  // A framebuffer of the source's own layout (a 30-bit desktop's 10-10-10) shows its pixels as they
  // are, every bit of them.
  const bool same = fb.layout == src.layout && !gdi::layoutInfo(src.layout).indexed;
  if (gdi::raster::path() == gdi::raster::Path::Fast && same) {
    copy(fb, fx, fy, src, sx, sy, w, h, nullptr);
    return;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = gdi::raster::loadPixel(src, sx + x, sy + y);
      gdi::raster::storePixel(fb, fx + x, fy + y, same ? v : gdi::mapColor(fb, gdi::unmapColor(src, v)));
    }
}

void present(const host::Framebuffer& fb, int fx, int fy, const gdi::Target& src, int sx, int sy, int w, int h) {
  present(framebufferTarget(fb), fx, fy, src, sx, sy, w, h);
}

}  // namespace ddraw::blit
