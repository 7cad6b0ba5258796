#pragma once
// What the vector levels share of their span kernels: the loops over a list of row spans, over rows
// of bits and over a rectangle's rows, written once over the width of a vector (VectorLoops.h) or
// the level's chunk of pixels. Each level's file has its own copy (an unnamed namespace; the loops
// instantiated with that level's vectors), built with its own instructions: one copy shared by the
// linker could be another level's, which this CPU may not have.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "VectorLoops.h"
#include "gdi/Simd.h"

namespace gdi::simd {

namespace {

// Rows of bits in chunks of one vector: `Chunk::kPixels` pixels whose bits (never more than one
// word's) give the chunk's mask; a chunk with no bit set is skipped, one with every bit set stored,
// and the rest blended with what is there. The pixels of a chunk that does not lie wholly inside
// [xmin, xmax), at a clipped edge, are written one at a time.
template <typename Chunk>
void fillBitRows(const Plane& d, size_t size, const uint64_t* bits, size_t words, size_t rows, int xmin, int xmax,
                 uint32_t pattern) {
  constexpr int n = Chunk::kPixels;
  static_assert(n <= 32 && 64 % n == 0, "a chunk lies within one word");
  constexpr uint64_t full = (uint64_t(1) << n) - 1;
  const int first = (xmin + n - 1) / n * n, last = std::max(first, xmax / n * n);
  const Chunk chunk(pattern);
  auto one = [&](uint8_t* row, const uint64_t* b, int x) {
    if ((b[x / 64] >> (x % 64)) & 1) std::memcpy(row + ptrdiff_t(x) * ptrdiff_t(size), &pattern, size);
  };
  for (size_t y = 0; y < rows; ++y, bits += words) {
    uint8_t* row = d.base + (d.origin + ptrdiff_t(y) * d.pitch);
    for (int x = xmin; x < std::min(first, xmax); ++x) one(row, bits, x);
    // A word at a time, left once the rest of its bits are clear.
    for (int x = first; x < last;) {
      const int end = std::min(last, (x / 64 + 1) * 64);
      for (uint64_t w = bits[x / 64] >> (x % 64); w && x < end; x += n, w >>= n)
        if (const uint64_t m = w & full) chunk.put(row + ptrdiff_t(x) * ptrdiff_t(size), m, m == full);
      x = end;
    }
    for (int x = last; x < xmax; ++x) one(row, bits, x);
  }
}

// Rows of bits on a background: each chunk of pixels is the blend of the two values by its bits,
// stored without reading what is there; the pixels before the first whole chunk (a row cut by the
// clip on its left) are written one at a time, those after the last by a chunk that ends at xmax.
template <typename Chunk>
void paintBitRows(const Plane& d, const uint64_t* bits, size_t words, size_t rows, int xmin, int xmax, uint32_t pattern,
                  uint32_t background) {
  constexpr int n = Chunk::kPixels;
  constexpr size_t size = Chunk::kSize;
  constexpr uint64_t full = (uint64_t(1) << n) - 1;
  const int first = (xmin + n - 1) / n * n, last = std::max(first, xmax / n * n);
  const Chunk ink(pattern), paper(background);
  auto one = [&](uint8_t* row, const uint64_t* b, int x) {
    std::memcpy(row + ptrdiff_t(x) * ptrdiff_t(size), (b[x / 64] >> (x % 64)) & 1 ? &pattern : &background, size);
  };
  for (size_t y = 0; y < rows; ++y, bits += words) {
    uint8_t* row = d.base + (d.origin + ptrdiff_t(y) * d.pitch);
    for (int x = xmin; x < std::min(first, xmax); ++x) one(row, bits, x);
    // A word at a time, its chunks taking its bits in turn.
    for (int x = first; x < last;) {
      const int end = std::min(last, (x / 64 + 1) * 64);
      uint64_t w = bits[x / 64] >> (x % 64);
      uint8_t* p = row + ptrdiff_t(x) * ptrdiff_t(size);
      // A whole word through the level's own way with one, where its chunk has one.
      if constexpr (requires { ink.paintWord(p, w, paper); }) {
        if (end - x == 64) {
          ink.paintWord(p, w, paper);
          x = end;
          continue;
        }
      }
      for (; x < end; x += n, w >>= n, p += n * size) ink.paint(p, w & full, paper);
    }
    if (last == xmax) continue;
    // The pixels past the last whole chunk: one more chunk ending at xmax, over pixels already
    // written with the same values, where the row is that wide; otherwise one at a time.
    if (xmax - xmin >= n) {
      const int at = xmax - n, s = at % 64;
      uint64_t w = bits[at / 64] >> s;
      if (s + n > 64) w |= bits[at / 64 + 1] << (64 - s);  // the chunk's bits run on into the next word
      ink.paint(row + ptrdiff_t(at) * ptrdiff_t(size), w & full, paper);
    } else {
      for (int x = last; x < xmax; ++x) one(row, bits, x);
    }
  }
}

// The kernel: the rows drawn with the level's chunk of 1, 2 or 4-byte pixels. In the unnamed
// namespace with its chunks, so that each level's file keeps its own copy: the linker took one
// level's copy for both when the template was outside it.
template <template <size_t Size> class Chunk>
void fillBitsWith(const Plane& d, size_t size, const uint64_t* bits, size_t words, size_t rows, int xmin, int xmax,
                  uint32_t pattern) {
  switch (size) {
    case 1: fillBitRows<Chunk<1>>(d, size, bits, words, rows, xmin, xmax, pattern); break;
    case 2: fillBitRows<Chunk<2>>(d, size, bits, words, rows, xmin, xmax, pattern); break;
    default: fillBitRows<Chunk<4>>(d, size, bits, words, rows, xmin, xmax, pattern); break;
  }
}

template <template <size_t Size> class Chunk>
void paintBitsWith(const Plane& d, size_t size, const uint64_t* bits, size_t words, size_t rows, int xmin, int xmax,
                   uint32_t pattern, uint32_t background) {
  switch (size) {
    case 1: paintBitRows<Chunk<1>>(d, bits, words, rows, xmin, xmax, pattern, background); break;
    case 2: paintBitRows<Chunk<2>>(d, bits, words, rows, xmin, xmax, pattern, background); break;
    default: paintBitRows<Chunk<4>>(d, bits, words, rows, xmin, xmax, pattern, background); break;
  }
}

// A narrow rectangle: a short fill a row, with no call between rows.
template <typename V>
void fillRows(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern) {
  if (bytes == 0) return;  // the short fills write at least one byte
  for (size_t y = 0; y < rows; ++y, d += pitch) fillShort<V>(d, bytes, pattern);
}

// A rectangle's inside and its two sides, a row at a time: each row's pixels written while its
// lines are in the cache, rather than the inside's rows and then a pass down each side.
template <typename V, size_t Size>
void frameEachRow(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern, uint32_t edge) {
  for (size_t y = 0; y < rows; ++y, d += pitch) {
    std::memcpy(d, &edge, Size);
    fillShort<V>(d + Size, bytes - 2 * Size, pattern);
    std::memcpy(d + bytes - Size, &edge, Size);
  }
}

// The same when every row starts at the same place in a vector, as on every surface (a pitch of
// whole vectors) and the inside is longer than two vectors: where the aligned stores begin and the
// pattern they take are worked out once for all the rows, not in each row's fill.
template <typename V, size_t Size>
void frameInPhase(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern, uint32_t edge) {
  constexpr size_t w = V::kBytes;
  const size_t inner = bytes - 2 * Size;
  const size_t head = w - (reinterpret_cast<uintptr_t>(d + Size) & (w - 1));
  const typename V::Reg v = V::splat(pattern), a = V::splat(patternAt(pattern, head));
  for (size_t y = 0; y < rows; ++y, d += pitch) {
    uint8_t* p = d + Size;
    std::memcpy(d, &edge, Size);
    V::store(p, v);
    V::store(p + inner - w, v);
    alignedStores<V>(p, head, inner, a);
    std::memcpy(d + bytes - Size, &edge, Size);
  }
}

template <typename V, size_t Size>
void frameRowsOf(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, uint32_t pattern, uint32_t edge) {
  if (bytes <= 2 * Size + 2 * V::kBytes || pitch % ptrdiff_t(V::kBytes) != 0)
    return frameEachRow<V, Size>(d, pitch, rows, bytes, pattern, edge);
  frameInPhase<V, Size>(d, pitch, rows, bytes, pattern, edge);
}

template <typename V>
void frameRows(uint8_t* d, ptrdiff_t pitch, size_t rows, size_t bytes, size_t size, uint32_t pattern, uint32_t edge) {
  switch (size) {
    case 1: frameRowsOf<V, 1>(d, pitch, rows, bytes, pattern, edge); break;
    case 2: frameRowsOf<V, 2>(d, pitch, rows, bytes, pattern, edge); break;
    default: frameRowsOf<V, 4>(d, pitch, rows, bytes, pattern, edge); break;
  }
}

template <typename V>
void fillSpans(const Plane& d, size_t size, const Span* s, size_t n, int xmin, int xmax, uint32_t pattern) {
  for (size_t k = 0; k < n; ++k) {
    const int a = std::max(s[k].left, xmin), b = std::min(s[k].right, xmax);
    if (a < b)
      fillShort<V>(d.base + (d.origin + ptrdiff_t(s[k].row) * d.pitch + ptrdiff_t(a) * ptrdiff_t(size)),
                   size_t(b - a) * size, pattern);
  }
}

template <typename V>
void copySpans(const Plane& d, const Plane& s, size_t size, const Span* spans, size_t n, int xmin, int xmax) {
  for (size_t k = 0; k < n; ++k) {
    const int a = std::max(spans[k].left, xmin), b = std::min(spans[k].right, xmax);
    if (a >= b) continue;
    const ptrdiff_t x = ptrdiff_t(a) * ptrdiff_t(size), row = spans[k].row;
    copyShort<V>(d.base + (d.origin + row * d.pitch + x), s.base + (s.origin + row * s.pitch + x),
                 size_t(b - a) * size);
  }
}

}  // namespace

}  // namespace gdi::simd
