#pragma once
// The loops over a list of row spans that the vector levels share. Each level's file instantiates
// them with its own short-run kernels, so each level's loops are built with its own instructions.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "gdi/Simd.h"

namespace gdi::simd {

template <void (*FillShort)(uint8_t* p, size_t bytes, uint32_t pattern)>
void fillSpansWith(const Plane& d, size_t size, const Span* s, size_t n, int xmin, int xmax, uint32_t pattern) {
  for (size_t k = 0; k < n; ++k) {
    const int a = std::max(s[k].left, xmin), b = std::min(s[k].right, xmax);
    if (a < b)
      FillShort(d.base + (d.origin + ptrdiff_t(s[k].row) * d.pitch + ptrdiff_t(a) * ptrdiff_t(size)),
                size_t(b - a) * size, pattern);
  }
}

template <void (*CopyShort)(uint8_t* d, const uint8_t* s, size_t bytes)>
void copySpansWith(const Plane& d, const Plane& s, size_t size, const Span* spans, size_t n, int xmin, int xmax) {
  for (size_t k = 0; k < n; ++k) {
    const int a = std::max(spans[k].left, xmin), b = std::min(spans[k].right, xmax);
    if (a >= b) continue;
    const ptrdiff_t x = ptrdiff_t(a) * ptrdiff_t(size), row = spans[k].row;
    CopyShort(d.base + (d.origin + row * d.pitch + x), s.base + (s.origin + row * s.pitch + x), size_t(b - a) * size);
  }
}

}  // namespace gdi::simd
