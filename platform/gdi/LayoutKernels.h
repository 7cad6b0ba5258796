#pragma once
// Row kernels that only some layouts need, as plain loops over a row: the conversions of 5-5-5 and
// 10-10-10 pixels to 0x00RRGGBB, and of 0x00RRGGBB to the 5-6-5 of a 16-bit framebuffer.

#include <cstddef>
#include <cstdint>

namespace gdi::layout {

// n pixels to 0x00RRGGBB, each channel's top 8 bits (a 5-bit one's top bits repeated below).
void expandRgb555(uint32_t* d, const uint16_t* s, size_t n);
void expandXrgb2101010(uint32_t* d, const uint32_t* s, size_t n);
// n 0x00RRGGBB pixels to 5-6-5, each channel's top bits.
void packRgb565(uint16_t* d, const uint32_t* s, size_t n);

}  // namespace gdi::layout
