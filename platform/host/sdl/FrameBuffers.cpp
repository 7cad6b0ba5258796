/*
 * Each buffer carries a list of stale rectangles, and copying those from the buffer shown last is
 * what brings it level with the window. A cycle starts with reset, setPixels for each buffer and
 * start; after that drawInto and shown alternate. drawInto empties the chosen buffer's list, and
 * shown adds the new areas to the lists of the others, so the buffer in latest_ has nothing stale
 * and can serve as the source.
 */
#include "FrameBuffers.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

// A rectangle's list stays short: past this many, what is out of date is their bounding box.
constexpr size_t kMostRects = 8;

bool contains(const FrameRect& outer, const FrameRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

FrameRect bounding(const FrameRect& a, const FrameRect& b) {
  const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

// Rectangles that do not meet give a zero or negative width or height, so callers test empty()
// before using the result.
FrameRect intersection(const FrameRect& a, const FrameRect& b) {
  const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
  return {x, y, std::min(a.x + a.w, b.x + b.w) - x, std::min(a.y + a.h, b.y + b.h) - y};
}

}  // namespace

void addRect(std::vector<FrameRect>& region, const FrameRect& r) {
  if (r.empty()) return;
  for (const FrameRect& s : region)
    if (contains(s, r)) return;
  region.erase(std::remove_if(region.begin(), region.end(), [&](const FrameRect& s) { return contains(r, s); }),
               region.end());
  if (region.size() < kMostRects) {
    region.push_back(r);
    return;
  }
  // The box may also take in pixels that are up to date; that costs extra copying but loses no
  // stale area.
  FrameRect all = r;
  for (const FrameRect& s : region) all = bounding(all, s);
  region.assign(1, all);
}

FrameRect clipRect(const FrameRect& r, int width, int height) {
  FrameRect c = intersection(r, {0, 0, width, height});
  if (c.empty()) c = {};
  return c;
}

void FrameBuffers::reset(int count, int width, int height, int bytesPerPixel) {
  count_ = std::clamp(count, 0, kMost);
  width_ = width;
  height_ = height;
  bytes_ = bytesPerPixel;
  for (Buffer& b : buffers_) {
    b.pixels = nullptr;
    b.pitch = 0;
    b.stale.clear();
  }
  current_ = latest_ = -1;
  mustSwitch_ = false;
  replaced_ = {};
}

void FrameBuffers::setPixels(int i, uint8_t* pixels, int pitch) {
  buffers_[i].pixels = pixels;
  buffers_[i].pitch = pitch;
}

void FrameBuffers::start(int i) {
  for (int k = 0; k < count_; ++k) {
    buffers_[k].stale.clear();
    if (k != i) buffers_[k].stale.push_back({0, 0, width_, height_});
  }
  current_ = latest_ = i;
  mustSwitch_ = false;
  replaced_ = {};
}

FrameRect FrameBuffers::clip(const FrameRect& r) const { return intersection(r, {0, 0, width_, height_}); }

// Does no bounds check: stale rectangles are clipped to the window before they are stored. Rows
// are addressed separately because the two pitches may differ.
void FrameBuffers::copyFromLatest(Buffer& to, const FrameRect& r) {
  if (r.empty()) return;
  const Buffer& from = buffers_[latest_];
  const size_t bytes = size_t(r.w) * size_t(bytes_);
  const size_t offset = size_t(r.x) * size_t(bytes_);
  for (int y = r.y; y < r.y + r.h; ++y)
    std::memcpy(to.pixels + size_t(y) * size_t(to.pitch) + offset,
                from.pixels + size_t(y) * size_t(from.pitch) + offset, bytes);
}

void FrameBuffers::drawInto(int i, const FrameRect* replaced) {
  mustSwitch_ = false;
  replaced_ = replaced ? clip(*replaced) : FrameRect{};
  if (replaced_.empty()) replaced_ = {};
  current_ = i;
  Buffer& b = buffers_[i];
  // The buffer shown last already holds the window, and with none shown yet there is no source to
  // copy from.
  if (i == latest_ || latest_ < 0) {
    b.stale.clear();
    return;
  }
  // What is out of date, less what is replaced: up to four bands around the replaced part.
  const FrameRect& q = replaced_;
  for (const FrameRect& s : b.stale) {
    const FrameRect in = intersection(s, q);
    if (in.empty()) {
      copyFromLatest(b, s);
      continue;
    }
    // With s = {0,0,100,100} and q = {20,30,50,40}, the bands are {0,0,100,30}, {0,70,100,30},
    // {0,30,20,40} and {70,30,30,40}. A band without area is skipped by copyFromLatest.
    copyFromLatest(b, {s.x, s.y, s.w, in.y - s.y});                           // above
    copyFromLatest(b, {s.x, in.y + in.h, s.w, s.y + s.h - (in.y + in.h)});    // below
    copyFromLatest(b, {s.x, in.y, in.x - s.x, in.h});                         // left
    copyFromLatest(b, {in.x + in.w, in.y, s.x + s.w - (in.x + in.w), in.h});  // right
  }
  b.stale.clear();
}

void FrameBuffers::shown(const FrameRect* rects, int count) {
  if (current_ < 0) return;
  for (int k = 0; k < count_; ++k) {
    if (k == current_) continue;
    Buffer& other = buffers_[k];
    if (count <= 0) {
      other.stale.assign(1, {0, 0, width_, height_});
      continue;
    }
    for (int r = 0; r < count; ++r) addRect(other.stale, clip(rects[r]));
    // The replaced part was not copied in drawInto, so the others must take it as stale even when
    // the caller's rects leave it out.
    addRect(other.stale, replaced_);
  }
  replaced_ = {};
  latest_ = current_;
  mustSwitch_ = true;
}

}  // namespace host
