// Drawing: the fast path against the per-pixel reference path on seeded random cases in every
// layout, partly off the surface; and the exact rules of fills, rectangles, ellipses and text.

#include <cstring>
#include <random>
#include <vector>

#include "Fixture.h"

namespace {

// Draws through the GDI calls into memory the tests own, then inspects the raw bytes. A Surface
// builds the pixel buffer and its target, hands out a device context on it, and surrounds the
// pixels with a known byte so that stray writes show. Two tests feed seeded random operations
// through the fast and the reference path, comparing the buffers or checking the damage; the
// others check fixed cases by hand. The path is a global setting, so a test that switches it puts
// the fast one back at its end.
struct Surface {
  std::vector<uint8_t> pixels;
  gdi::Target target;
  // Rows stay aligned, as a surface's do.
  Surface(int width, int height, gdi::PixelLayout layout, int padding = 4) {
    target.width = width;
    target.height = height;
    target.layout = layout;
    // Rounds the row up to four bytes before adding the padding: 10 pixels of 3 bytes are 30,
    // rounded to 32, and a padding of 8 makes a pitch of 40.
    target.pitch = (width * gdi::layoutInfo(layout).bytesPerPixel + 3) / 4 * 4 + padding;
    // The 8 bytes past the last row catch a write that runs off the end. The buffer must not be
    // resized after this, as the target keeps a bare pointer into it.
    pixels.assign(size_t(target.pitch) * size_t(height) + 8, 0x5A);
    target.pixels = pixels.data();
  }
  HDC dc() const { return gdi::createDC(target, 0, 0, gdi::raster::bounds(target), 0); }
};

class GdiTest : public PlatformTest {};

// Draws one random operation; the same seed gives the same operation.
void randomOperation(HDC dc, std::mt19937& rng, int w, int h) {
  // Gives -30 to extent + 29, so shapes hang off every side. The two ends are drawn independently,
  // so left may exceed right and the width passed on may be negative or zero.
  auto coord = [&](int extent) { return int(rng() % unsigned(extent + 60)) - 30; };
  const int kind = int(rng() % 6);
  int l = coord(w), t = coord(h), r = coord(w), b = coord(h);
  // Drawn even for the kinds that use no colour. How many numbers an operation takes depends on
  // its kind alone, not on what was drawn, which keeps two generators of one seed in step.
  const COLORREF color = RGB(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF);
  switch (kind) {
    case 0: PatBlt(dc, l, t, r - l, b - t, (rng() & 1) ? WHITENESS : BLACKNESS); break;
    case 1: {
      HBRUSH brush = CreateSolidBrush(color);
      RECT rc{l, t, r, b};
      FillRect(dc, &rc, brush);
      DeleteObject(brush);
      break;
    }
    case 2:
    case 3: {
      HBRUSH brush = CreateSolidBrush(color);
      // One time in four the shape has no filling and only its outline is drawn. The old brush
      // goes back before the delete, since a brush still selected into a context must not be
      // deleted.
      HGDIOBJ old = SelectObject(dc, (rng() & 3) ? brush : GetStockObject(NULL_BRUSH));
      if (kind == 2)
        Rectangle(dc, l, t, r, b);
      else
        Ellipse(dc, l, t, r, b);
      SelectObject(dc, old);
      DeleteObject(brush);
      break;
    }
    // Kinds 4 and 5 both land here, so about a third of the operations are text.
    default: {
      RECT rc{l, t, r + 80, b + 20};
      SetTextColor(dc, color);
      SetBkMode(dc, (rng() & 1) ? OPAQUE : TRANSPARENT);
      DrawText(dc, "Frame 42  (123.4 fps)", -1, &rc, (rng() & 1) ? (DT_CENTER | DT_VCENTER | DT_SINGLELINE) : DT_LEFT);
      break;
    }
  }
}

TEST_F(GdiTest, FastPathMatchesReferenceOnRandomCasesInEveryLayout) {
  for (const gdi::LayoutInfo& layout : gdi::kLayouts) {
    for (unsigned seed = 1; seed <= 150; ++seed) {
      // Sizes run from 37 to 86 by 23 to 53. As 50 and 31 share no factor, the 150 seeds give 150
      // different pairs, and row ends fall at varied places for the fast path's loops.
      const int w = 37 + int(seed % 50), h = 23 + int(seed % 31);
      Surface fast(w, h, layout.layout), reference(w, h, layout.layout);
      HDC fdc = fast.dc(), rdc = reference.dc();
      std::mt19937 a(seed), b(seed);
      gdi::raster::setPath(gdi::raster::Path::Fast);
      for (int i = 0; i < 6; ++i) randomOperation(fdc, a, w, h);
      gdi::raster::setPath(gdi::raster::Path::Reference);
      for (int i = 0; i < 6; ++i) randomOperation(rdc, b, w, h);
      gdi::raster::setPath(gdi::raster::Path::Fast);
      gdi::deleteDC(fdc);
      gdi::deleteDC(rdc);
      // Compares the whole buffers, row padding and tail included, so a stray write by one path
      // fails here too.
      ASSERT_EQ(fast.pixels, reference.pixels) << layout.name << ", seed " << seed;
    }
  }
}

// A converting present reads only the damage's boxes of a surface filled with one value: every
// pixel that drawing changes after the fill must lie in a box, on both paths and in every layout,
// an opaque line of text's whole box (its spaces at either end too) as well as its glyphs.
TEST_F(GdiTest, EveryPixelDrawnAfterAFillLiesInsideTheDamage) {
  // One generator serves all layouts, paths and rounds, so a failing round can be repeated only by
  // running those before it.
  std::mt19937 rng(3);
  constexpr int kW = 90, kH = 40;
  for (const gdi::LayoutInfo& layout : gdi::kLayouts)
    for (auto path : {gdi::raster::Path::Reference, gdi::raster::Path::Fast})
      for (int round = 0; round < 150; ++round) {
        gdi::raster::setPath(path);
        Surface s(kW, kH, layout.layout);
        gdi::Damage damage;
        // Set before the context is made from the target, so that the fill and the drawing are
        // both recorded.
        s.target.damage = &damage;
        HDC dc = s.dc();
        PatBlt(dc, 0, 0, kW, kH, BLACKNESS);
        if (round % 2) {
          randomOperation(dc, rng, kW, kH);
        } else {
          RECT rc{int(rng() % 60) - 20, int(rng() % 40) - 10, kW, kH};
          SetBkMode(dc, OPAQUE);
          // Red on the black fill makes the text's background count as changed pixels, the spaces
          // at either end included.
          SetBkColor(dc, RGB(255, 0, 0));
          DrawText(dc, "  (7) ", -1, &rc, DT_LEFT | DT_SINGLELINE);
        }
        gdi::deleteDC(dc);
        ASSERT_TRUE(damage.uniform);
        for (int y = 0; y < kH; ++y)
          for (int x = 0; x < kW; ++x) {
            // A pixel drawn in the fill's own value needs no box, because a reader that assumes
            // the fill is still right about it.
            if (gdi::raster::loadPixel(s.target, x, y) == damage.value) continue;
            bool inside = false;
            for (int i = 0; i < damage.boxes; ++i) {
              const gdi::Damage::Box& b = damage.box[i];
              inside = inside || (x >= b.left && x < b.right && y >= b.top && y < b.bottom);
            }
            ASSERT_TRUE(inside) << "pixel " << x << "," << y << " in " << layout.name << ", round " << round << ", "
                                << (path == gdi::raster::Path::Fast ? "fast" : "reference") << " path";
          }
      }
  gdi::raster::setPath(gdi::raster::Path::Fast);
}

TEST_F(GdiTest, FillsStayInsideTheSurfaceAndLeaveRowPaddingAlone) {
  for (const gdi::LayoutInfo& layout : gdi::kLayouts) {
    Surface s(10, 6, layout.layout, 8);
    HDC dc = s.dc();
    PatBlt(dc, -100, -100, 1000, 1000, WHITENESS);
    gdi::deleteDC(dc);
    const int size = layout.bytesPerPixel, bytes = 10 * size;
    const uint32_t white = gdi::whitePixel(layout.layout);
    for (int y = 0; y < 6; ++y) {
      const uint8_t* row = s.pixels.data() + y * s.target.pitch;
      // Takes the expected pixel apart lowest byte first: white in 10-10-10 is 0x3FFFFFFF, so its
      // bytes are FF, FF, FF, 3F.
      for (int x = 0; x < bytes; ++x) ASSERT_EQ(row[x], uint8_t(white >> (8 * (x % size)))) << layout.name;
      for (int x = bytes; x < s.target.pitch; ++x) ASSERT_EQ(row[x], 0x5A) << "padding, " << layout.name;
    }
    for (size_t i = size_t(s.target.pitch) * 6; i < s.pixels.size(); ++i) ASSERT_EQ(s.pixels[i], 0x5A);
  }
}

TEST_F(GdiTest, RectangleExcludesRightAndBottomAndOutlinesInside) {
  Surface s(20, 20, gdi::PixelLayout::Xrgb8888);
  HDC dc = s.dc();
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, red);
  Rectangle(dc, 2, 3, 12, 10);
  SelectObject(dc, old);
  DeleteObject(red);
  // Drops the top byte, which holds no colour in this layout.
  auto at = [&](int x, int y) { return gdi::raster::loadPixel(s.target, x, y) & 0xFFFFFF; };
  EXPECT_EQ(at(2, 3), 0x000000u);
  // The box 2, 3, 12, 10 covers x 2 to 11 and y 3 to 9, so this is its last pixel, and the filling
  // spans 3 to 10 by 4 to 8.
  EXPECT_EQ(at(11, 9), 0x000000u);
  EXPECT_EQ(at(12, 9), 0xFFFFFFu) << "right edge excluded";
  EXPECT_EQ(at(11, 10), 0xFFFFFFu) << "bottom edge excluded";
  EXPECT_EQ(at(3, 4), 0xFF0000u);
  EXPECT_EQ(at(10, 8), 0xFF0000u);
  gdi::deleteDC(dc);
}

TEST_F(GdiTest, EllipseIsSymmetricWithinItsBox) {
  Surface s(100, 100, gdi::PixelLayout::Xrgb8888);
  HDC dc = s.dc();
  PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, red);
  Ellipse(dc, 0, 0, 100, 100);
  SelectObject(dc, old);
  DeleteObject(red);
  auto at = [&](int x, int y) { return gdi::raster::loadPixel(s.target, x, y) & 0xFFFFFF; };
  EXPECT_EQ(at(0, 0), 0u) << "corners outside";
  EXPECT_EQ(at(99, 99), 0u);
  EXPECT_EQ(at(50, 50), 0xFF0000u);
  EXPECT_EQ(at(0, 50), 0u) << "the outline is black";
  EXPECT_EQ(at(1, 50), 0xFF0000u);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // Columns 0 to 99 mirror as x and 99 - x, so an ellipse shifted by one pixel fails even if
      // its shape is right.
      ASSERT_EQ(at(x, y), at(99 - x, y)) << x << "," << y;
      ASSERT_EQ(at(x, y), at(x, 99 - y)) << x << "," << y;
    }
  gdi::deleteDC(dc);
}

TEST_F(GdiTest, ColoursMapToEachLayout) {
  using L = gdi::PixelLayout;
  // Narrow channels keep their top bits: in 5-6-5, RGB(8, 4, 8) is 1 in each channel, 0x0800 +
  // 0x0020 + 0x0001 = 0x0821. In 5-5-5 a green of 7 falls to 0. In 10-10-10, 128 becomes 128 * 4 +
  // 2 = 0x202, which shifted up by 20 is 0x20200000. The last indexed case is a near red that must
  // find the same entry as pure red.
  struct Case {
    L layout;
    COLORREF color;
    uint32_t value;
  } cases[] = {{L::Rgb565, RGB(255, 255, 255), 0xFFFF},
               {L::Rgb565, RGB(255, 0, 0), 0xF800},
               {L::Rgb565, RGB(8, 4, 8), 0x0821},
               {L::Rgb555, RGB(255, 255, 255), 0x7FFF},
               {L::Rgb555, RGB(0, 255, 0), 0x03E0},
               {L::Rgb555, RGB(8, 7, 8), 0x0401},
               {L::Rgb888, RGB(1, 2, 3), 0x010203},
               {L::Xrgb8888, RGB(255, 0, 0), 0xFF0000},
               // Ten bits a channel: the top two repeated below, so that white is every bit.
               {L::Xrgb2101010, RGB(255, 255, 255), 0x3FFFFFFF},
               {L::Xrgb2101010, RGB(128, 0, 0), 0x20200000},
               {L::Xrgb2101010, RGB(1, 2, 3), 0x0040200C},
               {L::Indexed8, RGB(255, 0, 0), 249},
               {L::Indexed8, RGB(0, 0, 0), 0},
               {L::Indexed8, RGB(255, 255, 255), 255},
               {L::Indexed8, RGB(250, 5, 5), 249}};
  for (const Case& c : cases) {
    gdi::Target t;
    t.layout = c.layout;
    EXPECT_EQ(gdi::mapColor(t, c.color), c.value) << gdi::layoutInfo(c.layout).name << " " << std::hex << c.color;
  }
  const struct {
    L layout;
    uint32_t white;
  } whites[] = {{L::Indexed8, 0xFF},   {L::Rgb555, 0x7FFF},     {L::Rgb565, 0xFFFF},
                {L::Rgb888, 0xFFFFFF}, {L::Xrgb8888, 0xFFFFFF}, {L::Xrgb2101010, 0x3FFFFFFF}};
  for (const auto& w : whites) EXPECT_EQ(gdi::whitePixel(w.layout), w.white) << gdi::layoutInfo(w.layout).name;
}

TEST_F(GdiTest, TextIsCentredAndMeasuredByItsGlyphs) {
  Surface s(200, 60, gdi::PixelLayout::Xrgb8888);
  HDC dc = s.dc();
  PatBlt(dc, 0, 0, 200, 60, WHITENESS);
  RECT all{0, 0, 200, 60};
  DrawText(dc, "Frame 0  (0.0 fps)", -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Measuring draws nothing and writes the text's size into the empty rectangle, so right and
  // bottom are its width and height.
  RECT calc{0, 0, 0, 0};
  DrawText(dc, "Frame 0  (0.0 fps)", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_GT(calc.right, 50);
  EXPECT_EQ(calc.bottom, gdi::defaultFont().height());
  // Starts inside out, so that with no black pixel found maxX stays -1 and the check below stops
  // the test.
  int minX = 200, maxX = -1, minY = 60, maxY = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 200; ++x)
      if ((gdi::raster::loadPixel(s.target, x, y) & 0xFFFFFF) == 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  ASSERT_GE(maxX, 0) << "black text on white";
  // The tolerance is there because the ink need not fill its line evenly: side bearings and
  // descenders move its middle off the box's.
  EXPECT_NEAR((minX + maxX) / 2.0, 100, 3);
  EXPECT_NEAR((minY + maxY) / 2.0, 30, 4);
  const int left = (200 - calc.right) / 2;
  EXPECT_GE(minX, left);
  EXPECT_LE(maxX, left + calc.right);
  gdi::deleteDC(dc);
}

TEST_F(GdiTest, WithoutAFontStartingFailsWithAReason) {
  gdi::stopFonts();
  machine.refuse("Host::fontFile");
  std::string error;
  EXPECT_FALSE(gdi::startFonts(96, &error));
  EXPECT_NE(error.find("no font"), std::string::npos) << error;
  // Nothing is reset in between, so the refusal must cover only the first start, and a failed
  // start must not block the next. This also leaves the fonts running again.
  ASSERT_TRUE(gdi::startFonts(96, &error)) << error;
}

}  // namespace
