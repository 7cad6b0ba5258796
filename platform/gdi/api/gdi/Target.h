#pragma once
// What a device context draws into: a pixel buffer at 8 (palette indices), 16 (5-6-5), 24 or 32
// bits per pixel, and how colours become pixel values in it.

#include <cstdint>

#include "wintypes.h"

namespace gdi {

// A 256-entry colour table. `version` moves on every change, so tables derived from it (colour to
// index for fills, index to RGB when presenting) are rebuilt only when it did.
uint32_t nextColorTableVersion();
struct ColorTable {
  PALETTEENTRY entries[256]{};
  uint32_t version = nextColorTableVersion();  // unique across tables, so a cache never mistakes one for another
  void changed() { version = nextColorTableVersion(); }
};

struct PixelFormat {
  int bitsPerPixel = 32;
  uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
  static PixelFormat forDepth(int bitsPerPixel);
  int bytesPerPixel() const { return (bitsPerPixel + 7) / 8; }
};

struct Target {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  PixelFormat format;
  const ColorTable* palette = nullptr;  // 8 bits per pixel: the colours the indices stand for
};

// The pixel value a colour has in a target: exact or nearest palette index at 8 bits per pixel,
// the channels packed into the masks otherwise.
uint32_t mapColor(const Target& target, COLORREF color);
// The colour a pixel value shows.
COLORREF unmapColor(const Target& target, uint32_t value);
// All bits of a pixel set: what WHITENESS writes.
uint32_t whitePixel(const PixelFormat& format);

// The system palette: the 20 static colours in entries 0 to 9 and 246 to 255, black elsewhere.
const ColorTable& systemPalette();

}  // namespace gdi
