/*
 * Translates colours to and from a target's pixel values, and gathers changed areas into a short
 * list of boxes. With 8 bits per pixel a colour becomes the index of the nearest palette entry,
 * remembered in a small cache keyed by table address and version; at other depths the channel
 * masks decide. The target's own palette comes first, the system one standing in when it has none.
 * Damage works apart from this, merging boxes as they arrive.
 */
#include "gdi/Target.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace gdi {

namespace {

// Both are asked for on every colour a drawing call maps (a few times a frame).
int lowBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// In a few instructions here: the built-in is a library call on CPUs not assumed to count bits.
int bitCount(uint32_t mask) {
  // Adds bits up in pairs, then nibbles, then bytes; the multiplication gathers the byte sums in
  // the top byte. 0xF800 becomes 0xA400, 0x4100, 0x0500, then 5.
  mask -= (mask >> 1) & 0x55555555u;
  mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
  return int((((mask + (mask >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// Keeps the channel's top bits: 200 under a 5-bit mask is 200 >> 3 = 25, shifted to the mask's
// lowest bit. The mask's bits must be contiguous.
uint32_t pack(uint32_t mask, BYTE channel) {
  if (!mask) return 0;
  const int bits = bitCount(mask);
  const uint32_t v = bits >= 8 ? uint32_t(channel) << (bits - 8) : uint32_t(channel) >> (8 - bits);
  return (v << lowBit(mask)) & mask;
}

// Reverses pack up to the bits it dropped: 25 in five bits comes back as 200 | 6 = 206, which
// packs to 25 again.
BYTE unpack(uint32_t mask, uint32_t value) {
  if (!mask) return 0;
  const int bits = bitCount(mask);
  const uint32_t v = (value & mask) >> lowBit(mask);
  if (bits >= 8) return BYTE(v >> (bits - 8));
  // The top bits repeated below, so that the largest value shows as 255.
  if (bits >= 4) return BYTE((v << (8 - bits)) | (v >> (2 * bits - 8)));
  // Below four bits one repeat cannot fill the byte, so the value is scaled with rounding: 2 of 3
  // gives (510 + 1) / 3 = 170.
  const uint32_t top = (1u << bits) - 1u;
  return BYTE((v * 255u + top / 2) / top);
}

struct Lookup {
  const ColorTable* table = nullptr;
  uint32_t version = 0;
  COLORREF color = 0;
  uint32_t index = 0;
};

}  // namespace

uint32_t nextColorTableVersion() {
  static uint32_t next = 0;
  return ++next;
}

// Any depth other than 8 or 16 gets the 8-8-8 masks. Depth 8 has none, its colours going through a
// palette.
PixelFormat PixelFormat::forDepth(int bitsPerPixel) {
  PixelFormat f;
  f.bitsPerPixel = bitsPerPixel;
  switch (bitsPerPixel) {
    case 8: f.redMask = f.greenMask = f.blueMask = 0; break;
    case 16:
      f.redMask = 0xF800;
      f.greenMask = 0x07E0;
      f.blueMask = 0x001F;
      break;
    default:
      f.redMask = 0xFF0000;
      f.greenMask = 0xFF00;
      f.blueMask = 0xFF;
      break;
  }
  return f;
}

uint32_t whitePixel(const PixelFormat& f) {
  if (f.bitsPerPixel == 8) return 0xFF;
  return f.redMask | f.greenMask | f.blueMask;
}

uint32_t mapColor(const Target& t, COLORREF color) {
  if (t.format.bitsPerPixel != 8) {
    // The usual 8-8-8 masks, red on top: the colour's channels in the other order.
    if (t.format.redMask == 0xFF0000u && t.format.greenMask == 0xFF00u && t.format.blueMask == 0xFFu)
      return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    return pack(t.format.redMask, GetRValue(color)) | pack(t.format.greenMask, GetGValue(color)) |
           pack(t.format.blueMask, GetBValue(color));
  }
  const ColorTable& table = t.palette ? *t.palette : systemPalette();
  // The last few colours looked up: a frame maps four or five in turn (text, its background, a
  // brush, a pen), each a search of the 256 entries when only the last one was kept.
  static Lookup recent[8];
  static unsigned next = 0;
  // Whoever changes a table's entries must give it a new version, or an old index is returned
  // here.
  for (const Lookup& l : recent)
    if (l.table == &table && l.version == table.version && l.color == (color & 0xFFFFFF)) return l.index;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = table.entries[i];
    const long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
               db = long(e.peBlue) - GetBValue(color);
    const long d = dr * dr + dg * dg + db * db;
    // Strictly smaller, so the lowest index wins a tie.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  recent[next++ % std::size(recent)] = Lookup{&table, table.version, color & 0xFFFFFF, uint32_t(best)};
  return uint32_t(best);
}

COLORREF unmapColor(const Target& t, uint32_t value) {
  if (t.format.bitsPerPixel == 8) {
    const ColorTable& table = t.palette ? *t.palette : systemPalette();
    const PALETTEENTRY& e = table.entries[value & 0xFF];
    return RGB(e.peRed, e.peGreen, e.peBlue);
  }
  return RGB(unpack(t.format.redMask, value), unpack(t.format.greenMask, value), unpack(t.format.blueMask, value));
}

// Built on the first call and the same object afterwards, so its address can serve as a cache key.
// The twenty colours fill indices 0 to 9 and 246 to 255.
const ColorTable& systemPalette() {
  static const ColorTable table = [] {
    ColorTable t;
    static const BYTE low[10][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
                                    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}};
    static const BYTE high[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},   {0, 255, 0},
                                     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    for (int i = 0; i < 10; ++i) {
      t.entries[i] = PALETTEENTRY{low[i][0], low[i][1], low[i][2], 0};
      t.entries[246 + i] = PALETTEENTRY{high[i][0], high[i][1], high[i][2], 0};
    }
    return t;
  }();
  return table;
}

namespace {

Damage::Box unite(const Damage::Box& a, const Damage::Box& b) {
  return Damage::Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

int64_t area(const Damage::Box& a) { return int64_t(a.right - a.left) * int64_t(a.bottom - a.top); }

}  // namespace

// Keeps the stored boxes from touching one another; shared edges count as touching. Empty boxes
// are ignored, and nothing is recorded unless uniform is set.
void Damage::mark(int l, int t, int r, int b) {
  if (!uniform || r <= l || b <= t) return;
  Box n{l, t, r, b};
  for (;;) {
    int join = -1;
    for (int i = 0; i < boxes && join < 0; ++i)
      if (box[i].left <= n.right && n.left <= box[i].right && box[i].top <= n.bottom && n.top <= box[i].bottom)
        join = i;
    if (join < 0 && boxes < kBoxes) break;
    if (join < 0) {
      // The list is full and nothing touches: take the box whose area grows least by the union.
      join = 0;
      for (int i = 1; i < boxes; ++i)
        if (area(unite(box[i], n)) - area(box[i]) < area(unite(box[join], n)) - area(box[join])) join = i;
    }
    // The last box fills the freed slot, and the search restarts because the larger box may now
    // reach others. Each pass removes one box, so the loop ends.
    n = unite(n, box[join]);
    box[join] = box[--boxes];
  }
  box[boxes++] = n;
}

}  // namespace gdi
