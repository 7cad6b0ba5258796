/*
 * Opens a font through SDL_ttf and turns its characters into one-bit glyphs for the text drawing.
 * Font::open finds the file through the host, sets the style and then measures letters by way of
 * glyph(). The render method fills one entry of glyphs_ in up to three forms: a byte mask, spans
 * per row and a word of bits per row. Height has to be known before the first glyph is asked for,
 * because render sizes its buffers by height_.
 */
#include "gdi/Font.h"

#include <SDL_ttf.h>

#include <algorithm>

#include "host/Host.h"

namespace gdi {

std::unique_ptr<Font> Font::open(const std::string& family, int points, bool bold, int dpi, std::string* error) {
  if (!TTF_WasInit() && TTF_Init() != 0) {
    *error = std::string("the font renderer could not start: ") + TTF_GetError();
    return nullptr;
  }
  const std::string file = host::current().fontFile(family);
  if (file.empty()) {
    *error = "no font found for \"" + family + "\"";
    return nullptr;
  }
  TTF_Font* f = TTF_OpenFontDPI(file.c_str(), points, unsigned(dpi), unsigned(dpi));
  if (!f) {
    *error = "the font " + file + " could not be opened: " + TTF_GetError();
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_MONO);
  // Without kerning a line's width is the plain sum of its advances, which is how textWidth adds
  // it up.
  TTF_SetFontKerning(f, 0);
  if (bold) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
  std::unique_ptr<Font> font(new Font);
  font->font_ = f;
  font->height_ = TTF_FontHeight(f);
  font->ascent_ = TTF_FontAscent(f);
  // The average width as dialog units measure it: the mean advance of the 52 letters, rounded.
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  int total = font->textWidth(letters, 52);
  // Rounds total / 52 to the nearest whole number: a total of 338 gives 13, then 14 / 2 = 7 for a
  // mean of 6.5.
  font->averageWidth_ = (total / 26 + 1) / 2;
  for (int c = 32; c < 127; ++c) font->maxWidth_ = std::max(font->maxWidth_, font->glyph(uint8_t(c)).advance);
  return font;
}

Font::~Font() {
  if (font_) TTF_CloseFont(font_);
}

const Font::Glyph& Font::render(unsigned char c) {
  Glyph& g = glyphs_[c];
  g.ready = true;
  int minx = 0, maxx = 0, miny = 0, maxy = 0, advance = 0;
  if (TTF_GlyphMetrics32(font_, c, &minx, &maxx, &miny, &maxy, &advance) != 0) return g;
  g.advance = advance;
  g.width = std::max(advance, 0);
  if (c <= 32 || g.width == 0) {
    g.mask.assign(size_t(g.width) * size_t(height_), 0);
    g.rowStart.assign(size_t(height_) + 1, 0);
    if (g.width <= 64) g.rowBits.assign(size_t(height_), 0);
    return g;
  }
  SDL_Surface* s = TTF_RenderGlyph32_Solid(font_, c, SDL_Color{255, 255, 255, 255});
  g.mask.assign(size_t(g.width) * size_t(height_), 0);
  if (!s) return g;
  // Columns past the advance and rows past the font height are cut, so the ink stays inside the
  // glyph's cell.
  const int w = std::min(s->w, g.width), h = std::min(s->h, height_);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = static_cast<const uint8_t*>(s->pixels) + ptrdiff_t(y) * s->pitch;
    for (int x = 0; x < w; ++x) g.mask[size_t(y) * size_t(g.width) + size_t(x)] = src[x] ? 1 : 0;
  }
  SDL_FreeSurface(s);
  g.rowStart.assign(size_t(height_) + 1, 0);
  for (int y = 0; y < height_; ++y) {
    g.rowStart[size_t(y)] = uint32_t(g.spans.size());
    const uint8_t* m = g.mask.data() + size_t(y) * size_t(g.width);
    simd::appendSpans(
        y, g.width, [m](int x) { return m[x] != 0; }, &g.spans);
  }
  // The closing entry lets row y's spans run from rowStart[y] to rowStart[y + 1], the last row
  // included.
  g.rowStart[size_t(height_)] = uint32_t(g.spans.size());
  // A row has to fit one 64-bit word; wider glyphs keep rowBits empty.
  if (g.width <= 64) {
    g.rowBits.assign(size_t(height_), 0);
    g.inkTop = height_;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < g.width; ++x)
        if (g.mask[size_t(y) * size_t(g.width) + size_t(x)]) g.rowBits[size_t(y)] |= uint64_t(1) << x;
      if (g.rowBits[size_t(y)]) {
        g.inkTop = std::min(g.inkTop, y);
        g.inkBottom = y + 1;
      }
    }
    if (g.inkBottom == 0) g.inkTop = 0;
  }
  return g;
}

int Font::textWidth(const char* text, int count) {
  int w = 0;
  for (int i = 0; i < count; ++i) w += glyph(uint8_t(text[i])).advance;
  return w;
}

}  // namespace gdi
