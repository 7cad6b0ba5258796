#pragma once
// A window's 0x00RRGGBB pixels as the pixels of an X visual that holds others: a TrueColor visual
// of other channels (5-6-5, 5-5-5, 10-10-10, an 8-bit 2-3-3), or an 8-bit PseudoColor visual, whose
// pixels are the cells of a colormap. Rows are converted as they are put.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host {

// The pixels of a TrueColor visual: 1, 2 or 4 bytes each (little-endian), each channel's bits where
// its mask says. A channel of n bits takes a colour's top n bits (below them its own top bits again,
// for more than 8), so that white is every bit set.
class TrueColorPixels {
 public:
  // False for masks that are not contiguous runs of 1 to 16 bits within the pixel.
  bool set(int bytesPerPixel, uint32_t red, uint32_t green, uint32_t blue);
  uint32_t pixel(uint32_t rgb) const;
  // `n` pixels of 0x00RRGGBB into `n` of the visual's.
  void convert(const uint32_t* from, uint8_t* to, size_t n) const;
  // Whether the visual's pixels are 5-5-5, which 5-6-5 ones become without another layout between
  // (a 15-bit desktop's windows draw in 5-6-5); and that conversion.
  bool takes565() const { return kind_ == Kind::Rgb555; }
  void convert565(const uint16_t* from, uint8_t* to, size_t n) const;
  int bytesPerPixel() const { return bytes_; }

 private:
  struct Channel {
    int shift = 0, bits = 8;
    // For a channel of at most 8 bits: its top bits moved into place, right then left, and masked.
    int right = 0, left = 0;
    uint32_t mask = 0;
  };
  int bytes_ = 4;
  Channel r_, g_, b_;
  // Narrow: every channel of at most 8 bits, moved into place by shifts.
  enum class Kind { Generic, Narrow, Rgb565, Rgb555, Rgb101010 } kind_ = Kind::Generic;
};

// The cells of an 8-bit colormap, given out to the colours a window shows: the first 256 colours
// seen get a cell each, later ones the cell of the nearest colour. Until `full`, every colour
// converted is shown exactly.
class ColormapPixels {
 public:
  ColormapPixels();
  // The cell of a colour, given out if it has none and one is free; `added` is set when so.
  uint8_t cell(uint32_t rgb, bool* added);
  // Converts `n` pixels; cells given out meanwhile are counted in `added`.
  void convert(const uint32_t* from, uint8_t* to, size_t n, int* added);
  // Forgets every colour, so that those of the frames shown next get cells of their own again.
  void clear();
  uint32_t colour(int cell) const { return colours_[size_t(cell)]; }
  int used() const { return used_; }
  // How many colours were given the cell of another, the colormap full, since it was last cleared.
  int approximated() const { return approximated_; }
  bool full() const { return used_ == 256; }

 private:
  uint8_t nearest(uint32_t rgb) const;
  static constexpr size_t kSlots = 2048;  // a hash of colour to cell, well over 256 entries
  std::vector<uint32_t> keys_;            // the colour | 0x01000000 in use; 0 free
  std::vector<uint8_t> cells_;
  uint32_t colours_[256] = {};
  int used_ = 0;
  int approximated_ = 0;
  bool lastKnown_ = false;
  uint32_t lastColour_ = 0;  // the colour converted last, whose cell is lastCell_
  uint8_t lastCell_ = 0;
};

}  // namespace host
