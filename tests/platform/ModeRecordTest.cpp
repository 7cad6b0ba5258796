// What giving a display mode back puts on the screen, decided from the display's record: only what a
// Vorbel changed, only where the screen still shows a Vorbel's mode, and the desktop's own only
// when the last holder lets go.

#include <gtest/gtest.h>

#include "ModeRecord.h"

namespace host::x11 {
namespace {

// Modes of the test screen by id: 1 is the desktop's 1024x768, 2 640x480, 3 800x600, 4 320x240.
Crtc crtc(unsigned long id, unsigned long mode, int x = 0) {
  static const Size sizes[] = {{0, 0}, {1024, 768}, {640, 480}, {800, 600}, {320, 240}};
  return Crtc{id, x, 0, mode, sizes[mode], 1, {id + 100}};
}

Configuration screen(std::vector<Crtc> crtcs) {
  Configuration c;
  for (const Crtc& k : crtcs) {
    c.screen.width = std::max(c.screen.width, k.x + k.size.width);
    c.screen.height = std::max(c.screen.height, k.size.height);
  }
  c.mmWidth = c.screen.width / 4;
  c.mmHeight = c.screen.height / 4;
  c.crtcs = std::move(crtcs);
  return c;
}

struct Case {
  const char* what;
  Configuration original, before, now;
  Size mine;
  bool last;
  std::vector<Size> asked;
  Configuration want;
};

TEST(ModeRecord, GivingBackPutsBackOnlyWhatAVorbelChanged) {
  const Configuration desktop = screen({crtc(1, 1)});
  const Size vga{640, 480}, svga{800, 600};
  const Case cases[] = {
      {"the last holder, the screen showing its mode",
       desktop,
       desktop,
       screen({crtc(1, 2)}),
       vga,
       true,
       {vga},
       desktop},
      {"ended before the mode changed", desktop, desktop, desktop, vga, true, {vga}, desktop},
      {"the user set another mode meanwhile",
       desktop,
       desktop,
       screen({crtc(1, 3)}),
       vga,
       true,
       {vga},
       screen({crtc(1, 3)})},
      {"another holder's mode was there before, and it still holds",
       desktop,
       screen({crtc(1, 2)}),
       screen({crtc(1, 3)}),
       svga,
       false,
       {vga, svga},
       screen({crtc(1, 2)})},
      {"another holder changed the mode after this one, and still holds",
       desktop,
       desktop,
       screen({crtc(1, 3)}),
       vga,
       false,
       {vga, svga},
       screen({crtc(1, 3)})},
      {"the last holder, the screen showing the mode of a holder that went",
       desktop,
       screen({crtc(1, 3)}),
       screen({crtc(1, 3)}),
       vga,
       true,
       {svga, vga},
       desktop},
      {"the mode of a holder that went, which was there before this one's",
       desktop,
       screen({crtc(1, 3)}),
       screen({crtc(1, 2)}),
       vga,
       true,
       {svga, vga},
       desktop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Configuration got = planRestore(c.original, c.before, c.now, c.mine, c.last, c.asked);
    EXPECT_TRUE(got.sameAs(c.want));
    EXPECT_EQ(got.mmWidth, c.want.mmWidth);
  }
}

TEST(ModeRecord, OnlyTheScreensTheUserLeftAloneComeBack) {
  // Two CRTCs side by side: the first shows this holder's mode, the second a mode the user chose.
  const Configuration desktop = screen({crtc(1, 1), crtc(2, 1, 1024)});
  const Configuration now = screen({crtc(1, 2), crtc(2, 4, 1024)});
  const Configuration got = planRestore(desktop, desktop, now, {640, 480}, true, {{640, 480}});
  ASSERT_EQ(got.crtcs.size(), 2u);
  EXPECT_TRUE(got.crtcs[0].sameAs(desktop.crtcs[0]));
  EXPECT_TRUE(got.crtcs[1].sameAs(now.crtcs[1]));
  EXPECT_EQ(got.screen, now.screen);  // not the desktop's: one screen is not back in it
}

TEST(ModeRecord, TheRecordReadsBackAsWrittenAndRefusesWhatIsCutShort) {
  const Configuration desktop = screen({crtc(1, 1), crtc(2, 0, 1024)});
  const std::vector<long> data = desktop.serialise();
  Configuration back;
  ASSERT_TRUE(Configuration::parse(data, &back));
  EXPECT_TRUE(back.sameAs(desktop));
  EXPECT_EQ(back.crtcs[0].size, desktop.crtcs[0].size);
  for (size_t n = 0; n < data.size(); ++n)
    EXPECT_FALSE(Configuration::parse(std::vector<long>(data.begin(), data.begin() + long(n)), &back)) << n;
  std::vector<long> other = data;
  other[0] = 2;  // a record of another version
  EXPECT_FALSE(Configuration::parse(other, &back));
}

}  // namespace
}  // namespace host::x11
