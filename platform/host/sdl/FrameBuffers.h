#pragma once
// The buffers one window's frames are drawn in and shown from, kept alike. A window shown from
// two or three buffers hands out one to draw in while the display reads another; the one handed
// out must hold the window as it was last shown, so it is first brought up to date from the one
// shown last, but only where it is out of date and where the caller does not replace every pixel
// anyway (a frame blitted whole into the window's client area copies nothing more).

#include <cstdint>
#include <vector>

namespace host {

struct FrameRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
};

// Adds a rectangle to a region kept as a short list of them: one already covered adds nothing, one
// that covers others replaces them, and past eight the region is their bounding box.
void addRect(std::vector<FrameRect>& region, const FrameRect& r);
// The part of a rectangle inside `width` x `height` pixels.
FrameRect clipRect(const FrameRect& r, int width, int height);

class FrameBuffers {
 public:
  static constexpr int kMost = 3;

  // `count` buffers of `width` x `height` pixels of `bytesPerPixel` bytes; their pixels are set
  // next, and `start` says which of them holds the window.
  void reset(int count, int width, int height, int bytesPerPixel);
  void setPixels(int i, uint8_t* pixels, int pitch);
  // Buffer `i` holds the window and is the one drawn into; the others hold nothing yet.
  void start(int i);

  int count() const { return count_; }
  int current() const { return current_; }  // the one handed out to draw in
  int latest() const { return latest_; }    // the one shown last
  uint8_t* pixels(int i) const { return buffers_[i].pixels; }
  int pitch(int i) const { return buffers_[i].pitch; }

  // Makes buffer `i` the one drawn into, brought up to date from the one shown last except in
  // `replaced` (null: nowhere), which the caller is to draw whole before it shows it.
  void drawInto(int i, const FrameRect* replaced);
  // The buffer drawn into is shown, new in `rects` (none: all of it) and wherever it was handed out
  // to be replaced: every other buffer is out of date there from now on.
  void shown(const FrameRect* rects, int count);
  // Whether the buffer drawn into was shown since it was handed out: the display may be reading
  // it, and the next drawing goes into another one.
  bool mustSwitch() const { return mustSwitch_; }

  // Where buffer `i` is out of date (for tests).
  const std::vector<FrameRect>& outOfDate(int i) const { return buffers_[i].stale; }

 private:
  struct Buffer {
    uint8_t* pixels = nullptr;
    int pitch = 0;
    std::vector<FrameRect> stale;  // where it differs from the window as last shown
  };
  void copyFromLatest(Buffer& to, const FrameRect& r);
  FrameRect clip(const FrameRect& r) const;

  Buffer buffers_[kMost];
  int count_ = 0, width_ = 0, height_ = 0, bytes_ = 4;
  int current_ = -1, latest_ = -1;
  bool mustSwitch_ = false;
  FrameRect replaced_;  // what the caller replaces in the buffer handed out
};

}  // namespace host
