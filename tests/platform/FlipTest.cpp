// Full-screen flipping chains on the memory host: what the screen and both buffers hold after each
// flip in every layout a display can have, with and without buffers the host shows without a copy, and every new host
// call refused.

#include <string>
#include <vector>

#include "Fixture.h"
#include "ddraw/Objects.h"

namespace {

// Runs flipping chains against the memory host and compares three things: the pixel the screen
// shows, the pixels that front and back hold when locked, and the address of the back's memory. A
// test sets the machine's modes, buffers or refusals first, then calls open(), draws with fill(),
// flips, and checks with shown() and read(). TearDown releases what is still non-null, so a test
// that opens several chains releases front and dd itself and nulls the pointers. The back pointer
// is never released separately, yet no live object may remain once front and dd are gone.
class FlipTest : public PlatformTest {
 protected:
  HWND window = nullptr;
  IDirectDraw* dd = nullptr;
  IDirectDrawSurface* front = nullptr;
  IDirectDrawSurface* back = nullptr;

  void SetUp() override {
    PlatformTest::SetUp();
    machine.modes = {{320, 240, 8}, {320, 240, 16}, {320, 240, 32}};
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
    window = CreateWindowEx(0, "Plain", "t", WS_POPUP | WS_VISIBLE, 0, 0, machine.desktop.width, machine.desktop.height,
                            nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    if (front) front->Release();
    if (dd) dd->Release();
    DestroyWindow(window);
    UnregisterClass("Plain", nullptr);
    EXPECT_EQ(ddraw::liveObjects(), 0);
    EXPECT_EQ(machine.liveBuffers(), 0) << "every buffer given back";
    // Releasing the chain and dd must also have put the display mode back.
    EXPECT_FALSE(machine.modeChanged);
    PlatformTest::TearDown();
  }
  // A chain at this depth; false when the set-up was refused.
  bool open(int bpp) {
    // Exclusive full-screen mode comes before the mode change and the flipping primary, because
    // DirectDraw ties both to it. An early return leaves whatever was created in the members for
    // TearDown.
    if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK) return false;
    if (dd->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK) return false;
    if (dd->SetDisplayMode(320, 240, DWORD(bpp)) != DD_OK) return false;
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    d.dwBackBufferCount = 1;
    if (dd->CreateSurface(&d, &front, nullptr) != DD_OK) return false;
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    return front->GetAttachedSurface(&caps, &back) == DD_OK;
  }
  void fill(IDirectDrawSurface* s, uint32_t value) {
    DDBLTFX fx{};
    fx.dwSize = sizeof fx;
    fx.dwFillColor = value;
    // A failed ASSERT here leaves only fill(), so the calling test carries on.
    ASSERT_EQ(s->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx), DD_OK);
  }
  // The pixel at x, y of a surface, and where its memory is.
  uint32_t read(IDirectDrawSurface* s, int x, int y, void** address = nullptr) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    // The marker differs from every pixel value the tests expect, so a refused lock shows up as a
    // mismatch; *address is then left untouched.
    if (s->Lock(nullptr, &d, DDLOCK_WAIT, nullptr) != DD_OK) return 0xDEADBEEF;
    gdi::Target t;
    t.pixels = static_cast<uint8_t*>(d.lpSurface);
    t.pitch = d.lPitch;
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    // The layout comes from the bit count and masks the lock reports, so one reader serves every
    // depth. The format must be one findLayout knows, as its result is dereferenced directly.
    t.layout = *gdi::findLayout(int(f.dwRGBBitCount), f.dwRBitMask, f.dwGBitMask, f.dwBBitMask);
    const uint32_t v = gdi::raster::loadPixel(t, x, y);
    if (address) *address = d.lpSurface;
    s->Unlock(d.lpSurface);
    return v;
  }
  uint32_t shown(int x, int y) { return machine.pixel(user::hostWindowOf(window), x, y); }
};

// One display format with two test colours. a and b are raw surface values, while shownA and
// shownB are 0xRRGGBB: in 5-5-5, 0x7C00 has all five red bits set and shows as 0xFF0000.
struct Screen {
  const char* name;
  host::Mode mode;
  uint32_t a, b;            // two pixel values
  uint32_t shownA, shownB;  // as the screen shows them
};
// 8 bits: indices of the system palette's static colours (dark red, dark green).
const Screen kScreens[] = {
    {"8-bit", {320, 240, 8}, 1, 2, 0x800000, 0x008000},
    {"5-5-5", {320, 240, 16, 0x7C00, 0x03E0, 0x001F}, 0x7C00, 0x03E0, 0xFF0000, 0x00FF00},
    {"5-6-5", {320, 240, 16}, 0xF800, 0x07E0, 0xFF0000, 0x00FF00},
    {"8-8-8", {320, 240, 32}, 0x00FF0000, 0x0000FF00, 0xFF0000, 0x00FF00},
    {"10-10-10", {320, 240, 32, 0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00000, 0x000FFC00, 0xFF0000, 0x00FF00}};

// With stores X and Y, a is drawn in X and flipped to the front, then b is drawn in Y and flipped.
// X is the back again, still holding a at its first address.
TEST_F(FlipTest, AfterAFlipTheBackHoldsWhatTheFrontHeld) {
  for (bool buffers : {true, false}) {
    for (const Screen& d : kScreens) {
      SCOPED_TRACE(std::string(d.name) + (buffers ? " with buffers" : " without buffers"));
      // These are set before open(), since the chain asks the host for its buffers while it is
      // being created.
      machine.buffers = buffers;
      machine.traces.clear();
      machine.modes = {d.mode};
      ASSERT_TRUE(open(d.mode.bitsPerPixel));
      void* backBefore = nullptr;
      fill(back, d.a);
      read(back, 0, 0, &backBefore);
      ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
      EXPECT_EQ(shown(5, 7), d.shownA);
      fill(back, d.b);
      ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
      EXPECT_EQ(shown(319, 239), d.shownB);
      void* backNow = nullptr;
      EXPECT_EQ(read(back, 3, 4, &backNow), d.a) << "the back holds the frame shown before";
      EXPECT_EQ(read(front, 3, 4), d.b);
      // Only pixels of the framebuffer's own layout are shown without a copy.
      const bool framebufferLayout = d.mode == host::Mode{320, 240, 32};
      // True in one of the ten passes, 8-8-8 with buffers; the two live buffers are then the
      // front's and the back's.
      const bool zeroCopy = buffers && framebufferLayout;
      EXPECT_EQ(backNow, backBefore) << "the stores change places: two flips bring the first back";
      EXPECT_EQ(machine.liveBuffers(), zeroCopy ? 2 : 0);
      if (zeroCopy) {
        // Nothing was copied into the window's own framebuffer.
        const host::Framebuffer* fb = machine.framebuffer(user::hostWindowOf(window));
        // These three bytes are the colour of pixel 0,0; both frames are non-black, so a copy
        // would leave a bit set.
        EXPECT_EQ(fb->pixels[0] | fb->pixels[1] | fb->pixels[2], 0);
      }
      // Only 8-8-8 without buffers is expected to log; the other layouts log nothing in either
      // pass.
      EXPECT_EQ(machine.traces.size(), !buffers && framebufferLayout ? 1u : 0u) << "one line when the flip copies";
      front->Release();
      front = back = nullptr;
      dd->Release();
      dd = nullptr;
      EXPECT_EQ(machine.liveBuffers(), 0);
    }
  }
}

// Refusing the first request means no buffer was made; refusing the second leaves one that must be
// returned. Either way the chain ends with none.
TEST_F(FlipTest, ARefusedBufferFallsBackToCopyingWithTheSamePixels) {
  for (int nth : {1, 2}) {
    machine.refuse("Host::createBuffer", nth);
    machine.traces.clear();
    ASSERT_TRUE(open(32));
    EXPECT_EQ(machine.liveBuffers(), 0) << "the one that was made is given back";
    ASSERT_EQ(machine.traces.size(), 1u);
    EXPECT_NE(machine.traces[0].find("copying"), std::string::npos) << machine.traces[0];
    fill(back, 0x123456);
    ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
    EXPECT_EQ(shown(10, 10), 0x123456u);
    front->Release();
    front = back = nullptr;
    dd->Release();
    dd = nullptr;
  }
}

TEST_F(FlipTest, ARefusedShowLeavesTheScreenAndBothBuffersAsTheyWere) {
  ASSERT_TRUE(open(32));
  fill(back, 0x111111);
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  fill(back, 0x222222);
  machine.refuse("Host::showBuffer");
  // The refusal is used up by this call, so the same flip succeeds at the end of the test.
  EXPECT_NE(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(shown(1, 1), 0x111111u);
  // A failed flip must not have exchanged the stores, or these two values would be swapped.
  EXPECT_EQ(read(front, 1, 1), 0x111111u);
  EXPECT_EQ(read(back, 1, 1), 0x222222u) << "the frame not shown is still there to flip";
  ASSERT_EQ(front->Flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(shown(1, 1), 0x222222u);
}

}  // namespace
