#pragma once
// Copying rectangles of pixels: between surfaces (with or without a source colour key, converting
// between layouts) and from a surface into a framebuffer (a window's 0x00RRGGBB, or 5-6-5). Fast
// paths run over rows; the per-pixel reference path (gdi::raster::Path::Reference) is the one
// tests compare with.

#include <cstdint>
#include <vector>

#include "gdi/Simd.h"
#include "gdi/Target.h"
#include "host/Host.h"

namespace ddraw::blit {

struct Key {
  uint32_t low, high;  // source pixel values in [low, high] are not copied
};

// The pixels of a surface that a keyed copy writes, as runs along each row: found once for a
// surface and key, and again only after the surface was written.
struct Runs {
  std::vector<uint32_t> rowStart;  // row y's runs are spans[rowStart[y] .. rowStart[y + 1])
  std::vector<gdi::simd::Span> spans;
  // Consecutive spans drawn by one kernel call: runs of one value (a sprite's areas of one colour)
  // are filled with it, without reading the source again; the others are copied.
  struct Group {
    uint32_t first, count;  // spans[first .. first + count)
    bool fill;
    uint32_t value;  // the pixel value of every span of a fill
  };
  std::vector<Group> groups;
  void find(const gdi::Target& src, Key key);
};

// Copies the source rectangle (left, top, width, height, already clipped to both) to dx, dy; with
// `key`, the pixels outside it only, along `runs` of the source when they are given.
void copy(const gdi::Target& dst, int dx, int dy, const gdi::Target& src, int sx, int sy, int width, int height,
          const Key* key, const Runs* runs = nullptr);

// A window's framebuffer as a target to draw into.
gdi::Target framebufferTarget(const host::Framebuffer& fb);

// Copies a rectangle of a surface into a framebuffer at fx, fy, as colours: a framebuffer of
// 0x00RRGGBB or 5-6-5 pixels, with the row kernels of the source's layout (any other is converted
// a pixel at a time).
void present(const gdi::Target& fb, int fx, int fy, const gdi::Target& src, int sx, int sy, int width, int height);
void present(const host::Framebuffer& fb, int fx, int fy, const gdi::Target& src, int sx, int sy, int width,
             int height);

}  // namespace ddraw::blit
