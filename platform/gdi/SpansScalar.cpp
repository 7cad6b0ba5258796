// The plain loops: one pixel at a time, the reference the vector levels are compared with.

#include <cstring>

#include "ConvertLoops.h"
#include "Levels.h"
#include "gdi/Simd.h"

namespace gdi::simd {

namespace {

// The C library's own (what the compiler makes of the plain loop): the SSE2 level takes it as it is.
void fill8(uint8_t* d, size_t n, uint8_t v) { std::memset(d, v, n); }

// Rows of any length are taken, and n of 0 writes nothing.
void fill16(uint16_t* d, size_t n, uint16_t v) {
  for (size_t i = 0; i < n; ++i) d[i] = v;
}

// The lowest byte of v goes to the lowest address and its top byte is dropped: 0x00112233 is
// stored as 33 22 11.
void fill24(uint8_t* d, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; ++i, d += 3) {
    d[0] = uint8_t(v);
    d[1] = uint8_t(v >> 8);
    d[2] = uint8_t(v >> 16);
  }
}

void fill32(uint32_t* d, size_t n, uint32_t v) {
  for (size_t i = 0; i < n; ++i) d[i] = v;
}

// The table needs an entry for every index that occurs in s, so 256 entries cover any row.
void expand8(uint32_t* d, const uint8_t* s, size_t n, const uint32_t* table) {
  for (size_t i = 0; i < n; ++i) d[i] = table[s[i]];
}

void expand16(uint32_t* d, const uint16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = s[i], r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    // The top bits of each channel are repeated below it so that full scale stays full: 5-bit 31
    // gives 248 | 7 = 255 and 16 gives 128 | 4 = 132, while 6-bit 63 gives 252 | 3 = 255.
    d[i] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
  }
}

// Exactly 3n bytes are read, and the top byte of each result is zero.
void expand24(uint32_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, s += 3) d[i] = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
}

void copy32(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

// The pattern restarts at each row and repeats every four bytes, so a 2-byte pixel 0x1234 has to
// come as 0x12341234. The pitch is signed, so rows may run upwards in memory.
void fillRows(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern) {
  for (size_t y = 0; y < rows; ++y, d += pitch)
    for (size_t i = 0; i < bytes; ++i) d[i] = uint8_t(pattern >> (8 * (i % 4)));
}

void frameRows(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, size_t size, uint32_t pattern, uint32_t edge) {
  for (size_t y = 0; y < rows; ++y, d += pitch) {
    for (size_t i = 0; i < bytes; ++i) d[i] = uint8_t(pattern >> (8 * (i % 4)));
    // The edge pixels go over the fill just written, at both ends of the row. This needs bytes >=
    // size, or the right one would land before the row, and size of at most 4, the bytes that edge
    // holds.
    for (size_t i = 0; i < size; ++i) d[i] = d[bytes - size + i] = uint8_t(edge >> (8 * i));
  }
}

// Pixel x is bit x % 64 of word x / 64 in its row, so x = 70 is bit 6 of word 1. xmin must not be
// negative, as the shift would be too. Pixels under clear bits keep their value.
void fillBits(const Plane& d, size_t size, const uint64_t* bits, size_t words, size_t rows, int xmin, int xmax,
              uint32_t pattern) {
  for (size_t y = 0; y < rows; ++y, bits += words)
    for (int x = xmin; x < xmax; ++x) {
      if (!((bits[x / 64] >> (x % 64)) & 1)) continue;
      // The signed offset is summed before it is added to base, so no pointer is formed from a
      // part of the sum.
      uint8_t* p = d.base + (d.origin + ptrdiff_t(y) * d.pitch + ptrdiff_t(x) * ptrdiff_t(size));
      for (size_t i = 0; i < size; ++i) p[i] = uint8_t(pattern >> (8 * i));
    }
}

// Unlike fillBits, this writes every pixel from xmin up to xmax, so nothing of the old contents
// shows there.
void paintBits(const Plane& d, size_t size, const uint64_t* bits, size_t words, size_t rows, int xmin, int xmax,
               uint32_t pattern, uint32_t background) {
  for (size_t y = 0; y < rows; ++y, bits += words)
    for (int x = xmin; x < xmax; ++x) {
      const uint32_t v = (bits[x / 64] >> (x % 64)) & 1 ? pattern : background;
      uint8_t* p = d.base + (d.origin + ptrdiff_t(y) * d.pitch + ptrdiff_t(x) * ptrdiff_t(size));
      for (size_t i = 0; i < size; ++i) p[i] = uint8_t(v >> (8 * i));
    }
}

void fillSpans(const Plane& d, size_t size, const Span* s, size_t n, int xmin, int xmax, uint32_t pattern) {
  for (size_t k = 0; k < n; ++k) {
    // The right end is exclusive: a span 5 to 20 clipped to 8 to 16 leaves 8 pixels, 16 bytes at 2
    // bytes a pixel.
    const int a = s[k].left > xmin ? s[k].left : xmin, b = s[k].right < xmax ? s[k].right : xmax;
    // Without this test a span outside the clip would give a negative width, which becomes a huge
    // size_t.
    if (a >= b) continue;
    uint8_t* p = d.base + (d.origin + ptrdiff_t(s[k].row) * d.pitch + ptrdiff_t(a) * ptrdiff_t(size));
    for (size_t i = 0, bytes = size_t(b - a) * size; i < bytes; ++i) p[i] = uint8_t(pattern >> (8 * (i % 4)));
  }
}

void copySpans(const Plane& d, const Plane& s, size_t size, const Span* spans, size_t n, int xmin, int xmax) {
  for (size_t k = 0; k < n; ++k) {
    const int a = spans[k].left > xmin ? spans[k].left : xmin, b = spans[k].right < xmax ? spans[k].right : xmax;
    if (a >= b) continue;
    // One x and row serve both planes; any shift between source and destination has to come from
    // their origins.
    const ptrdiff_t x = ptrdiff_t(a) * ptrdiff_t(size), row = spans[k].row;
    uint8_t* to = d.base + (d.origin + row * d.pitch + x);
    const uint8_t* from = s.base + (s.origin + row * s.pitch + x);
    for (size_t i = 0, bytes = size_t(b - a) * size; i < bytes; ++i) to[i] = from[i];
  }
}

}  // namespace

// Being constexpr lets the assertion below test the table while compiling.
constexpr Kernels kScalar{.fill8 = fill8,
                          .fill16 = fill16,
                          .fill24 = fill24,
                          .fill32 = fill32,
                          .expand8 = expand8,
                          .expand16 = expand16,
                          .expand24 = expand24,
                          .expand15 = expand15Loop,
                          .expand30 = expand30Loop,
                          .pack16 = pack16Loop,
                          .copy32 = copy32,
                          .fillRows = fillRows,
                          .frameRows = frameRows,
                          .fillBits = fillBits,
                          .paintBits = paintBits,
                          .fillSpans = fillSpans,
                          .copySpans = copySpans};
static_assert(EveryKernel::complete(kScalar), "the bottom of the chain has every kernel");

}  // namespace gdi::simd
