// The plain loops: one pixel at a time, the reference the vector levels are compared with.

#include <cstring>

#include "gdi/Simd.h"

namespace gdi::simd {

namespace {

void fill16(uint16_t* d, size_t n, uint16_t v) {
  for (size_t i = 0; i < n; ++i) d[i] = v;
}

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

void expand8(uint32_t* d, const uint8_t* s, size_t n, const uint32_t* table) {
  for (size_t i = 0; i < n; ++i) d[i] = table[s[i]];
}

void expand16(uint32_t* d, const uint16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = s[i], r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    d[i] = (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
  }
}

void expand24(uint32_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, s += 3) d[i] = uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16);
}

void copy32(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

}  // namespace

const Kernels kScalar{fill16, fill24, fill32, expand8, expand16, expand24, copy32};

}  // namespace gdi::simd
