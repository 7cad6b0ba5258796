#pragma once
// The pixel layouts the layer draws and presents, and what each needs, in one table: its size, its
// channels, how a colour becomes one of its pixels and back, which row kernels draw it and how it
// is presented. A new layout is a row of the table (PixelLayout.cpp), with a row kernel of its own
// where none of the others converts its pixels (LayoutKernels.cpp); drawing, DirectDraw's pixel
// formats and the tests read the rest from the row.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "gdi/Simd.h"
#include "wintypes.h"

namespace gdi {

enum class PixelLayout : uint8_t {
  Indexed8,     // palette indices
  Rgb555,       // 16 bits, the top one unused
  Rgb565,       // 16 bits
  Rgb888,       // 24 bits, blue first in memory
  Xrgb8888,     // 32 bits, the top byte unused: what a framebuffer holds
  Xrgb2101010,  // 32 bits of 10 a channel, the top two unused: 30-bit desktops
};

// A rectangle presented: `rows` rows of `n` pixels of a layout, `sourcePitch` bytes apart, into a
// framebuffer's rows `pitch` bytes apart; `palette` holds the colour of each index as 0x00RRGGBB,
// for palette indices.
struct PresentRows {
  uint8_t* d;
  ptrdiff_t pitch;
  const uint8_t* s;
  ptrdiff_t sourcePitch;
  size_t n, rows;
  const uint32_t* palette;
};
// Converts them into 32-bit 0x00RRGGBB or 16-bit 5-6-5 pixels with the kernels of the CPU level `k`.
using Present = void (*)(const simd::Kernels& k, const PresentRows& rows);

struct LayoutInfo {
  PixelLayout layout;
  const char* name;
  int bitsPerPixel;  // its depth, as modes and pixel formats count it
  int bytesPerPixel;
  bool indexed;                           // palette indices: colours are the palette's
  bool usual;                             // the layout a depth means when nothing says otherwise
  uint32_t redMask, greenMask, blueMask;  // 0 for palette indices
  // A colour as a pixel (each channel's top bits; a channel wider than 8 bits repeats its own top
  // bits below them, so that white is every bit) and a pixel as a colour (each channel's top 8
  // bits; a narrower one's top bits repeated below, so that its largest value shows as 255). Null
  // for palette indices.
  uint32_t (*fromColor)(COLORREF color);
  COLORREF (*toColor)(uint32_t value);
  // Its row kernels: n pixels of one value; whether the span and bit-row kernels (pixels of 1, 2
  // or 4 bytes) draw it, or the per-pixel loops do; and its presents.
  void (*fill)(const simd::Kernels& k, uint8_t* d, size_t n, uint32_t value);
  bool spans;
  Present toXrgb8888;
  Present toRgb565;

  // The bits of a pixel value, and a value repeated to 32 bits as the span kernels take it.
  uint32_t valueMask() const { return bytesPerPixel >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytesPerPixel)) - 1u; }
  uint32_t pattern(uint32_t value) const {
    return bytesPerPixel == 1   ? (value & 0xFFu) * 0x01010101u
           : bytesPerPixel == 2 ? (value & 0xFFFFu) * 0x00010001u
                                : value;
  }
};

inline constexpr size_t kLayoutCount = 6;
extern const LayoutInfo kLayouts[kLayoutCount];  // in the enum's order

inline const LayoutInfo& layoutInfo(PixelLayout layout) { return kLayouts[size_t(layout)]; }

// The layout of pixels of `bitsPerPixel` bits with these channel masks; with no masks (all 0), the
// usual layout of that depth: 5-6-5 at 16 bits, 8-8-8 at 24 and 32. None for a depth or masks that
// no layout has. Depths become layouts here and nowhere else.
std::optional<PixelLayout> findLayout(int bitsPerPixel, uint32_t red = 0, uint32_t green = 0, uint32_t blue = 0);

}  // namespace gdi
