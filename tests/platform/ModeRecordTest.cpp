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
    const Configuration got = planRestore(c.original, c.before, c.now, c.mine, c.last, c.asked, 1);
    EXPECT_TRUE(got.sameAs(c.want));
    EXPECT_EQ(got.mmWidth, c.want.mmWidth);
  }
}

TEST(ModeRecord, OnlyTheScreensTheUserLeftAloneComeBack) {
  // Two CRTCs side by side: the first shows this holder's mode, the second a mode the user chose.
  const Configuration desktop = screen({crtc(1, 1), crtc(2, 1, 1024)});
  const Configuration now = screen({crtc(1, 2), crtc(2, 4, 1024)});
  const Configuration got = planRestore(desktop, desktop, now, {640, 480}, true, {{640, 480}}, 1);
  ASSERT_EQ(got.crtcs.size(), 2u);
  EXPECT_TRUE(got.crtcs[0].sameAs(desktop.crtcs[0]));
  EXPECT_TRUE(got.crtcs[1].sameAs(now.crtcs[1]));
  // Not the desktop's, as one screen is not back in it, but tall enough for the one that is.
  EXPECT_EQ(got.screen, (Size{now.screen.width, 768}));
}

// A change is three steps (the CRTC off, the screen's size, the CRTC on in the new mode): an end
// between them leaves the CRTC it was made on switched off, which comes back as it was.
TEST(ModeRecord, AChangeCutShortBetweenItsStepsIsUndone) {
  const Configuration desktop = screen({crtc(1, 1)});
  const Size vga{640, 480}, svga{800, 600};
  Configuration off = desktop;
  off.crtcs[0].mode = 0;
  off.crtcs[0].size = {};
  off.crtcs[0].outputs.clear();
  Configuration offAndSmall = off;
  offAndSmall.screen = {640, 480};
  struct Cut {
    const char* what;
    Configuration before, now;
    bool last;
    Configuration want;
  };
  const Cut cases[] = {
      {"off, the screen as it was", desktop, off, true, desktop},
      {"off, the screen already of the new size", desktop, offAndSmall, true, desktop},
      {"off while another holds its mode", screen({crtc(1, 3)}), offAndSmall, false, screen({crtc(1, 3)})},
  };
  for (const Cut& c : cases) {
    SCOPED_TRACE(c.what);
    const Configuration got = planRestore(desktop, c.before, c.now, vga, c.last, {vga, svga}, 1);
    EXPECT_TRUE(got.sameAs(c.want));
  }
  // A CRTC off that the change was not made on is the user's: it stays off.
  const Configuration two = screen({crtc(1, 1), crtc(2, 1, 1024)});
  Configuration userOff = screen({crtc(1, 2), crtc(2, 1, 1024)});
  userOff.crtcs[1] = Crtc{2, 0, 0, 0, {}, 1, {}};
  const Configuration got = planRestore(two, two, userOff, vga, true, {vga}, 1);
  ASSERT_EQ(got.crtcs.size(), 2u);
  EXPECT_TRUE(got.crtcs[0].sameAs(two.crtcs[0]));
  EXPECT_EQ(got.crtcs[1].mode, 0u);
}

TEST(ModeRecord, NothingIsSwitchedOffAndEveryCrtcFitsTheScreen) {
  const Size vga{640, 480};
  // A record whose desktop had the CRTC off: the CRTC showing a Vorbel's mode is left on.
  Configuration dark = screen({crtc(1, 1)});
  dark.crtcs[0] = Crtc{1, 0, 0, 0, {}, 1, {}};
  const Configuration now = screen({crtc(1, 2)});
  for (bool last : {true, false}) {
    const Configuration got = planRestore(dark, dark, now, vga, last, {vga}, 1);
    EXPECT_NE(got.crtcs[0].mode, 0u) << last;
  }
  // The first CRTC comes back at 1024 x 768 beside a second the user set at 320 x 240 while the
  // change had shrunk the screen to 640 x 480: the screen grows to hold both.
  const Configuration two = screen({crtc(1, 1), crtc(2, 1, 1024)});
  Configuration cut = screen({crtc(1, 0), crtc(2, 4, 640)});
  cut.crtcs[0] = Crtc{1, 0, 0, 0, {}, 1, {}};
  cut.screen = {960, 480};
  const Configuration got = planRestore(two, two, cut, vga, true, {vga}, 1);
  EXPECT_TRUE(got.crtcs[0].sameAs(two.crtcs[0]));
  EXPECT_EQ(got.screen, (Size{1024, 768}));
  EXPECT_GT(got.mmWidth, 0);
}

// The server of these tests: two CRTCs (1, 2), two outputs (101, 102), the modes of crtc().
Resources server() {
  Resources r;
  r.crtcs = {1, 2};
  r.outputs = {101, 102};
  r.modes = {{1, {1024, 768}}, {2, {640, 480}}, {3, {800, 600}}, {4, {320, 240}}};
  r.least = {320, 200};
  r.most = {4096, 4096};
  return r;
}

TEST(ModeRecord, ARecordIsBelievedOnlyWhereTheServerCouldShowIt) {
  const Configuration desktop = screen({crtc(1, 1), crtc(2, 1, 1024)});
  EXPECT_TRUE(desktop.possibleOn(server()));
  struct Crafted {
    const char* what;
    void (*change)(Configuration&);
  };
  const Crafted cases[] = {
      {"a CRTC the server has not", [](Configuration& c) { c.crtcs[1].id = 7; }},
      {"a CRTC twice", [](Configuration& c) { c.crtcs[1].id = 1; }},
      {"an output the server has not", [](Configuration& c) { c.crtcs[0].outputs = {109}; }},
      {"an output on two CRTCs", [](Configuration& c) { c.crtcs[1].outputs = {101}; }},
      {"a CRTC on with no output", [](Configuration& c) { c.crtcs[0].outputs.clear(); }},
      {"a CRTC off with an output", [](Configuration& c) { c.crtcs[1].mode = 0; }},
      {"a mode the server has not", [](Configuration& c) { c.crtcs[0].mode = 9; }},
      {"a mode of another size",
       [](Configuration& c) {
         c.crtcs[0].size = {320, 240};
       }},
      {"a CRTC outside the screen", [](Configuration& c) { c.crtcs[1].x = 1100; }},
      {"a screen larger than the server takes",
       [](Configuration& c) {
         c.screen = {8192, 768};
       }},
      {"a screen smaller than the server takes",
       [](Configuration& c) {
         c.screen = {100, 100};
       }},
      {"no rotation", [](Configuration& c) { c.crtcs[0].rotation = 0; }},
      {"two rotations", [](Configuration& c) { c.crtcs[0].rotation = 3; }},
  };
  for (const Crafted& c : cases) {
    Configuration crafted = desktop;
    c.change(crafted);
    EXPECT_FALSE(crafted.possibleOn(server())) << c.what;
  }
}

TEST(ModeRecord, TheRecordReadsBackAsWrittenAndRefusesWhatIsCutShortOrOutOfRange) {
  const Configuration desktop = screen({crtc(1, 1), crtc(2, 0, 1024)});
  const std::vector<long> data = desktop.serialise();
  Configuration back;
  size_t at = 0;
  ASSERT_TRUE(Configuration::parse(data, &at, &back));
  EXPECT_EQ(at, data.size());
  EXPECT_TRUE(back.sameAs(desktop));
  EXPECT_EQ(back.crtcs[0].size, desktop.crtcs[0].size);
  for (size_t n = 0; n < data.size(); ++n) {
    at = 0;
    EXPECT_FALSE(Configuration::parse(std::vector<long>(data.begin(), data.begin() + long(n)), &at, &back)) << n;
  }
  // By index into the record: the version, the screen's width, the count of CRTCs, a CRTC's x,
  // its mode's width, its count of outputs, and an output.
  const std::pair<size_t, long> wrong[] = {{0, 2},        {1, 0},   {1, 1L << 40},  {5, -1}, {5, 1L << 20},
                                           {7, 1L << 20}, {10, -5}, {13, 1L << 30}, {14, 0}};
  for (auto [index, value] : wrong) {
    std::vector<long> other = data;
    other[index] = value;
    at = 0;
    EXPECT_FALSE(Configuration::parse(other, &at, &back)) << index << " = " << value;
  }
  // A holder's hold, as the program hands it to its guardian.
  Hold hold{0x400001, 0x600003, {640, 480}, 1, desktop, screen({crtc(1, 3)})};
  Hold read;
  ASSERT_TRUE(Hold::parse(hold.serialise(), &read));
  EXPECT_EQ(read.holder, hold.holder);
  EXPECT_EQ(read.shown, hold.shown);
  EXPECT_EQ(read.size, hold.size);
  EXPECT_EQ(read.crtc, hold.crtc);
  EXPECT_TRUE(read.original.sameAs(hold.original));
  EXPECT_TRUE(read.before.sameAs(hold.before));
  std::vector<long> longer = hold.serialise();
  longer.push_back(0);
  EXPECT_FALSE(Hold::parse(longer, &read));
}

}  // namespace
}  // namespace host::x11
