#pragma once
// Conversions only some pixel layouts need, as plain loops over a row: the bottom of the chain
// builds them as they are, and the SSE2 level builds the same loops with the compiler's vectors
// (each in an unnamed namespace, for the reason SpanLoops.h gives).

#include <cstddef>
#include <cstdint>

namespace gdi::simd {

namespace {

// Defined here on purpose: each level's file builds its own copy with its own instructions.
// NOLINTBEGIN(misc-definitions-in-headers)
void expand15Loop(uint32_t* d, const uint16_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = s[i], r = (v >> 10) & 0x1F, g = (v >> 5) & 0x1F, b = v & 0x1F;
    d[i] = (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
  }
}

void expand30Loop(uint32_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = s[i];
    d[i] = (((v >> 22) & 0xFF) << 16) | (((v >> 12) & 0xFF) << 8) | ((v >> 2) & 0xFF);
  }
}

void pack16Loop(uint16_t* d, const uint32_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t v = s[i];
    d[i] = uint16_t(((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F));
  }
}

// NOLINTEND(misc-definitions-in-headers)

}  // namespace

}  // namespace gdi::simd
