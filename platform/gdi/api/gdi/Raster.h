#pragma once
// Raster primitives in one shape: clip, return if empty, then spans by pitch. Each has a fast path
// (one span writer per pixel size, chosen once per call) and a per-pixel reference path that is
// obviously right; tests draw through both and compare.

#include <cstdint>

#include "gdi/Simd.h"
#include "gdi/Target.h"

namespace gdi::raster {

enum class Path { Fast, Reference };
void setPath(Path path);
Path path();

// Rectangles are half-open: left and top included, right and bottom excluded.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};
Rect intersect(const Rect& a, const Rect& b);
Rect bounds(const Target& t);

void storePixel(const Target& t, int x, int y, uint32_t value);
uint32_t loadPixel(const Target& t, int x, int y);

// Fills `r` with one pixel value, inside `clip`.
void fillRect(const Target& t, const Rect& clip, Rect r, uint32_t value);
// Fills `r` with `inside` but its first and last column with `edge` (a rectangle's rows between its
// top and bottom sides), inside `clip`.
void fillFramed(const Target& t, const Rect& clip, const Rect& r, uint32_t inside, uint32_t edge);
// Inverts every bit of the pixels of `r` (focus rectangles).
void invertRect(const Target& t, const Rect& clip, Rect r);

// The ellipse inscribed in the box (right and bottom excluded): `outline` on its one-pixel rim,
// `inside` within it. Either may be skipped.
void ellipse(const Target& t, const Rect& clip, const Rect& box, const uint32_t* outline, const uint32_t* inside);

// Writes `value` where a coverage mask (one byte a pixel, non-zero: set) is set, placed at x, y. The
// fast path draws `spans` instead where they are given: the mask's set pixels as runs along its
// rows, row y's at spans[rowStart[y] .. rowStart[y + 1]).
void maskBlit(const Target& t, const Rect& clip, int x, int y, const uint8_t* mask, int maskPitch, int width,
              int height, uint32_t value, const simd::Span* spans = nullptr, const uint32_t* rowStart = nullptr);

// Writes `value` where rows of bits are set (a line of text's glyphs), placed at x, y: `height` rows
// of `words` 64-bit words, each of `width` pixels (bit x % 64 of word x / 64), whose bits past
// `width` are clear. With a `background`, the pixels whose bits are clear are set to it (an opaque
// line of text and its box in one pass).
void fillBits(const Target& t, const Rect& clip, int x, int y, const uint64_t* bits, size_t words, int width,
              int height, uint32_t value, const uint32_t* background = nullptr);

// The span [x0, x1) of the ellipse of box width w and height h on row `row` (0-based, inside the
// box), in box coordinates; x1 <= x0 when the row has none. Exact integer arithmetic, shared by both
// paths so they agree to the pixel.
void ellipseRow(int w, int h, int row, int* x0, int* x1);
bool insideEllipse(int w, int h, int x, int y);

}  // namespace gdi::raster
