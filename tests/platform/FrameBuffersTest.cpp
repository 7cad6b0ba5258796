// The buffers a window is shown from, by turns: the one handed out to draw in always holds the
// window as it was last shown, except where the caller said it replaces every pixel; and there
// nothing is copied.

#include "FrameBuffers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace host {
namespace {

constexpr int kW = 23, kH = 17;

struct Window {
  explicit Window(int count) : store(size_t(count), std::vector<uint32_t>(size_t(kW) * kH, 0)) {
    set.reset(count, kW, kH, 4);
    for (int i = 0; i < count; ++i) set.setPixels(i, reinterpret_cast<uint8_t*>(store[size_t(i)].data()), kW * 4);
    set.start(0);
  }
  uint32_t& at(int buffer, int x, int y) { return store[size_t(buffer)][size_t(y) * kW + size_t(x)]; }
  void draw(const FrameRect& r, uint32_t value) {
    for (int y = r.y; y < r.y + r.h; ++y)
      for (int x = r.x; x < r.x + r.w; ++x) {
        at(set.current(), x, y) = value;
        truth[size_t(y) * kW + size_t(x)] = value;
      }
  }
  bool inside(const FrameRect* r, int x, int y) const {
    return r && x >= r->x && y >= r->y && x < r->x + r->w && y < r->y + r->h;
  }
  // The buffer handed out holds the window as last shown, except in `replaced`.
  void expectUpToDate(const FrameRect* replaced, int step) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (!inside(replaced, x, y)) {
          ASSERT_EQ(at(set.current(), x, y), truth[size_t(y) * kW + size_t(x)])
              << "step " << step << ", buffer " << set.current() << ", pixel " << x << "," << y;
        }
  }
  std::vector<std::vector<uint32_t>> store;
  std::vector<uint32_t> truth = std::vector<uint32_t>(size_t(kW) * kH, 0);
  FrameBuffers set;
};

FrameRect randomRect(std::mt19937& rng) {
  std::uniform_int_distribution<int> x(-3, kW + 2), y(-3, kH + 2), w(0, kW), h(0, kH);
  FrameRect r{x(rng), y(rng), w(rng), h(rng)};
  // Only what lies in the window is drawn; what is presented may stick out of it.
  return r;
}

FrameRect clipped(FrameRect r) {
  const int x1 = std::min(r.x + r.w, kW), y1 = std::min(r.y + r.h, kH);
  r.x = std::max(r.x, 0);
  r.y = std::max(r.y, 0);
  r.w = std::max(x1 - r.x, 0);
  r.h = std::max(y1 - r.y, 0);
  return r;
}

// Random drawing, presents and hand-overs against a model of what the window shows: with two
// buffers (X11's images) and three (Wayland's), some frames shown whole, some presented several
// times before they are shown (a compositor that asks for frames slower than they come), some
// handed out with a part to replace, and the buffer handed out taken in any free order.
TEST(FrameBuffersTest, TheBufferHandedOutHoldsTheWindowAsShown) {
  for (int count : {2, 3}) {
    SCOPED_TRACE(count);
    std::mt19937 rng(7 + count);
    Window w(count);
    std::vector<FrameRect> presented;
    for (int step = 0; step < 3000; ++step) {
      FrameRect replace;
      const FrameRect* replaced = nullptr;
      if (w.set.mustSwitch()) {
        std::vector<int> free;
        for (int i = 0; i < count; ++i)
          if (i != w.set.latest()) free.push_back(i);
        const int next = free[size_t(rng() % free.size())];
        if (rng() % 2) {
          replace = clipped(randomRect(rng));
          replaced = &replace;
        }
        w.set.drawInto(next, replaced);
        ASSERT_NO_FATAL_FAILURE(w.expectUpToDate(replaced, step));
      }
      const uint32_t value = uint32_t(step + 1);
      if (replaced) {
        w.draw(*replaced, value);
        if (rng() % 2) presented.push_back(*replaced);  // what is replaced is new even unpresented
      }
      for (int k = int(rng() % 3); k > 0; --k) {
        const FrameRect r = randomRect(rng);
        w.draw(clipped(r), value);
        presented.push_back(r);
      }
      if (rng() % 4 == 0) continue;  // not shown yet: the next drawing goes on in the same buffer
      if (rng() % 10 == 0)
        w.set.shown(nullptr, 0);
      else
        w.set.shown(presented.data(), int(presented.size()));
      presented.clear();
    }
  }
}

// A frame blitted whole into a part of the window copies nothing there: pixels the caller
// replaces are left as they were, and only the rest is brought up to date.
TEST(FrameBuffersTest, WhatIsReplacedIsNotCopied) {
  Window w(2);
  const FrameRect client{3, 4, 15, 10};
  w.draw({0, 0, kW, kH}, 1);
  w.set.shown(nullptr, 0);
  w.set.drawInto(1, &client);
  ASSERT_NO_FATAL_FAILURE(w.expectUpToDate(&client, 0));
  for (int frame = 2; frame < 6; ++frame) {
    w.draw(client, uint32_t(frame));
    w.set.shown(&client, 1);
    const int next = 1 - w.set.current();
    for (int y = client.y; y < client.y + client.h; ++y)
      for (int x = client.x; x < client.x + client.w; ++x) w.at(next, x, y) = 0xDEAD;
    w.set.drawInto(next, &client);
    EXPECT_EQ(w.at(next, client.x, client.y), 0xDEADu);
    EXPECT_EQ(w.at(next, client.x + client.w - 1, client.y + client.h - 1), 0xDEADu);
    EXPECT_TRUE(w.set.outOfDate(next).empty());
    ASSERT_NO_FATAL_FAILURE(w.expectUpToDate(&client, frame));
  }
}

}  // namespace
}  // namespace host
