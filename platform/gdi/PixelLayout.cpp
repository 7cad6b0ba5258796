/*
 * Holds one constant row for each pixel layout, with its masks, its conversions from and to
 * COLORREF, its fill and its two present conversions, and finds a row by depth and masks. The
 * conversions are templates over the channel masks, and the fills and presents take the kernel
 * table as an argument, so a row is not tied to one vector level. A present steps through its rows
 * with eachRow and gives each to a kernel. Where the target is 5-6-5 and the source is not, it
 * goes through the source layout's own toXrgb8888 and then pack16.
 */
#include "gdi/PixelLayout.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace gdi {

namespace {

// Passed as a template argument below, so it has to stay a plain type with public members. Each
// mask must be one unbroken run of bits, since only its width and its lowest bit are used.
struct Channels {
  uint32_t red, green, blue;
};

constexpr Channels k555{0x7C00, 0x03E0, 0x001F};
constexpr Channels k565{0xF800, 0x07E0, 0x001F};
constexpr Channels k888{0xFF0000, 0x00FF00, 0x0000FF};
constexpr Channels k2101010{0x3FF00000, 0x000FFC00, 0x000003FF};

// An 8-bit channel in the bits of a mask, and back.
template <uint32_t kMask>
constexpr uint32_t place(uint32_t channel) {
  // The number of set bits is the channel's width, the number of zeros below them its position.
  constexpr int bits = std::popcount(kMask), shift = std::countr_zero(kMask);
  // A wide channel repeats its top bits below, so that full stays full: for 10 bits 0xFF gives
  // 0x3FC | 0x3 = 0x3FF. A narrow one loses its low bits: for 5 bits 0xFF gives 0x1F.
  if constexpr (bits >= 8)
    return ((channel << (bits - 8)) | (channel >> (16 - bits))) << shift;
  else
    return (channel >> (8 - bits)) << shift;
}

template <uint32_t kMask>
constexpr uint32_t channelOf(uint32_t value) {
  constexpr int bits = std::popcount(kMask), shift = std::countr_zero(kMask);
  // Below 4 bits the shift by 2 * bits - 8 would be negative.
  static_assert(bits >= 4, "a channel of fewer bits would need a scale, not its bits repeated");
  const uint32_t v = (value & kMask) >> shift;
  // A 5-bit 0x10 becomes 0x80 | 0x04 = 0x84, and 0x1F becomes 0xFF; a 10-bit channel drops its two
  // lowest bits, which gives back exactly what place was given.
  if constexpr (bits >= 8)
    return v >> (bits - 8);
  else
    return (v << (8 - bits)) | (v >> (2 * bits - 8));
}

// A COLORREF has red in its lowest byte, so the channels change places: RGB(0x12, 0x34, 0x56) is
// 0x563412 and becomes 0x123456 under k888.
template <Channels C>
uint32_t fromColor(COLORREF c) {
  return place<C.red>(GetRValue(c)) | place<C.green>(GetGValue(c)) | place<C.blue>(GetBValue(c));
}

// Not an exact inverse for narrow channels: 0x87 stored in 5 bits comes back as 0x84.
template <Channels C>
COLORREF toColor(uint32_t v) {
  return RGB(channelOf<C.red>(v), channelOf<C.green>(v), channelOf<C.blue>(v));
}

// Fills of one value, by pixel size.
void fill8(const simd::Kernels& k, uint8_t* d, size_t n, uint32_t v) { k.fill8(d, n, uint8_t(v)); }
void fill16(const simd::Kernels& k, uint8_t* d, size_t n, uint32_t v) {
  k.fill16(reinterpret_cast<uint16_t*>(d), n, uint16_t(v));
}
void fill24(const simd::Kernels& k, uint8_t* d, size_t n, uint32_t v) { k.fill24(d, n, v); }
void fill32(const simd::Kernels& k, uint8_t* d, size_t n, uint32_t v) {
  k.fill32(reinterpret_cast<uint32_t*>(d), n, v);
}

// Presents, a row at a time.
template <typename Row>
void eachRow(const PresentRows& r, Row row) {
  uint8_t* d = r.d;
  const uint8_t* s = r.s;
  for (size_t y = 0; y < r.rows; ++y, d += r.pitch, s += r.sourcePitch) row(d, s);
}

// To 0x00RRGGBB.
void indexedTo32(const simd::Kernels& k, const PresentRows& r) {
  // The palette is read only here, so an indexed source needs one, also on its way to 5-6-5, where
  // through32To16 passes it on.
  eachRow(r, [&](uint8_t* d, const uint8_t* s) { k.expand8(reinterpret_cast<uint32_t*>(d), s, r.n, r.palette); });
}
void rgb555To32(const simd::Kernels& k, const PresentRows& r) {
  eachRow(r, [&](uint8_t* d, const uint8_t* s) {
    k.expand15(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint16_t*>(s), r.n);
  });
}
void rgb565To32(const simd::Kernels& k, const PresentRows& r) {
  eachRow(r, [&](uint8_t* d, const uint8_t* s) {
    k.expand16(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint16_t*>(s), r.n);
  });
}
void rgb888To32(const simd::Kernels& k, const PresentRows& r) {
  eachRow(r, [&](uint8_t* d, const uint8_t* s) { k.expand24(reinterpret_cast<uint32_t*>(d), s, r.n); });
}
void xrgb8888To32(const simd::Kernels& k, const PresentRows& r) {
  eachRow(r, [&](uint8_t* d, const uint8_t* s) {
    k.copy32(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s), r.n);
  });
}
void xrgb2101010To32(const simd::Kernels& k, const PresentRows& r) {
  eachRow(r, [&](uint8_t* d, const uint8_t* s) {
    k.expand30(reinterpret_cast<uint32_t*>(d), reinterpret_cast<const uint32_t*>(s), r.n);
  });
}

// To 5-6-5: a copy, or through 0x00RRGGBB a piece of a row at a time.
void rgb565To16(const simd::Kernels&, const PresentRows& r) {
  // Copies the pixels alone, not the pitch, so padding at the end of a target row is left as it
  // was.
  eachRow(r, [&](uint8_t* d, const uint8_t* s) { std::memcpy(d, s, r.n * 2); });
}

template <PixelLayout kLayout>
void through32To16(const simd::Kernels& k, const PresentRows& r) {
  const LayoutInfo& info = layoutInfo(kLayout);
  // Small enough for the stack; a row of 150 pixels goes in pieces of 64, 64 and 22.
  constexpr size_t kPiece = 64;
  uint32_t piece[kPiece];
  eachRow(r, [&](uint8_t* d, const uint8_t* s) {
    for (size_t i = 0; i < r.n; i += kPiece) {
      const size_t m = std::min(kPiece, r.n - i);
      // A present of a single row, so its two zero pitches have no effect. The source offset is in
      // bytes, while the target's below is in 16-bit pixels.
      info.toXrgb8888(
          k, PresentRows{reinterpret_cast<uint8_t*>(piece), 0, s + i * size_t(info.bytesPerPixel), 0, m, 1, r.palette});
      k.pack16(reinterpret_cast<uint16_t*>(d) + i, piece, m);
    }
  });
}

}  // namespace

// A new layout goes at its enum value's place. The indexed row has no colour conversions, so test
// `indexed` before calling them. `spans` is false at 24 bits because the span kernels repeat a
// 4-byte pattern, which 3-byte pixels do not fit.
constexpr LayoutInfo kLayouts[kLayoutCount] = {
    {.layout = PixelLayout::Indexed8,
     .name = "8-bit indexed",
     .bitsPerPixel = 8,
     .bytesPerPixel = 1,
     .indexed = true,
     .usual = true,
     .redMask = 0,
     .greenMask = 0,
     .blueMask = 0,
     .fromColor = nullptr,
     .toColor = nullptr,
     .fill = fill8,
     .spans = true,
     .toXrgb8888 = indexedTo32,
     .toRgb565 = through32To16<PixelLayout::Indexed8>},
    {.layout = PixelLayout::Rgb555,
     .name = "5-5-5",
     .bitsPerPixel = 16,
     .bytesPerPixel = 2,
     .indexed = false,
     .usual = false,
     .redMask = k555.red,
     .greenMask = k555.green,
     .blueMask = k555.blue,
     .fromColor = fromColor<k555>,
     .toColor = toColor<k555>,
     .fill = fill16,
     .spans = true,
     .toXrgb8888 = rgb555To32,
     .toRgb565 = through32To16<PixelLayout::Rgb555>},
    {.layout = PixelLayout::Rgb565,
     .name = "5-6-5",
     .bitsPerPixel = 16,
     .bytesPerPixel = 2,
     .indexed = false,
     .usual = true,
     .redMask = k565.red,
     .greenMask = k565.green,
     .blueMask = k565.blue,
     .fromColor = fromColor<k565>,
     .toColor = toColor<k565>,
     .fill = fill16,
     .spans = true,
     .toXrgb8888 = rgb565To32,
     .toRgb565 = rgb565To16},
    {.layout = PixelLayout::Rgb888,
     .name = "8-8-8 at 24 bits",
     .bitsPerPixel = 24,
     .bytesPerPixel = 3,
     .indexed = false,
     .usual = true,
     .redMask = k888.red,
     .greenMask = k888.green,
     .blueMask = k888.blue,
     .fromColor = fromColor<k888>,
     .toColor = toColor<k888>,
     .fill = fill24,
     .spans = false,
     .toXrgb8888 = rgb888To32,
     .toRgb565 = through32To16<PixelLayout::Rgb888>},
    {.layout = PixelLayout::Xrgb8888,
     .name = "8-8-8 at 32 bits",
     .bitsPerPixel = 32,
     .bytesPerPixel = 4,
     .indexed = false,
     .usual = true,
     .redMask = k888.red,
     .greenMask = k888.green,
     .blueMask = k888.blue,
     .fromColor = fromColor<k888>,
     .toColor = toColor<k888>,
     .fill = fill32,
     .spans = true,
     .toXrgb8888 = xrgb8888To32,
     .toRgb565 = through32To16<PixelLayout::Xrgb8888>},
    {.layout = PixelLayout::Xrgb2101010,
     .name = "10-10-10",
     .bitsPerPixel = 32,
     .bytesPerPixel = 4,
     .indexed = false,
     .usual = false,
     .redMask = k2101010.red,
     .greenMask = k2101010.green,
     .blueMask = k2101010.blue,
     .fromColor = fromColor<k2101010>,
     .toColor = toColor<k2101010>,
     .fill = fill32,
     .spans = true,
     .toXrgb8888 = xrgb2101010To32,
     .toRgb565 = through32To16<PixelLayout::Xrgb2101010>},
};

namespace {

// Each row where the enum says, and one usual layout for each depth.
constexpr bool wellFormed() {
  for (size_t i = 0; i < kLayoutCount; ++i) {
    if (size_t(kLayouts[i].layout) != i) return false;
    // At 16 bits 5-5-5 adds 0 and 5-6-5 adds 1; a second usual layout there would make findLayout
    // depend on the table's order.
    int usual = 0;
    for (const LayoutInfo& l : kLayouts) usual += l.usual && l.bitsPerPixel == kLayouts[i].bitsPerPixel ? 1 : 0;
    if (usual != 1) return false;
  }
  return true;
}
static_assert(wellFormed(), "the layouts out of the enum's order, or a depth without exactly one usual layout");

}  // namespace

std::optional<PixelLayout> findLayout(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue) {
  // Three zero masks mean that none were given, and the depth's usual layout is taken: 5-6-5 for
  // 16 bits. Otherwise all three must match exactly.
  const bool masks = red || green || blue;
  for (const LayoutInfo& l : kLayouts) {
    if (l.bitsPerPixel != bitsPerPixel) continue;
    if (masks ? l.redMask == red && l.greenMask == green && l.blueMask == blue && !l.indexed : l.usual) return l.layout;
  }
  // An unlisted depth, or masks in another order such as red and blue exchanged, ends here.
  return std::nullopt;
}

}  // namespace gdi
