/*
 * Implements a set of Win32 GDI calls on top of the raster routines. Handles are plain numbers
 * resolved through one static Tables, which owns the objects, icons, fonts and device context
 * slots. A drawing call typically looks up its context, resolves the selected brush, pen or font,
 * shifts coordinates by the context's origin, maps colours to the target's pixel layout and passes
 * a clip along to raster. The fonts have to be started before text is measured or drawn, and
 * stopping them also drops the stock objects that point at them. Nothing here locks, so the calls
 * belong on one thread.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gdi/DeviceContext.h"
#include "host/Host.h"

namespace gdi {

namespace {

enum class Kind { Brush, Pen, Font };

// What a brush, pen or font handle stands for. With `null` set a brush or pen draws nothing,
// `font` is borrowed from the owning pointers in Tables, and `stock` makes DeleteObject leave the
// entry alone.
struct Object {
  Kind kind = Kind::Brush;
  COLORREF color = 0;
  bool null = false;
  Font* font = nullptr;
  bool stock = false;
};

struct IconImage {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;
};

// One or more sizes of one picture; the first is the one drawn at the standard size.
struct Icon {
  std::vector<IconImage> images;
  bool shared = false;  // loaded from the program's resources: lives as long as the process
  // Compares widths alone, and the strict comparison keeps the earlier image on a tie: with 32 and
  // 16 stored in that order, a size of 24 is 8 away from both and gives the 32. There must be at
  // least one image, which CreateIconFromPixels adds as it makes the icon.
  const IconImage& nearest(int size) const {
    const IconImage* best = &images.front();
    for (const IconImage& i : images)
      if (std::abs(i.width - size) < std::abs(best->width - size)) best = &i;
    return *best;
  }
};

// Device contexts come and go every frame: they live in reused slots, so taking one allocates
// nothing once the table has grown; the handle carries a generation so a stale one is refused.
struct DCSlot {
  DeviceContext dc;
  uint32_t generation = 0;
  bool used = false;
};

struct Tables {
  std::unordered_map<uintptr_t, Object> objects;
  std::vector<DCSlot> dcSlots;
  std::vector<uint32_t> freeDCSlots;
  std::unordered_map<uintptr_t, Icon> icons;
  // Objects and icons draw on the same counter, so their handles never coincide; the first one
  // handed out is 0x1004. Deleting does not give a number back, so an old handle stays unknown
  // instead of naming a newer object.
  uintptr_t next = 0x1000;
  std::unique_ptr<Font> dialogFont, defaultFont, captionFont;
  HGDIOBJ stock[18]{};
  HFONT dialogFontHandle = nullptr, captionFontHandle = nullptr;
};

Tables& tables() {
  static Tables t;
  return t;
}

template <typename H>
H newHandle() {
  return reinterpret_cast<H>(tables().next += 4);
}

// Null for an unknown or deleted handle. The pointer holds until that entry is erased, because an
// unordered_map does not move its elements when it grows.
Object* object(HGDIOBJ h) {
  auto& m = tables().objects;
  auto it = m.find(reinterpret_cast<uintptr_t>(h));
  return it == m.end() ? nullptr : &it->second;
}

HGDIOBJ addObject(const Object& o) {
  HGDIOBJ h = newHandle<HGDIOBJ>();
  tables().objects[reinterpret_cast<uintptr_t>(h)] = o;
  return h;
}

void makeStock() {
  Tables& t = tables();
  // The white brush doubles as the mark that the table is filled; stopFonts clears it, so the next
  // call builds everything anew.
  if (t.stock[WHITE_BRUSH]) return;
  auto brush = [](COLORREF c, bool null) { return addObject(Object{Kind::Brush, c, null, nullptr, true}); };
  auto pen = [](COLORREF c, bool null) { return addObject(Object{Kind::Pen, c, null, nullptr, true}); };
  t.stock[WHITE_BRUSH] = brush(RGB(255, 255, 255), false);
  t.stock[LTGRAY_BRUSH] = brush(RGB(192, 192, 192), false);
  t.stock[GRAY_BRUSH] = brush(RGB(128, 128, 128), false);
  t.stock[DKGRAY_BRUSH] = brush(RGB(64, 64, 64), false);
  t.stock[BLACK_BRUSH] = brush(RGB(0, 0, 0), false);
  t.stock[NULL_BRUSH] = brush(0, true);
  t.stock[WHITE_PEN] = pen(RGB(255, 255, 255), false);
  t.stock[BLACK_PEN] = pen(RGB(0, 0, 0), false);
  t.stock[NULL_PEN] = pen(0, true);
  // The font objects copy the raw pointers as they are at this moment, so the fonts have to be
  // opened before the table is built.
  HGDIOBJ sys = addObject(Object{Kind::Font, 0, false, t.defaultFont.get(), true});
  for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, SYSTEM_FIXED_FONT})
    t.stock[i] = sys;
  t.dialogFontHandle = addObject(Object{Kind::Font, 0, false, t.dialogFont.get(), true});
  t.stock[DEFAULT_GUI_FONT] = t.dialogFontHandle;
  // At 96 dpi no separate caption font is opened, since it would match the system font in family,
  // size and weight.
  t.captionFontHandle = t.captionFont ? addObject(Object{Kind::Font, 0, false, t.captionFont.get(), true}) : sys;
}

raster::Rect toTarget(const DeviceContext& dc, int l, int t, int r, int b) {
  return raster::Rect{l + dc.originX, t + dc.originY, r + dc.originX, b + dc.originY};
}

// A context may still name a font that has been deleted; its text then falls back to the default
// font, which must be open.
Font& fontOf(const DeviceContext& dc) {
  Object* o = object(dc.font);
  return o && o->font ? *o->font : *tables().defaultFont;
}

// The text as it shows into `out` (room for `count` characters), with the position of the character
// that a single '&' underlines; returns its length.
int stripPrefix(const char* text, int count, bool prefix, char* out, int* underline) {
  int n = 0;
  *underline = -1;
  for (int i = 0; i < count; ++i) {
    if (prefix && text[i] == '&') {
      // "A&&B" comes out as "A&B" with no underline, and "Save &As" as "Save As" with underline 5.
      // A lone '&' at the very end is dropped, and of several marked characters the last one wins.
      // The output is never longer than the input, so `count` characters of room are enough.
      if (i + 1 < count && text[i + 1] == '&') {
        out[n++] = '&';
        ++i;
      } else if (i + 1 < count) {
        *underline = n;
      }
      continue;
    }
    out[n++] = text[i];
  }
  return n;
}

// The glyphs of a line as rows of bits, each glyph's rows shifted into place at its pen (glyphs
// are as wide as their advance, so they never overlap); false when a glyph is wider than a word or
// steps back. `bits` is reused from line to line, so drawing allocates nothing once it is as long
// as the longest line.
bool lineBits(Font& font, const char* line, int length, int width, std::vector<uint64_t>* bits, size_t* words) {
  const size_t h = size_t(font.height());
  *words = size_t(width + 63) / 64 + 1;  // one more: a glyph's bits may reach into the next word
  // The buffer holds `words` words per row, so row y of a glyph lies y * words further on. A width
  // of 100 gives 163 / 64 + 1 = 3 words.
  bits->assign(*words * h, 0);
  int pen = 0;
  for (int i = 0; i < length; ++i) {
    const Font::Glyph& g = font.glyph(uint8_t(line[i]));
    // An empty rowBits on a glyph that has width means it is over 64 pixels wide or could not be
    // rendered; the caller then draws the line glyph by glyph.
    if (g.advance < 0 || (g.width > 0 && g.rowBits.empty())) return false;
    const size_t word = size_t(pen) / 64;
    const unsigned shift = unsigned(pen) % 64;
    uint64_t* row = bits->data() + word;
    if (shift + unsigned(g.width) <= 64) {  // within the word
      for (int y = g.inkTop; y < g.inkBottom; ++y) row[size_t(y) * *words] |= g.rowBits[size_t(y)] << shift;
    } else {
      // With shift 60 and width 8 the low four bits land at the top of this word, and b >> 4 puts
      // the other four at the bottom of the next.
      for (int y = g.inkTop; y < g.inkBottom; ++y) {
        const uint64_t b = g.rowBits[size_t(y)];
        row[size_t(y) * *words] |= b << shift;
        row[size_t(y) * *words + 1] |= (b >> 1) >> (63 - shift);  // the bits past the word
      }
    }
    pen += g.advance;
  }
  return true;
}

// Takes x and y in target coordinates, with the origin already added, and y as the top of the
// line. `width` must be the line's textWidth, since it sizes both the background box and the bit
// rows.
void drawLine(DeviceContext& dc, Font& font, const char* line, int length, int width, int x, int y,
              const raster::Rect& clip, int underline) {
  const bool opaque = dc.bkMode == OPAQUE;
  const uint32_t bk = opaque ? mapColor(dc.target, dc.bkColor) : 0;
  const uint32_t fg = mapColor(dc.target, dc.textColor);
  // The glyphs are drawn without telling the damage of each: the line's extent is told once.
  Target glyphs = dc.target;
  glyphs.damage = nullptr;
  static std::vector<uint64_t> bits;  // drawing runs on one thread
  size_t words = 0;
  // lineBits comes last so that rows are built only where fillBits can use them. If it gives up
  // part-way, its bits are ignored and the background fill and maskBlit below do the work.
  const bool asBits = raster::path() == raster::Path::Fast && layoutInfo(dc.target.layout).spans &&
                      lineBits(font, line, length, width, &bits, &words);
  // An opaque line as bits is its box and its glyphs in one pass (the box's damage told by it);
  // otherwise the box is filled first and the glyphs drawn over it.
  if (opaque && !asBits) raster::fillRect(dc.target, clip, raster::Rect{x, y, x + width, y + font.height()}, bk);
  if (asBits)
    raster::fillBits(opaque ? dc.target : glyphs, clip, x, y, bits.data(), words, width, font.height(), fg,
                     opaque ? &bk : nullptr);
  int pen = x, left = x, right = x;
  // This loop runs even when the line was drawn as bits, because it also finds the extent for the
  // damage and places the underline.
  for (int i = 0; i < length; ++i) {
    const Font::Glyph& g = font.glyph(uint8_t(line[i]));
    if (g.width > 0 && !g.mask.empty()) {
      if (!asBits)
        raster::maskBlit(glyphs, clip, pen, y, g.mask.data(), g.width, g.width, font.height(), fg, g.spans.data(),
                         g.rowStart.empty() ? nullptr : g.rowStart.data());
      left = std::min(left, pen);
      right = std::max(right, pen + g.width);
    }
    if (i == underline) {
      // One row is left free under the baseline: with y 10 and ascent 12 the underline is row 23,
      // as wide as the character's advance.
      const int uy = y + font.ascent() + 1;
      raster::fillRect(dc.target, clip, raster::Rect{pen, uy, pen + g.advance, uy + 1}, fg);
    }
    pen += g.advance;
  }
  if (dc.target.damage && dc.target.pixels) {
    // Cut to the clip and the target first, so that only pixels that can have changed are marked.
    const raster::Rect box = raster::intersect(raster::intersect(clip, raster::bounds(dc.target)),
                                               raster::Rect{left, y, right, y + font.height()});
    if (!box.empty()) dc.target.damage->mark(box.left, box.top, box.right, box.bottom);
  }
}

// Looked at by DrawText alone; TextOut draws whatever its value.
bool g_drawText = true;
int g_dpi = 96;

}  // namespace

void setTextDrawing(bool on) { g_drawText = on; }
int fontDpi() { return g_dpi; }

// An open default font means the fonts are already started, so a later call returns true and
// leaves the first dpi in force. A failure leaves no font open, and the call can be made again.
bool startFonts(int dpi, std::string* error) {
  Tables& t = tables();
  if (t.defaultFont) return true;
  g_dpi = dpi;
  // The system font, what a fresh device context draws with, is the 96-dpi one whatever the
  // desktop's resolution: a test's frames are the same pixels on every desktop. What the platform
  // draws for people to read (dialogs, menus, captions) is at the desktop's resolution.
  t.dialogFont = Font::open("sans-serif", 8, false, dpi, error);
  // Stops at the first font that fails, so `error` keeps the reason for that one.
  t.defaultFont = t.dialogFont ? Font::open("sans-serif", 9, true, 96, error) : nullptr;
  if (t.defaultFont && dpi != 96) t.captionFont = Font::open("sans-serif", 9, true, dpi, error);
  if (!t.defaultFont || (dpi != 96 && !t.captionFont)) {
    t.dialogFont.reset();
    t.defaultFont.reset();
    return false;
  }
  makeStock();
  return true;
}

void stopFonts() {
  Tables& t = tables();
  // The stock entries go before the fonts because the font ones point at them. Brushes and pens
  // made by CreateSolidBrush and CreatePen stay, and the brushes cached by GetSysColorBrush go
  // too, as they are marked stock.
  for (auto it = t.objects.begin(); it != t.objects.end();) it = it->second.stock ? t.objects.erase(it) : std::next(it);
  std::fill(std::begin(t.stock), std::end(t.stock), nullptr);
  t.dialogFontHandle = nullptr;
  t.captionFontHandle = nullptr;
  t.dialogFont.reset();
  t.defaultFont.reset();
  t.captionFont.reset();
}

Font& dialogFont() { return *tables().dialogFont; }
Font& defaultFont() { return *tables().defaultFont; }
HFONT dialogFontHandle() { return tables().dialogFontHandle; }
HFONT captionFontHandle() { return tables().captionFontHandle; }

// Takes a free slot, or a new one, and sets it up with the default brush, pen and font. The origin
// is added to every coordinate a caller passes later, while `clip` is already in target
// coordinates.
HDC createDC(const Target& target, int originX, int originY, const raster::Rect& clip, int reportedBitsPerPixel) {
  makeStock();
  Tables& t = tables();
  uint32_t index;
  if (!t.freeDCSlots.empty()) {
    index = t.freeDCSlots.back();
    t.freeDCSlots.pop_back();
  } else {
    index = uint32_t(t.dcSlots.size());
    t.dcSlots.emplace_back();
  }
  DCSlot& slot = t.dcSlots[index];
  slot.used = true;
  // Clears what the slot's last user selected; the generation lives outside `dc` and so survives.
  slot.dc = DeviceContext{};
  // Slot 3 at generation 2 gives 0x40000000 + 0xC00 + 2 = 0x40000C02. Only the low ten bits of the
  // generation fit, so the pattern repeats after 1024 reuses of one slot.
  HDC h = reinterpret_cast<HDC>(uintptr_t(0x40000000u) + (uintptr_t(index) << 10) + (slot.generation & 0x3FFu));
  DeviceContext& dc = slot.dc;
  dc.target = target;
  dc.originX = originX;
  dc.originY = originY;
  // Keeping the clip inside the target is what lets GetPixel and DrawIconEx touch pixels after
  // testing against the clip alone.
  dc.clip = raster::intersect(clip, raster::bounds(target));
  // Zero asks for the real depth of the layout; another value changes only what GetDeviceCaps
  // reports, not how pixels are stored.
  dc.reportedBitsPerPixel = reportedBitsPerPixel ? reportedBitsPerPixel : layoutInfo(target.layout).bitsPerPixel;
  dc.brush = tables().stock[WHITE_BRUSH];
  dc.pen = tables().stock[BLACK_PEN];
  dc.font = tables().stock[SYSTEM_FONT];
  return h;
}

namespace {
// Undoes the packing done in createDC. Object and icon handles count up from a low number and fail
// the first test, an index beyond the table fails the second, and a freed or reused slot fails on
// `used` or the generation.
DCSlot* slotOf(HDC h) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(h);
  if (v < 0x40000000u) return nullptr;
  const uintptr_t index = (v - 0x40000000u) >> 10;
  auto& slots = tables().dcSlots;
  if (index >= slots.size()) return nullptr;
  DCSlot& s = slots[index];
  if (!s.used || (s.generation & 0x3FFu) != ((v - 0x40000000u) & 0x3FFu)) return nullptr;
  return &s;
}
}  // namespace

// The pointer is for use within one call: creating another context may grow the slot table and
// move every slot.
DeviceContext* lookup(HDC h) {
  DCSlot* s = slotOf(h);
  return s ? &s->dc : nullptr;
}

void deleteDC(HDC h) {
  DCSlot* s = slotOf(h);
  if (!s) return;
  s->used = false;
  // Raising the generation here is what makes copies of the old handle fail once the slot is taken
  // again.
  ++s->generation;
  tables().freeDCSlots.push_back(uint32_t(s - tables().dcSlots.data()));
}

// Counts what the program itself still holds, so stock objects and shared icons are left out.
int liveObjects() {
  int n = 0;
  for (auto& [h, o] : tables().objects) n += o.stock ? 0 : 1;
  for (auto& [h, i] : tables().icons) n += i.shared ? 0 : 1;
  return n;
}

int liveDCs() {
  int n = 0;
  for (const DCSlot& s : tables().dcSlots) n += s.used ? 1 : 0;
  return n;
}

}  // namespace gdi

using gdi::DeviceContext;
using gdi::lookup;

// Builds the table on first use. An index out of range, or one that makeStock does not fill, gives
// null.
HGDIOBJ GetStockObject(int i) {
  gdi::makeStock();
  if (i < 0 || i >= int(std::size(gdi::tables().stock))) return nullptr;
  return gdi::tables().stock[i];
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DeviceContext* dc = lookup(h);
  gdi::Object* o = gdi::object(obj);
  if (!dc || !o) return nullptr;
  // The object's kind alone decides which selection is replaced. The context keeps only the
  // handle, so an object deleted while selected simply stops being found when something is drawn.
  HGDIOBJ* slot = o->kind == gdi::Kind::Brush ? &dc->brush : o->kind == gdi::Kind::Pen ? &dc->pen : &dc->font;
  HGDIOBJ old = *slot;
  *slot = obj;
  return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
  gdi::Object* o = gdi::object(obj);
  if (!o) return FALSE;
  if (o->stock) return TRUE;  // stock objects live for the whole run
  gdi::tables().objects.erase(reinterpret_cast<uintptr_t>(obj));
  return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF c) {
  // The host can make the creation fail, in which case the caller gets a null handle as it would
  // from a failed call.
  if (host::current().refusal("CreateSolidBrush")) return nullptr;
  return gdi::addObject(gdi::Object{gdi::Kind::Brush, c & 0xFFFFFF, false, nullptr, false});
}

HPEN CreatePen(int style, int, COLORREF c) {
  if (host::current().refusal("CreatePen")) return nullptr;
  // A PS_NULL pen is an ordinary object flagged to draw nothing, and it counts as live until it is
  // deleted.
  return gdi::addObject(gdi::Object{gdi::Kind::Pen, c & 0xFFFFFF, style == PS_NULL, nullptr, false});
}

// A fixed colour scheme that does not follow the desktop's; an index not listed gives black.
DWORD GetSysColor(int index) {
  switch (index) {
    case COLOR_BTNFACE:
    case COLOR_MENU:
    case COLOR_3DLIGHT:
    case COLOR_SCROLLBAR: return RGB(192, 192, 192);
    case COLOR_BTNSHADOW:
    case COLOR_GRAYTEXT:
    case COLOR_INACTIVECAPTION: return RGB(128, 128, 128);
    case COLOR_BTNHIGHLIGHT:
    case COLOR_WINDOW:
    case COLOR_CAPTIONTEXT:
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_ACTIVECAPTION:
    case COLOR_HIGHLIGHT: return RGB(0, 0, 128);
    case COLOR_BACKGROUND: return RGB(0, 128, 128);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(192, 192, 192);
    default: return RGB(0, 0, 0);
  }
}

HBRUSH GetSysColorBrush(int index) {
  static std::unordered_map<int, HBRUSH> brushes;
  gdi::makeStock();
  auto it = brushes.find(index);
  // The cache outlives stopFonts, which erases the brushes themselves, so a remembered handle
  // counts only while its object still exists.
  if (it != brushes.end() && gdi::object(it->second)) return it->second;
  // Marked stock so that a caller's DeleteObject cannot take away a brush that others share.
  HBRUSH b = gdi::addObject(gdi::Object{gdi::Kind::Brush, GetSysColor(index), false, nullptr, true});
  brushes[index] = b;
  return b;
}

BOOL PatBlt(HDC h, int x, int y, int w, int ht, DWORD rop) {
  DeviceContext* dc = lookup(h);
  if (!dc) return FALSE;
  const gdi::raster::Rect r = gdi::toTarget(*dc, x, y, x + w, y + ht);
  switch (rop) {
    case WHITENESS: gdi::raster::fillRect(dc->target, dc->clip, r, gdi::whitePixel(dc->target.layout)); return TRUE;
    case BLACKNESS: gdi::raster::fillRect(dc->target, dc->clip, r, 0); return TRUE;
    case DSTINVERT: gdi::raster::invertRect(dc->target, dc->clip, r); return TRUE;
    case PATCOPY: {
      gdi::Object* b = gdi::object(dc->brush);
      // With a null brush, or one deleted while selected, nothing is painted and the call still
      // succeeds.
      if (b && !b->null) gdi::raster::fillRect(dc->target, dc->clip, r, gdi::mapColor(dc->target, b->color));
      return TRUE;
    }
    default: return FALSE;
  }
}

// The right and bottom edges are exclusive: 0, 0, 10, 5 covers columns 0 to 9 and rows 0 to 4. The
// corners may come in either order.
BOOL Rectangle(HDC h, int l, int t, int r, int b) {
  DeviceContext* dc = lookup(h);
  if (!dc) return FALSE;
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  gdi::Object* pen = gdi::object(dc->pen);
  gdi::Object* brush = gdi::object(dc->brush);
  const bool outline = pen && !pen->null;
  if (outline && brush && !brush->null) {
    // The sides with the inside, a row at a time, between the top and bottom rows.
    const uint32_t v = gdi::mapColor(dc->target, pen->color);
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, l, t, r, t + 1), v);
    // For a rectangle from row 0 to 5 this covers rows 1 to 3; the outline's rows 0 and 4 are
    // filled before and after it.
    gdi::raster::fillFramed(dc->target, dc->clip, gdi::toTarget(*dc, l, t + 1, r, b - 1),
                            gdi::mapColor(dc->target, brush->color), v);
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, l, b - 1, r, b), v);
    return TRUE;
  }
  // From here on at most one of brush and pen draws, since the case with both has returned.
  if (brush && !brush->null) {
    const int inset = outline ? 1 : 0;
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, l + inset, t + inset, r - inset, b - inset),
                          gdi::mapColor(dc->target, brush->color));
  }
  if (outline) {
    const uint32_t v = gdi::mapColor(dc->target, pen->color);
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, l, t, r, t + 1), v);
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, l, b - 1, r, b), v);
    // The sides leave out the top and bottom rows, which the two fills above have already covered,
    // corners included.
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, l, t + 1, l + 1, b - 1), v);
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, r - 1, t + 1, r, b - 1), v);
  }
  return TRUE;
}

BOOL Ellipse(HDC h, int l, int t, int r, int b) {
  DeviceContext* dc = lookup(h);
  if (!dc) return FALSE;
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  gdi::Object* pen = gdi::object(dc->pen);
  gdi::Object* brush = gdi::object(dc->brush);
  uint32_t outline = 0, inside = 0;
  const bool hasBrush = brush && !brush->null;
  if (hasBrush) inside = gdi::mapColor(dc->target, brush->color);
  // Without a pen the edge takes the brush's colour, so the shape is filled right out to its rim.
  // With neither, both colour pointers are passed as null.
  if (pen && !pen->null)
    outline = gdi::mapColor(dc->target, pen->color);
  else
    outline = inside;
  const bool hasOutline = (pen && !pen->null) || hasBrush;
  gdi::raster::ellipse(dc->target, dc->clip, gdi::toTarget(*dc, l, t, r, b), hasOutline ? &outline : nullptr,
                       hasBrush ? &inside : nullptr);
  return TRUE;
}

// Uses the brush it is given and leaves the context's own selection alone. A pen or font handle is
// refused with 0, while a null brush paints nothing and returns 1.
int FillRect(HDC h, const RECT* rc, HBRUSH brush) {
  DeviceContext* dc = lookup(h);
  gdi::Object* b = gdi::object(brush);
  if (!dc || !rc || !b || b->kind != gdi::Kind::Brush) return 0;
  if (!b->null)
    gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, rc->left, rc->top, rc->right, rc->bottom),
                          gdi::mapColor(dc->target, b->color));
  return 1;
}

// Works in two passes: the first strips the '&' marks and measures the lines, the second places
// and draws them. It returns the height of all the lines, also when it only measures or when
// drawing is switched off.
int DrawText(HDC h, LPCSTR text, int count, LPRECT rc, UINT format) {
  DeviceContext* dc = lookup(h);
  if (!dc || !text || !rc) return 0;
  if (count < 0) count = int(std::strlen(text));
  gdi::Font& font = gdi::fontOf(*dc);
  // Text of a usual length is prepared on the stack: drawing a frame's line allocates nothing.
  char local[256];
  std::string heap;
  char* shown = local;
  // Exactly 256 characters still fit the local buffer, because lengths are passed along and no
  // terminator is written.
  if (count > int(sizeof local)) {
    heap.resize(size_t(count));
    shown = heap.data();
  }
  int underline = -1;
  const int length = gdi::stripPrefix(text, count, !(format & DT_NOPREFIX), shown, &underline);
  const bool single = (format & DT_SINGLELINE) != 0;
  auto lineEnd = [&](int start) {
    // With DT_SINGLELINE a newline does not end the line, so both loops run once over the whole
    // text.
    if (single) return length;
    int e = start;
    while (e < length && shown[e] != '\n') ++e;
    return e;
  };
  int lines = 0, widest = 0, singleWidth = 0;  // a single line's width, measured once
  for (int start = 0;;) {
    const int end = lineEnd(start);
    const int w = font.textWidth(shown + start, end - start);
    widest = std::max(widest, w);
    if (single) singleWidth = w;
    ++lines;
    // Testing before stepping past the newline means empty text counts as one line and "A\n" as
    // two, the second one empty.
    if (end >= length) break;
    start = end + 1;
  }
  const int lineHeight = font.height();
  const int total = lineHeight * lines;
  // Only the right and bottom of the rectangle are changed, and nothing is drawn.
  if (format & DT_CALCRECT) {
    rc->right = rc->left + widest;
    rc->bottom = rc->top + total;
    return total;
  }
  if (!gdi::g_drawText) return total;
  int y = rc->top;
  // Vertical placement applies to single lines only: in a box 20 high a 13-high line starts (20 -
  // 13) / 2 = 3 rows down.
  if (single && (format & DT_VCENTER))
    y = rc->top + (rc->bottom - rc->top - total) / 2;
  else if (single && (format & DT_BOTTOM))
    y = rc->bottom - total;
  gdi::raster::Rect clip = dc->clip;
  if (!(format & DT_NOCLIP))
    clip = gdi::raster::intersect(clip, gdi::toTarget(*dc, rc->left, rc->top, rc->right, rc->bottom));
  for (int start = 0;;) {
    const int end = lineEnd(start);
    const int w = single ? singleWidth : font.textWidth(shown + start, end - start);
    int x = rc->left;
    // A line wider than the box gets a negative offset: a width of 15 in a box of 10 starts 2
    // pixels to the left, and the clip cuts what sticks out unless DT_NOCLIP is set.
    if (format & DT_CENTER)
      x = rc->left + (rc->right - rc->left - w) / 2;
    else if (format & DT_RIGHT)
      x = rc->right - w;
    // The underline position counts from the start of the whole text, so it is made relative to
    // the one line that contains it.
    const int u = underline >= start && underline < end ? underline - start : -1;
    gdi::drawLine(*dc, font, shown + start, end - start, w, x + dc->originX, y + dc->originY, clip, u);
    y += lineHeight;
    if (end >= length) break;
    start = end + 1;
  }
  return total;
}

// Draws the text as it stands on one line, with '&' and newlines not treated specially and y as
// the top of the characters.
BOOL TextOut(HDC h, int x, int y, LPCSTR text, int count) {
  DeviceContext* dc = lookup(h);
  if (!dc || !text) return FALSE;
  if (count < 0) count = int(std::strlen(text));
  gdi::Font& font = gdi::fontOf(*dc);
  gdi::drawLine(*dc, font, text, count, font.textWidth(text, count), x + dc->originX, y + dc->originY, dc->clip, -1);
  return TRUE;
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* tm) {
  DeviceContext* dc = lookup(h);
  if (!dc || !tm) return FALSE;
  gdi::Font& f = gdi::fontOf(*dc);
  *tm = TEXTMETRIC{f.height(), f.ascent(), f.height() - f.ascent(), 0, 0, f.averageWidth(), f.maxWidth()};
  return TRUE;
}

// The colour is kept as given and mapped to the target's layout only when text is drawn. The old
// one is returned so that a caller can restore it.
COLORREF SetTextColor(HDC h, COLORREF c) {
  DeviceContext* dc = lookup(h);
  if (!dc) return 0xFFFFFFFF;
  return std::exchange(dc->textColor, c);
}

COLORREF SetBkColor(HDC h, COLORREF c) {
  DeviceContext* dc = lookup(h);
  if (!dc) return 0xFFFFFFFF;
  return std::exchange(dc->bkColor, c);
}

int SetBkMode(HDC h, int mode) {
  DeviceContext* dc = lookup(h);
  if (!dc) return 0;
  return std::exchange(dc->bkMode, mode);
}

// Returns the colour asked for, even if the pixel was clipped away or the layout could only store
// something close to it.
COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
  DeviceContext* dc = lookup(h);
  if (!dc) return 0xFFFFFFFF;
  gdi::raster::fillRect(dc->target, dc->clip, gdi::toTarget(*dc, x, y, x + 1, y + 1), gdi::mapColor(dc->target, c));
  return c;
}

COLORREF GetPixel(HDC h, int x, int y) {
  DeviceContext* dc = lookup(h);
  if (!dc) return 0xFFFFFFFF;
  const int tx = x + dc->originX, ty = y + dc->originY;
  // Has to come before loadPixel, so that no pixel outside the clip is read.
  if (tx < dc->clip.left || ty < dc->clip.top || tx >= dc->clip.right || ty >= dc->clip.bottom) return 0xFFFFFFFF;
  return gdi::unmapColor(dc->target, gdi::raster::loadPixel(dc->target, tx, ty));
}

int GetDeviceCaps(HDC h, int index) {
  DeviceContext* dc = lookup(h);
  if (!dc) return 0;
  switch (index) {
    case BITSPIXEL: return dc->reportedBitsPerPixel;
    case PLANES: return 1;
    case HORZRES: return dc->target.width;
    case VERTRES: return dc->target.height;
    case LOGPIXELSX:
    // Fixed at 96 whatever dpi the fonts were started with, in step with the system font, which is
    // also opened at 96.
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return dc->reportedBitsPerPixel == 8 ? 256 : 0;
    case NUMCOLORS: return dc->reportedBitsPerPixel == 8 ? 20 : -1;
    case RASTERCAPS: return dc->reportedBitsPerPixel == 8 ? RC_PALETTE : 0;
    default: return 0;
  }
}

UINT GetSystemPaletteEntries(HDC h, UINT start, UINT count, PALETTEENTRY* entries) {
  if (!lookup(h) || !entries || start >= 256) return 0;
  // The start >= 256 test above keeps this subtraction from wrapping; a start of 250 with a count
  // of 20 copies 6 entries.
  count = std::min<UINT>(count, 256 - start);
  std::memcpy(entries, gdi::systemPalette().entries + start, count * sizeof(PALETTEENTRY));
  return count;
}

// Copies the pixels, so the caller may free its buffer. They are read as width * height values,
// row after row with no padding.
HICON CreateIconFromPixels(int width, int height, const uint32_t* argb) {
  if (width <= 0 || height <= 0 || !argb) return nullptr;
  HICON h = gdi::newHandle<HICON>();
  gdi::tables().icons[reinterpret_cast<uintptr_t>(h)].images.push_back(
      gdi::IconImage{width, height, std::vector<uint32_t>(argb, argb + size_t(width) * size_t(height))});
  return h;
}

BOOL DestroyIcon(HICON h) { return gdi::tables().icons.erase(reinterpret_cast<uintptr_t>(h)) ? TRUE : FALSE; }

BOOL DrawIconEx(HDC h, int x, int y, HICON icon, int cx, int, UINT, HBRUSH, UINT) {
  DeviceContext* dc = lookup(h);
  auto& icons = gdi::tables().icons;
  auto it = icons.find(reinterpret_cast<uintptr_t>(icon));
  if (!dc || it == icons.end()) return FALSE;
  // The requested width only picks the closest image, which is then drawn at its own size without
  // scaling; zero or less means 32.
  const gdi::IconImage& ic = it->second.nearest(cx > 0 ? cx : 32);
  const gdi::raster::Rect r = gdi::raster::intersect(dc->clip, gdi::toTarget(*dc, x, y, x + ic.width, y + ic.height));
  if (dc->target.damage && !r.empty()) dc->target.damage->mark(r.left, r.top, r.right, r.bottom);
  for (int ty = r.top; ty < r.bottom; ++ty)
    for (int tx = r.left; tx < r.right; ++tx) {
      // Takes the position and origin off again to get back to the icon's own row and column. As r
      // lies within the icon's box, the index stays inside argb.
      const uint32_t p = ic.argb[size_t(ty - y - dc->originY) * size_t(ic.width) + size_t(tx - x - dc->originX)];
      // Alpha is a switch, not a blend: 127 leaves the pixel untouched and 128 paints it in full.
      if ((p >> 24) < 128) continue;
      gdi::raster::storePixel(dc->target, tx, ty, gdi::mapColor(dc->target, RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p))));
    }
  return TRUE;
}

BOOL DrawIcon(HDC h, int x, int y, HICON icon) { return DrawIconEx(h, x, y, icon, 32, 32, 0, nullptr, 0); }

namespace gdi {
void markShared(HICON icon) {
  auto it = tables().icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it != tables().icons.end()) it->second.shared = true;
}

// Adds a further size to an existing icon. The order matters, since the image stored first wins
// when two are equally close.
bool addIconImage(HICON icon, int width, int height, const uint32_t* argb) {
  auto& icons = tables().icons;
  auto it = icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == icons.end() || width <= 0 || height <= 0 || !argb) return false;
  it->second.images.push_back(
      IconImage{width, height, std::vector<uint32_t>(argb, argb + size_t(width) * size_t(height))});
  return true;
}

// Hands out a pointer into the icon's own storage, which is good only while the icon exists. The
// outputs are left as they were when the handle is unknown.
bool iconPixels(HICON icon, int size, int* width, int* height, const uint32_t** argb) {
  auto& icons = tables().icons;
  auto it = icons.find(reinterpret_cast<uintptr_t>(icon));
  if (it == icons.end()) return false;
  const IconImage& i = it->second.nearest(size);
  *width = i.width;
  *height = i.height;
  *argb = i.argb.data();
  return true;
}
}  // namespace gdi
