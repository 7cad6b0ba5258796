#pragma once
// What a device context draws into: a pixel buffer of one of the pixel layouts, and how colours
// become pixel values in it.

#include <cstdint>

#include "gdi/PixelLayout.h"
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

// What a buffer is known to hold, for presents that convert it: where `uniform`, one pixel value
// everywhere outside a few boxes, which hold whatever else was written since (a line of text, a
// sprite). A fill of the whole buffer makes it uniform; any write it is not told of must make it
// not (`unknown`), or a present would show stale pixels.
struct Damage {
  struct Box {
    int left, top, right, bottom;  // right and bottom excluded
  };
  static constexpr int kBoxes = 4;
  bool uniform = false;
  uint32_t value = 0;
  int boxes = 0;
  Box box[kBoxes]{};
  void unknown() { uniform = false; }
  // A write to the pixels [l, r) x [t, b), already inside the buffer: joined to the boxes it
  // touches, or to the one it grows least when there is no room for another.
  void mark(int l, int t, int r, int b);
  // Every pixel of the buffer now holds `v`.
  void filled(uint32_t v) {
    uniform = true;
    value = v;
    boxes = 0;
  }
};

struct Target {
  uint8_t* pixels = nullptr;
  int pitch = 0;
  int width = 0;
  int height = 0;
  PixelLayout layout = PixelLayout::Xrgb8888;
  const ColorTable* palette = nullptr;  // palette indices: the colours they stand for
  Damage* damage = nullptr;             // told of every write through the drawing functions, when kept
};

// The pixel value a colour has in a target: the exact or nearest palette index for palette
// indices, the layout's own mapping otherwise.
uint32_t mapColor(const Target& target, COLORREF color);
// The colour a pixel value shows.
COLORREF unmapColor(const Target& target, uint32_t value);
// All bits of a pixel set: what WHITENESS writes.
uint32_t whitePixel(PixelLayout layout);

// The system palette: the 20 static colours in entries 0 to 9 and 246 to 255, black elsewhere.
const ColorTable& systemPalette();

}  // namespace gdi
