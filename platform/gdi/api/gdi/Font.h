#pragma once
// Fonts found through the host (fontconfig) and rendered once per glyph into a cache of
// one-byte-a-pixel coverage masks, so drawing text is a blit of masks.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Simd.h"

typedef struct _TTF_Font TTF_Font;  // NOLINT(bugprone-reserved-identifier): SDL_ttf's own name

namespace gdi {

class Font {
 public:
  struct Glyph {
    std::vector<uint8_t> mask;  // width x height, non-zero where the glyph is set
    // The set pixels of the mask as runs along its rows: row y's are spans[rowStart[y] ..
    // rowStart[y + 1]), so text is drawn as short fills rather than a test of every pixel.
    std::vector<simd::Span> spans;
    std::vector<uint32_t> rowStart;
    // Row y's set pixels as the bits of rowBits[y] (bit x: pixel x) for a glyph at most 64 wide, and
    // the rows [inkTop, inkBottom) that hold them all; empty for a wider glyph.
    std::vector<uint64_t> rowBits;
    int inkTop = 0, inkBottom = 0;
    int width = 0;
    int advance = 0;
    bool ready = false;
  };

  // Opens `family` at `points` for `dpi`; null (with the reason in `error`) when there is no font.
  static std::unique_ptr<Font> open(const std::string& family, int points, bool bold, int dpi, std::string* error);
  ~Font();

  int height() const { return height_; }
  int ascent() const { return ascent_; }
  int averageWidth() const { return averageWidth_; }
  int maxWidth() const { return maxWidth_; }
  const Glyph& glyph(unsigned char c) { return glyphs_[c].ready ? glyphs_[c] : render(c); }
  int textWidth(const char* text, int count);

 private:
  Font() = default;
  const Glyph& render(unsigned char c);
  TTF_Font* font_ = nullptr;
  int height_ = 0, ascent_ = 0, averageWidth_ = 0, maxWidth_ = 0;
  std::array<Glyph, 256> glyphs_;
};

}  // namespace gdi
