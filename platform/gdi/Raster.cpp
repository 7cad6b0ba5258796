/*
 * Draws rectangles, ellipses, byte masks and rows of bits into a Target, either with the row
 * kernels or pixel by pixel, as g_path says. The drawing calls first cut their shape to the clip
 * and the surface, stop if nothing is left or there are no pixels, and report the cut area to the
 * target's damage before they write. The helpers in the unnamed namespace do neither, so they must
 * be given rectangles already cut. Values are pixels in the target's own layout, not COLORREFs.
 * Layouts without span support take separate loops, as the pattern kernels cannot draw them.
 */
#include "gdi/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi/Simd.h"

namespace gdi::raster {

namespace {

// One setting for all targets, read at each draw, so a change takes effect from the next call.
Path g_path = Path::Fast;

// Rows of one value. Whole rows of a surface without padding are one span, so a frame's fill is one
// call. A value whose bytes are all alike is a byte fill; byte fills and the others go to the row
// kernels, which store through the cache: at frame sizes streaming stores measured slower.
template <typename Span>
void eachSpan(const Target& t, const Rect& r, size_t bytesPerPixel, Span span) {
  // The offsets are worked out in ptrdiff_t, as the product of row and pitch can pass the range of
  // int on a large surface.
  uint8_t* row = t.pixels + ptrdiff_t(r.top) * t.pitch + ptrdiff_t(r.left) * ptrdiff_t(bytesPerPixel);
  const size_t n = size_t(r.right - r.left);
  // With a width of 100 at 4 bytes and a pitch of 400, ten rows are one span of 1000 pixels; with
  // a pitch of 416 they are ten spans of 100 and the padding is not touched.
  if (r.left == 0 && r.right == t.width && size_t(t.pitch) == n * bytesPerPixel) {
    span(row, n * size_t(r.bottom - r.top));
    return;
  }
  for (int y = r.top; y < r.bottom; ++y, row += t.pitch) span(row, n);
}

// Compares only the pixel's own bytes: 0x00FFFFFF is bytewise at 3 bytes but not at 4, and a
// 1-byte pixel is always so.
bool bytewise(uint32_t value, size_t bytes) {
  for (size_t i = 1; i < bytes; ++i)
    if (uint8_t(value >> (8 * i)) != uint8_t(value)) return false;
  return true;
}

// Rows up to this long (a shape's sides, a square) are filled by one kernel call for the whole
// rectangle, in a few stores a row; longer ones by a call a row to the long fills.
constexpr size_t kShortRow = 1024;

// Tries three ways in turn: short rows in one kernel call, a byte fill for a value of equal bytes,
// then the layout's own fill. It marks no damage; that is the caller's part.
void fillFast(const Target& t, const Rect& r, uint32_t value) {
  const LayoutInfo& info = layoutInfo(t.layout);
  const size_t size = size_t(info.bytesPerPixel);
  const simd::Kernels& k = simd::kernels();
  const size_t bytes = size_t(r.right - r.left) * size;
  // Whole rows without padding are left out of the short fills, since eachSpan makes them one long
  // span however narrow the surface is.
  const bool contiguous = r.left == 0 && r.right == t.width && size_t(t.pitch) == bytes;
  if (info.spans && bytes <= kShortRow && !contiguous) {
    k.fillRows(t.pixels + ptrdiff_t(r.top) * t.pitch + ptrdiff_t(r.left) * ptrdiff_t(size), t.pitch,
               size_t(r.bottom - r.top), bytes, info.pattern(value));
    return;
  }
  // This also lets 24-bit white or black go to the byte fill. The span's length is in pixels,
  // hence n * size.
  if (bytewise(value, size)) {
    eachSpan(t, r, size, [&](uint8_t* p, size_t n) { k.fill8(p, n * size, uint8_t(value)); });
    return;
  }
  eachSpan(t, r, size, [&](uint8_t* p, size_t n) { info.fill(k, p, n, value); });
}

void fillReference(const Target& t, const Rect& r, uint32_t value) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) storePixel(t, x, y, value);
}

template <typename P>
void maskRows(const Target& t, const Rect& r, int x, int y, const uint8_t* mask, int maskPitch, uint32_t value) {
  const P v = P(value);
  for (int row = r.top; row < r.bottom; ++row) {
    // (x, y) is where the mask's first byte falls on the target, perhaps outside it: with x = -3
    // and r.left = 0 the row starts at the mask's column 3.
    const uint8_t* m = mask + ptrdiff_t(row - y) * maskPitch + (r.left - x);
    P* p = reinterpret_cast<P*>(t.pixels + ptrdiff_t(row) * t.pitch) + r.left;
    for (int i = 0, n = r.right - r.left; i < n; ++i)
      if (m[i]) p[i] = v;
  }
}

// No integer type is 3 bytes wide, so maskRows cannot serve here; the bytes go lowest first, as in
// storePixel.
void maskRows24(const Target& t, const Rect& r, int x, int y, const uint8_t* mask, int maskPitch, uint32_t value) {
  for (int row = r.top; row < r.bottom; ++row) {
    const uint8_t* m = mask + ptrdiff_t(row - y) * maskPitch + (r.left - x);
    uint8_t* p = t.pixels + ptrdiff_t(row) * t.pitch + ptrdiff_t(r.left) * 3;
    for (int i = 0, n = r.right - r.left; i < n; ++i, p += 3)
      if (m[i]) {
        p[0] = uint8_t(value);
        p[1] = uint8_t(value >> 8);
        p[2] = uint8_t(value >> 16);
      }
  }
}

}  // namespace

void setPath(Path p) { g_path = p; }
Path path() { return g_path; }

Rect intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet would give a left beyond the right; all such results become the
  // same zero rectangle. Right and bottom are exclusive, so 0 to 10 and 10 to 20 share nothing.
  if (r.empty()) return Rect{};
  return r;
}

Rect bounds(const Target& t) { return Rect{0, 0, t.width, t.height}; }

// Checks no bounds and marks no damage; the caller has cut the coordinates. The copies by memcpy
// need no alignment of the row.
void storePixel(const Target& t, int x, int y, uint32_t value) {
  const int size = layoutInfo(t.layout).bytesPerPixel;
  uint8_t* p = t.pixels + ptrdiff_t(y) * t.pitch + ptrdiff_t(x) * size;
  switch (size) {
    case 1: *p = uint8_t(value); break;
    case 2: {
      uint16_t v = uint16_t(value);
      std::memcpy(p, &v, 2);
      break;
    }
    case 3:
      p[0] = uint8_t(value);
      p[1] = uint8_t(value >> 8);
      p[2] = uint8_t(value >> 16);
      break;
    default: std::memcpy(p, &value, 4); break;
  }
}

// Gives back the value in the form storePixel takes, including bits of a 32-bit pixel that belong
// to no channel.
uint32_t loadPixel(const Target& t, int x, int y) {
  const int size = layoutInfo(t.layout).bytesPerPixel;
  const uint8_t* p = t.pixels + ptrdiff_t(y) * t.pitch + ptrdiff_t(x) * size;
  switch (size) {
    case 1: return *p;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case 3: return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void fillRect(const Target& t, const Rect& clip, Rect r, uint32_t value) {
  r = intersect(intersect(r, clip), bounds(t));
  if (r.empty() || !t.pixels) return;
  // Marked after the cut, so a fill wholly outside the clip leaves no damage. A fill of the whole
  // surface reports its value instead of an area, without the bits outside the layout's mask.
  if (t.damage) {
    if (r.left == 0 && r.top == 0 && r.right == t.width && r.bottom == t.height)
      t.damage->filled(value & layoutInfo(t.layout).valueMask());
    else
      t.damage->mark(r.left, r.top, r.right, r.bottom);
  }
  if (g_path == Path::Fast)
    fillFast(t, r, value);
  else
    fillReference(t, r, value);
}

void fillFramed(const Target& t, const Rect& clip, const Rect& r, uint32_t inside, uint32_t edge) {
  // Only the left and right sides have an edge, so a cut at top or bottom still allows the single
  // pass, while a cut at a side would put the edge on the wrong column.
  const Rect c = intersect(intersect(r, clip), bounds(t));
  const LayoutInfo& info = layoutInfo(t.layout);
  const size_t size = size_t(info.bytesPerPixel), bytes = size_t(r.right - r.left) * size;
  // Rows of a few pixels to a kilobyte, not cut at either side: each row in one pass. Otherwise (and
  // on the reference path) the inside and each side as rectangles of their own.
  if (g_path == Path::Fast && t.pixels && info.spans && !c.empty() && c.left == r.left && c.right == r.right &&
      r.right - r.left >= 3 && bytes <= kShortRow) {
    if (t.damage) t.damage->mark(c.left, c.top, c.right, c.bottom);
    simd::kernels().frameRows(t.pixels + ptrdiff_t(c.top) * t.pitch + ptrdiff_t(c.left) * ptrdiff_t(size), t.pitch,
                              size_t(c.bottom - c.top), bytes, size, info.pattern(inside), edge & info.valueMask());
    return;
  }
  // From a width of 2 up the three rectangles do not overlap, so their order is free. At width 2
  // the inside is empty, and at width 1 both sides fall on the same column.
  fillRect(t, clip, Rect{r.left + 1, r.top, r.right - 1, r.bottom}, inside);
  fillRect(t, clip, Rect{r.left, r.top, r.left + 1, r.bottom}, edge);
  fillRect(t, clip, Rect{r.right - 1, r.top, r.right, r.bottom}, edge);
}

void invertRect(const Target& t, const Rect& clip, Rect r) {
  r = intersect(intersect(r, clip), bounds(t));
  if (r.empty() || !t.pixels) return;
  if (t.damage) t.damage->mark(r.left, r.top, r.right, r.bottom);
  // An exclusive or with the same mask, so inverting twice restores the pixels. On an indexed
  // surface it is the index that changes, not the colour.
  const uint32_t mask = layoutInfo(t.layout).valueMask();
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) storePixel(t, x, y, loadPixel(t, x, y) ^ mask);
}

bool insideEllipse(int w, int h, int x, int y) {
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x >= w || y >= h) return false;
  // Tests the pixel's centre, with everything doubled to stay in whole numbers and the division by
  // w and h multiplied out; the products need 128 bits. For 4 by 4, pixel (0, 0) gives 144 + 144 >
  // 256 and is outside, while (1, 0) gives 16 + 144 and is inside.
  const __int128 px = 2 * __int128(x) + 1 - w, py = 2 * __int128(y) + 1 - h;
  const __int128 W = w, H = h;
  return px * px * H * H + py * py * W * W <= W * W * H * H;
}

// Solves insideEllipse for a whole row: the pixels from x0 up to but not including x1 are those it
// accepts, and both are 0 if there are none. The two must stay in step, as each serves one path.
void ellipseRow(int w, int h, int row, int* x0, int* x1) {
  *x0 = 0;
  *x1 = 0;
  if (w <= 0 || h <= 0 || row < 0 || row >= h) return;
  const __int128 W = w, H = h, py = 2 * __int128(row) + 1 - h;
  const __int128 rest = W * W * H * H - py * py * W * W;
  if (rest < 0) return;
  const int64_t m = int64_t(rest / (H * H));
  // The root in double can be off by one for large m; the two loops bring it to the exact whole
  // root.
  int64_t s = int64_t(std::sqrt(double(m)));
  while (s * s > m) --s;
  while ((s + 1) * (s + 1) <= m) ++s;
  // 2x + 1 - w is odd for an even w and even for an odd one, so s is lowered to match. For row 0
  // of 4 by 4, m = 7, s goes from 2 to 1, and the row is pixels 1 and 2.
  if ((s & 1) != ((int64_t(w) + 1) & 1)) --s;
  if (s < 0) return;
  *x0 = int((int64_t(w) - 1 - s) / 2);
  *x1 = int((int64_t(w) - 1 + s) / 2) + 1;
}

// A null outline or inside leaves that part undrawn. The shape is worked out from the whole box
// and only the writes are cut, so a clip does not change the curve.
void ellipse(const Target& t, const Rect& clip, const Rect& box, const uint32_t* outline, const uint32_t* inside) {
  const Rect c = intersect(intersect(clip, bounds(t)), box);
  if (c.empty() || !t.pixels) return;
  if (t.damage) t.damage->mark(c.left, c.top, c.right, c.bottom);
  const int w = box.right - box.left, h = box.bottom - box.top;
  if (g_path == Path::Reference) {
    for (int y = c.top; y < c.bottom; ++y)
      for (int x = c.left; x < c.right; ++x) {
        const int ex = x - box.left, ey = y - box.top;
        if (!insideEllipse(w, h, ex, ey)) continue;
        // The inside is the ellipse of the box made one pixel smaller on each side. When that has
        // no width or height, everything is outline.
        const bool inner = insideEllipse(w - 2, h - 2, ex - 1, ey - 1);
        const uint32_t* v = inner ? inside : outline;
        if (v) storePixel(t, x, y, *v);
      }
    return;
  }
  for (int y = c.top; y < c.bottom; ++y) {
    int o0, o1, i0, i1;
    ellipseRow(w, h, y - box.top, &o0, &o1);
    if (o1 <= o0) continue;
    ellipseRow(w - 2, h - 2, y - box.top - 1, &i0, &i1);
    o0 += box.left;
    o1 += box.left;
    // No inside in this row, as at the top and bottom, so the outline takes the whole span.
    if (i1 <= i0) {
      if (outline) fillFast(t, intersect(Rect{o0, y, o1, y + 1}, c), *outline);
      continue;
    }
    // The inner box begins one pixel further in. In row 1 of 4 by 4 the outer span is 0 to 4 and
    // the inner, once moved, 1 to 3: outline at 0 and 3, inside at 1 and 2.
    i0 += box.left + 1;
    i1 += box.left + 1;
    if (outline) {
      Rect a = intersect(Rect{o0, y, i0, y + 1}, c), b = intersect(Rect{i1, y, o1, y + 1}, c);
      if (!a.empty()) fillFast(t, a, *outline);
      if (!b.empty()) fillFast(t, b, *outline);
    }
    if (inside) {
      Rect m = intersect(Rect{i0, y, i1, y + 1}, c);
      if (!m.empty()) fillFast(t, m, *inside);
    }
  }
}

// A nonzero mask byte is ink. The spans and rowStart are optional and must describe the same ink
// as the mask, because the reference path and layouts without spans draw from the mask alone.
void maskBlit(const Target& t, const Rect& clip, int x, int y, const uint8_t* mask, int maskPitch, int width,
              int height, uint32_t value, const simd::Span* spans, const uint32_t* rowStart) {
  const Rect r = intersect(intersect(clip, bounds(t)), Rect{x, y, x + width, y + height});
  if (r.empty() || !t.pixels) return;
  if (t.damage) t.damage->mark(r.left, r.top, r.right, r.bottom);
  if (g_path == Path::Reference) {
    for (int row = r.top; row < r.bottom; ++row)
      for (int col = r.left; col < r.right; ++col)
        if (mask[ptrdiff_t(row - y) * maskPitch + (col - x)]) storePixel(t, col, row, value);
    return;
  }
  const LayoutInfo& info = layoutInfo(t.layout);
  if (rowStart && info.spans) {
    // Row i owns the spans from rowStart[i] up to rowStart[i + 1], so the table needs height + 1
    // entries.
    const uint32_t first = rowStart[r.top - y], last = rowStart[r.bottom - y];
    if (first == last) return;  // a space, or rows without ink
    const size_t size = size_t(info.bytesPerPixel);
    // The plane starts at the mask's corner, which may lie off the surface, so it is kept as an
    // offset; the kernel adds each span's row and cuts its columns to the limits given.
    const simd::Plane plane{t.pixels, ptrdiff_t(y) * t.pitch + ptrdiff_t(x) * ptrdiff_t(size), t.pitch};
    simd::kernels().fillSpans(plane, size, spans + first, last - first, r.left - x, r.right - x, info.pattern(value));
    return;
  }
  switch (info.bytesPerPixel) {
    case 1: maskRows<uint8_t>(t, r, x, y, mask, maskPitch, value); break;
    case 2: maskRows<uint16_t>(t, r, x, y, mask, maskPitch, value); break;
    case 3: maskRows24(t, r, x, y, mask, maskPitch, value); break;
    default: maskRows<uint32_t>(t, r, x, y, mask, maskPitch, value); break;
  }
}

void fillBits(const Target& t, const Rect& clip, int x, int y, const uint64_t* bits, size_t words, int width,
              int height, uint32_t value, const uint32_t* background) {
  const Rect room = intersect(clip, bounds(t));
  const Rect r = intersect(room, Rect{x, y, x + width, y + height});
  if (r.empty() || !t.pixels) return;
  if (t.damage) t.damage->mark(r.left, r.top, r.right, r.bottom);
  const LayoutInfo& info = layoutInfo(t.layout);
  auto set = [&](int row, int col) {
    // The lowest bit is the leftmost pixel: column 70 is bit 6 of word 1.
    const size_t b = size_t(col - x);
    return (bits[size_t(row - y) * words + b / 64] >> (b % 64)) & 1;
  };
  if (g_path == Path::Reference || !info.spans) {
    for (int row = r.top; row < r.bottom; ++row)
      for (int col = r.left; col < r.right; ++col)
        if (set(row, col))
          storePixel(t, col, row, value);
        else if (background)
          storePixel(t, col, row, *background);
    return;
  }
  const size_t size = size_t(info.bytesPerPixel);
  if (background) {
    // The origin is the column of bit 0, not the clip's left, so that the kernel's chunks stay in
    // step with the words. The right limit is exact here, as clear bits would be painted too.
    const simd::Plane plane{t.pixels, ptrdiff_t(r.top) * t.pitch + ptrdiff_t(x) * ptrdiff_t(size), t.pitch};
    simd::kernels().paintBits(plane, size, bits + size_t(r.top - y) * words, words, size_t(r.bottom - r.top),
                              r.left - x, r.right - x, info.pattern(value), info.pattern(*background));
    return;
  }
  // Past the right end of the rows the bits are clear, so the kernel's last vector chunk (at most
  // 32 bytes, from a multiple of its width) may run on over the pixels of the clip there.
  int xmax = r.right - x;
  if (r.right == x + width) {
    // For 4-byte pixels a chunk is 8, so a width of 13 runs to 16 and the tail needs no single
    // pixels. The limit still stops at the clip and at the last word's end.
    const int chunk = 32 / int(size), end = (width + chunk - 1) / chunk * chunk;
    xmax = int(std::min<ptrdiff_t>({ptrdiff_t(words) * 64, ptrdiff_t(room.right) - x, end}));
  }
  const simd::Plane plane{t.pixels, ptrdiff_t(r.top) * t.pitch + ptrdiff_t(x) * ptrdiff_t(size), t.pitch};
  simd::kernels().fillBits(plane, size, bits + size_t(r.top - y) * words, words, size_t(r.bottom - r.top), r.left - x,
                           xmax, info.pattern(value));
}

}  // namespace gdi::raster
