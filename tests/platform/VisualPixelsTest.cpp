// 0x00RRGGBB pixels as those of X visuals of other kinds: the channels of TrueColor visuals, exact
// for each layout, and the cells of an 8-bit colormap.

#include "VisualPixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace host {
namespace {

struct Visual {
  const char* name;
  int bytes;
  uint32_t red, green, blue;
  uint32_t white, black, pureRed, grey, other;  // the pixels of FFFFFF, 000000, FF0000, C0C0C0, 123456
};

const Visual kVisuals[] = {
    {"5-6-5", 2, 0xF800, 0x07E0, 0x001F, 0xFFFF, 0, 0xF800, 0xC618, 0x11AA},
    {"5-5-5", 2, 0x7C00, 0x03E0, 0x001F, 0x7FFF, 0, 0x7C00, 0x6318, 0x08CA},
    {"10-10-10", 4, 0x3FF00000, 0x000FFC00, 0x000003FF, 0x3FFFFFFF, 0, 0x3FF00000, 0x303C0F03, 0x04834159},
    {"8-bit 2-3-3, blue on top", 1, 0x07, 0x38, 0xC0, 0xFF, 0, 0x07, 0xF6, 0x48},
    {"32-bit, red low", 4, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF, 0, 0x0000FF, 0xC0C0C0, 0x563412},
};

uint32_t readPixel(const std::vector<uint8_t>& row, int bytes, size_t i) {
  uint32_t v = 0;
  std::memcpy(&v, &row[i * size_t(bytes)], size_t(bytes));
  return v;
}

// Every pixel exact for the layout, whether converted alone or in rows (the common layouts' vector
// loops, the others' runs), whatever the unused top byte holds.
TEST(VisualPixelsTest, TrueColorPixelsAreExactForTheirLayout) {
  for (const Visual& v : kVisuals) {
    SCOPED_TRACE(v.name);
    TrueColorPixels p;
    ASSERT_TRUE(p.set(v.bytes, v.red, v.green, v.blue));
    const uint32_t colours[] = {0xFFFFFF, 0x000000, 0xFF0000, 0xC0C0C0, 0x123456};
    const uint32_t want[] = {v.white, v.black, v.pureRed, v.grey, v.other};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(p.pixel(colours[i]), want[i]) << std::hex << colours[i];
    // A row long enough for the vector loops and their ends, in runs and alone, the top byte set.
    std::vector<uint32_t> from;
    std::vector<uint32_t> expected;
    for (int i = 0; i < 67; ++i) {
      const int k = (i / 3 + i % 2) % 5;
      from.push_back(colours[k] | (i % 4 == 0 ? 0xFF000000u : 0));
      expected.push_back(want[k]);
    }
    std::vector<uint8_t> to(from.size() * size_t(v.bytes) + 4, 0xAB);
    p.convert(from.data(), to.data(), from.size());
    for (size_t i = 0; i < from.size(); ++i) ASSERT_EQ(readPixel(to, v.bytes, i), expected[i]) << "pixel " << i;
    EXPECT_EQ(to[from.size() * size_t(v.bytes)], 0xAB) << "written past the row";
  }
}

// A 15-bit desktop's windows draw in 5-6-5: its pixels become 5-5-5 ones without 8-8-8 between,
// green losing its lowest bit.
TEST(VisualPixelsTest, FiveSixFiveBecomesFiveFiveFive) {
  TrueColorPixels p;
  ASSERT_TRUE(p.set(2, 0x7C00, 0x03E0, 0x001F));
  ASSERT_TRUE(p.takes565());
  std::vector<uint16_t> from = {0xFFFF, 0x0000, 0xF800, 0xC618, 0x07E0, 0x0020, 0x001F, 0x11AA};
  const uint16_t want[] = {0x7FFF, 0x0000, 0x7C00, 0x6318, 0x03E0, 0x0000, 0x001F, 0x08CA};
  for (int i = 0; i < 5; ++i) from.insert(from.end(), from.begin(), from.begin() + 8);  // vector loops and ends
  std::vector<uint8_t> to(from.size() * 2);
  p.convert565(from.data(), to.data(), from.size());
  for (size_t i = 0; i < from.size(); ++i) ASSERT_EQ(readPixel(to, 2, i), want[i % 8]) << "pixel " << i;
  TrueColorPixels other;
  ASSERT_TRUE(other.set(2, 0xF800, 0x07E0, 0x001F));
  EXPECT_FALSE(other.takes565());
}

TEST(VisualPixelsTest, MasksNoConversionReachesAreRefused) {
  TrueColorPixels p;
  EXPECT_FALSE(p.set(2, 0xF0F0, 0x0F00, 0x000F));   // not one run of bits
  EXPECT_FALSE(p.set(2, 0x1F000, 0x07E0, 0x001F));  // outside a 16-bit pixel
  EXPECT_FALSE(p.set(4, 0, 0xFF00, 0xFF));          // a channel missing
  EXPECT_FALSE(p.set(3, 0xFF0000, 0xFF00, 0xFF));   // packed 24-bit pixels
  EXPECT_TRUE(p.set(4, 0xFF0000, 0x00FF00, 0x0000FF));
}

// The first 256 colours each get a cell of their own and keep it; a colour past them is shown
// through the nearest, and counted so; after a clear the cells are given out afresh.
TEST(VisualPixelsTest, ColormapCellsGoToTheColoursShown) {
  ColormapPixels cells;
  std::vector<uint32_t> colours;
  for (uint32_t i = 0; i < 256; ++i) colours.push_back((i * 0x010305u) & 0xFFFFFF);
  colours[7] = 0xC0C0C0;
  std::vector<uint8_t> to(colours.size());
  int added = 0;
  cells.convert(colours.data(), to.data(), colours.size(), &added);
  EXPECT_EQ(added, 256);
  EXPECT_TRUE(cells.full());
  for (size_t i = 0; i < colours.size(); ++i) {
    ASSERT_EQ(cells.colour(to[i]), colours[i]) << "colour " << i;
    bool again = false;
    EXPECT_EQ(cells.cell(colours[i], &again), to[i]);
    EXPECT_FALSE(again);
  }
  EXPECT_EQ(cells.approximated(), 0);
  bool added257 = false;
  EXPECT_EQ(cells.colour(cells.cell(0xC1C0C0, &added257)), 0xC0C0C0u);
  EXPECT_FALSE(added257);
  EXPECT_EQ(cells.approximated(), 1);
  // Crowded by thousands of colours shown through their nearest, the cells still hold.
  for (uint32_t c = 0; c < 5000; ++c) cells.cell(0x800000 + c * 7, nullptr);
  bool extra = false;
  EXPECT_EQ(cells.cell(colours[200], &extra), to[200]);
  // Rows of runs of every length, converted in pieces: each pixel the cell of its own colour.
  std::vector<uint32_t> runs;
  for (int length = 1; length < 12; ++length)
    for (int k = 0; k < length; ++k) runs.push_back(colours[size_t(length % 3 + 40)]);
  std::vector<uint8_t> runCells(runs.size());
  for (size_t at = 0; at < runs.size(); at += 13)
    cells.convert(&runs[at], &runCells[at], std::min<size_t>(13, runs.size() - at), nullptr);
  for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(cells.colour(runCells[i]), runs[i]) << "pixel " << i;
  cells.clear();
  EXPECT_EQ(cells.used(), 0);
  uint32_t one = 0x123456;
  uint8_t cell = 0xFF;
  added = 0;
  cells.convert(&one, &cell, 1, &added);
  EXPECT_EQ(cell, 0);
  EXPECT_EQ(added, 1);
}

}  // namespace
}  // namespace host
