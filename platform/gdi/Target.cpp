/*
 * Turns colours into pixel values of a drawing target and back, and keeps a short list of marked
 * rectangles. Layouts with conversion functions use them; the others go through a table of 256
 * colours, the target's own or the shared system palette, where the nearest entry stands for a
 * colour. That search remembers recent answers by the table's address and version, so a table
 * whose entries change needs a new version before the next lookup.
 */
#include "gdi/Target.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace gdi {

namespace {

struct Lookup {
  const ColorTable* table = nullptr;
  uint32_t version = 0;
  COLORREF color = 0;
  uint32_t index = 0;
};

}  // namespace

// The first number given out is 1.
uint32_t nextColorTableVersion() {
  static uint32_t next = 0;
  return ++next;
}

uint32_t whitePixel(PixelLayout layout) {
  const LayoutInfo& info = layoutInfo(layout);
  return info.indexed ? 0xFFu : info.redMask | info.greenMask | info.blueMask;
}

uint32_t mapColor(const Target& t, COLORREF color) {
  const LayoutInfo& info = layoutInfo(t.layout);
  if (info.fromColor) return info.fromColor(color);
  const ColorTable& table = t.palette ? *t.palette : systemPalette();
  // The last few colours looked up: a frame maps four or five in turn (text, its background, a
  // brush, a pen), each a search of the 256 entries when only the last one was kept.
  static Lookup recent[8];
  static unsigned next = 0;
  // Unused slots hold a null table, so they cannot match.
  for (const Lookup& l : recent)
    if (l.table == &table && l.version == table.version && l.color == (color & 0xFFFFFF)) return l.index;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = table.entries[i];
    const long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
               db = long(e.peBlue) - GetBValue(color);
    const long d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index among equally near entries.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  // The slots are reused in turn, so a ninth new colour replaces the oldest.
  recent[next++ % std::size(recent)] = Lookup{&table, table.version, color & 0xFFFFFF, uint32_t(best)};
  return uint32_t(best);
}

COLORREF unmapColor(const Target& t, uint32_t value) {
  const LayoutInfo& info = layoutInfo(t.layout);
  if (info.toColor) return info.toColor(value);
  const ColorTable& table = t.palette ? *t.palette : systemPalette();
  const PALETTEENTRY& e = table.entries[value & 0xFF];
  return RGB(e.peRed, e.peGreen, e.peBlue);
}

// Only entries 0 to 9 and 246 to 255 are set here; white is 255, the value whitePixel gives for
// indexed layouts.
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

// Boxes that overlap or share an edge become one: 0,0,10,10 and 10,0,20,10 give 0,0,20,10.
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
      // The list is full, so the new box joins the one whose area grows least.
      join = 0;
      for (int i = 1; i < boxes; ++i)
        if (area(unite(box[i], n)) - area(box[i]) < area(unite(box[join], n)) - area(box[join])) join = i;
    }
    n = unite(n, box[join]);
    // The last box fills the gap, and the grown box is tested again because it may now touch
    // others. Each turn removes a box, so the loop ends.
    box[join] = box[--boxes];
  }
  box[boxes++] = n;
}

}  // namespace gdi
