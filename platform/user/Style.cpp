#include "Style.h"

#include <algorithm>
#include <cstring>

#include "gdi/DeviceContext.h"
#include "winuser.h"

namespace user::style {

namespace {

// Takes logical coordinates and adds the context's origin itself, because the raster layer works
// in target pixels. The selected brush and pen play no part, and an unknown handle draws nothing.
void fillRaw(HDC dc, int l, int t, int r, int b, COLORREF color) {
  gdi::DeviceContext* d = gdi::lookup(dc);
  if (!d) return;
  gdi::raster::fillRect(d->target, d->clip,
                        gdi::raster::Rect{l + d->originX, t + d->originY, r + d->originX, b + d->originY},
                        gdi::mapColor(d->target, color));
}

void hline(HDC dc, int x0, int x1, int y, COLORREF c) { fillRaw(dc, x0, y, x1, y + 1, c); }
void vline(HDC dc, int x, int y0, int y1, COLORREF c) { fillRaw(dc, x, y0, x + 1, y1, c); }

// One ring a pixel wide: top and left in `tl`, bottom and right in `br`.
void ring(HDC dc, const RECT& r, COLORREF tl, COLORREF br) {
  // Top and left stop one pixel short, so the top right and bottom left corners take the `br`
  // colour. In a ring 10 wide from 0, the top line covers 0 to 8 and the right line owns column 9.
  hline(dc, r.left, r.right - 1, r.top, tl);
  vline(dc, r.left, r.top, r.bottom - 1, tl);
  hline(dc, r.left, r.right, r.bottom - 1, br);
  vline(dc, r.right - 1, r.top, r.bottom - 1, br);
}

RECT inset(RECT r, int n) {
  r.left += n;
  r.top += n;
  r.right -= n;
  r.bottom -= n;
  return r;
}

// A ring `width` pixels wide, made of rings a pixel wide.
void band(HDC dc, const RECT& r, COLORREF tl, COLORREF br, int width) {
  for (int k = 0; k < width; ++k) ring(dc, inset(r, k), tl, br);
}

// The pixels of one row, each run of one colour drawn at once.
class Row {
 public:
  Row(HDC dc, int y) : dc_(dc), y_(y) {}
  ~Row() { flush(); }
  Row(const Row&) = delete;
  Row& operator=(const Row&) = delete;
  void put(int x, COLORREF c) {
    if (open_ && x == end_ && c == color_) {
      ++end_;
      return;
    }
    flush();
    open_ = true, start_ = x, end_ = x + 1, color_ = c;
  }

 private:
  void flush() {
    if (open_) fillRaw(dc_, start_, y_, end_, y_ + 1, color_);
    open_ = false;
  }
  HDC dc_;
  int y_;
  bool open_ = false;
  int start_ = 0, end_ = 0;
  COLORREF color_ = 0;
};

// The radio button's circle, `d` pixels across at x, y: an outer ring and an inner ring, each lit
// from the top left, and the face inside; a black dot `dot` pixels across in the middle (0: none).
// A pixel is in a circle by its centre, compared at twice the scale so that every size is whole
// numbers; the top-left half is where x + y is below the middle's (on the diagonal, its upper end).
void circle(HDC dc, int x, int y, int d, bool pressed, int dot) {
  const int l = line();
  const int outer = d * d, inner = (d - 2 * l) * (d - 2 * l), face = (d - 4 * l) * (d - 4 * l);
  for (int j = 0; j < d; ++j) {
    Row row(dc, y + j);
    for (int i = 0; i < d; ++i) {
      const int dx = 2 * i + 1 - d, dy = 2 * j + 1 - d, q = dx * dx + dy * dy;
      if (q >= outer) continue;
      const bool upper = dx + dy < 0 || (dx + dy == 0 && dy < 0);
      COLORREF c = pressed ? kFace : kWindow;
      if (q < dot * dot)
        c = kDark;
      else if (q >= inner)
        c = upper ? kShadow : kHighlight;
      else if (q >= face)
        c = upper ? kDark : kFace;
      row.put(x + i, c);
    }
  }
}

// The close box's cross, `w` x `h` at x, y: two strokes from corner to corner, each `stroke`
// pixels wide on every row.
void cross(HDC dc, int x, int y, int w, int h, int stroke) {
  for (int j = 0; j < h; ++j) {
    const int a = h > 1 ? (2 * j * (w - stroke) + h - 1) / (2 * (h - 1)) : 0;
    fillRaw(dc, x + a, y + j, x + a + stroke, y + j + 1, kDark);
    fillRaw(dc, x + w - stroke - a, y + j, x + w - a, y + j + 1, kDark);
  }
}

}  // namespace

int px(int n) { return (n * gdi::fontDpi() + 48) / 96; }
int line() { return std::max(1, (gdi::fontDpi() + 48) / 96); }

void fill(HDC dc, const RECT& r, COLORREF color) { fillRaw(dc, r.left, r.top, r.right, r.bottom, color); }

void bevel(HDC dc, const RECT& r, Bevel kind) {
  const int l = line();
  switch (kind) {
    case Bevel::Raised:
      band(dc, r, kHighlight, kDark, l);
      band(dc, inset(r, l), kLight, kShadow, l);
      break;
    case Bevel::Pressed:
      band(dc, r, kDark, kHighlight, l);
      band(dc, inset(r, l), kShadow, kLight, l);
      break;
    case Bevel::Sunken:
      band(dc, r, kShadow, kHighlight, l);
      band(dc, inset(r, l), kDark, kLight, l);
      break;
    case Bevel::Etched:
      band(dc, r, kShadow, kHighlight, l);
      band(dc, inset(r, l), kHighlight, kShadow, l);
      break;
    case Bevel::WindowFrame:
      band(dc, r, kLight, kDark, l);
      band(dc, inset(r, l), kHighlight, kShadow, l);
      band(dc, inset(r, 2 * l), kFace, kFace, l);
      break;
    case Bevel::Flat: band(dc, r, kShadow, kShadow, l); break;
  }
}

// Dots a line thick, as far apart as they are wide.
void focusRect(HDC dc, const RECT& r) {
  const int l = line();
  for (int x = r.left; x < r.right; x += 2 * l) {
    const int e = std::min<int>(x + l, r.right);
    fillRaw(dc, x, r.top, e, r.top + l, kDark);
    fillRaw(dc, x, r.bottom - l, e, r.bottom, kDark);
  }
  for (int y = r.top; y < r.bottom; y += 2 * l) {
    const int e = std::min<int>(y + l, r.bottom);
    fillRaw(dc, r.left, y, r.left + l, e, kDark);
    fillRaw(dc, r.right - l, y, r.right, e, kDark);
  }
}

void label(HDC dc, RECT r, const char* text, unsigned format, COLORREF color, bool disabled) {
  const int mode = SetBkMode(dc, TRANSPARENT);
  if (disabled) {
    RECT shifted = r;
    OffsetRect(&shifted, line(), line());
    SetTextColor(dc, kHighlight);
    DrawText(dc, text, -1, &shifted, format);
    color = kShadow;
  }
  SetTextColor(dc, color);
  DrawText(dc, text, -1, &r, format);
  SetBkMode(dc, mode);
}

void pushButton(HDC dc, const RECT& r, const char* text, bool pressed, bool isDefault, bool focused, bool disabled) {
  const int l = line();
  RECT face = r;
  if (isDefault) {
    band(dc, r, kDark, kDark, l);
    face = inset(r, l);
  }
  fill(dc, inset(face, 2 * l), kFace);
  if (pressed && isDefault) {
    band(dc, face, kShadow, kShadow, l);
    band(dc, inset(face, l), kFace, kFace, l);
  } else {
    bevel(dc, face, pressed ? Bevel::Pressed : Bevel::Raised);
  }
  RECT t = face;
  if (pressed) OffsetRect(&t, l, l);
  label(dc, t, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, kText, disabled);
  if (focused) focusRect(dc, inset(face, 3 * l));
}

void radio(HDC dc, const RECT& r, const char* text, bool checked, bool pressed, bool focused, bool disabled) {
  fill(dc, r, kFace);
  const int d = px(12), l = line();
  circle(dc, r.left, r.top + (r.bottom - r.top - d) / 2, d, pressed || disabled, checked ? px(4) : 0);
  RECT t{r.left + d + px(5), r.top, r.right, r.bottom};
  label(dc, t, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, kText, disabled);
  if (focused) {
    RECT extent = t;
    DrawText(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
    const int h = extent.bottom - extent.top;
    RECT f{t.left - l, t.top + (t.bottom - t.top - h) / 2 - l, extent.right + l, 0};
    f.bottom = f.top + h + 2 * l;
    focusRect(dc, f);
  }
}

void groupBox(HDC dc, const RECT& r, const char* text, bool disabled) {
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  const int l = line();
  const int y = r.top + tm.tmHeight / 2;
  RECT frame{r.left, y, r.right, r.bottom};
  band(dc, frame, kShadow, kHighlight, l);
  band(dc, inset(frame, l), kHighlight, kShadow, l);
  if (!text || !*text) return;
  RECT t{r.left + px(8), r.top, r.right - px(8), r.top + tm.tmHeight};
  RECT extent = t;
  DrawText(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
  fill(dc, RECT{t.left - px(2), t.top, std::min<LONG>(extent.right + px(2), r.right - px(2)), t.bottom}, kFace);
  label(dc, t, text, DT_LEFT | DT_SINGLELINE, kText, disabled);
}

// The arrow is a triangle of px(4) rows, its widest row centred on the button's middle pixel.
void arrowButton(HDC dc, const RECT& r, Arrow arrow, bool pressed, bool disabled) {
  const int l = line(), rows = px(4);
  fill(dc, inset(r, 2 * l), kFace);
  bevel(dc, r, pressed ? Bevel::Pressed : Bevel::Raised);
  const int shift = pressed ? l : 0;
  const int cx = (r.left + r.right - 1) / 2 + shift;
  const int cy = (r.top + r.bottom - rows) / 2 + shift;
  const COLORREF c = disabled ? kShadow : kDark;
  for (int i = 0; i < rows; ++i) {
    const int y = arrow == Arrow::Down ? cy + i : cy + rows - 1 - i;
    hline(dc, cx - (rows - 1) + i, cx + rows - i, y, c);
  }
}

RECT scrollThumb(const RECT& r, int total, int visible, int first) {
  const int w = r.right - r.left;
  const int trackTop = r.top + w, trackBottom = r.bottom - w;
  const int track = std::max(trackBottom - trackTop, 0);
  if (total <= visible || total <= 0) return RECT{};
  const int size = std::max(px(8), track * visible / total);
  const int range = std::max(track - size, 0);
  const int pos = trackTop + (total - visible > 0 ? range * first / (total - visible) : 0);
  return RECT{r.left, pos, r.right, pos + size};
}

void scrollBar(HDC dc, const RECT& r, int total, int visible, int first) {
  const int w = r.right - r.left;
  fill(dc, RECT{r.left, r.top + w, r.right, r.bottom - w}, kLight);
  arrowButton(dc, RECT{r.left, r.top, r.right, r.top + w}, Arrow::Up, false, first <= 0);
  arrowButton(dc, RECT{r.left, r.bottom - w, r.right, r.bottom}, Arrow::Down, false, first + visible >= total);
  RECT thumb = scrollThumb(r, total, visible, first);
  if (thumb.bottom > thumb.top) {
    fill(dc, inset(thumb, 2 * line()), kFace);
    bevel(dc, thumb, Bevel::Raised);
  }
}

// The close box and the icon sit in the middle of the caption's height, as far from its ends.
RECT closeBoxRect(const RECT& c) {
  const int w = px(16), h = px(14), margin = px(2);
  const int top = c.top + (c.bottom - c.top - h) / 2;
  return RECT{c.right - margin - w, top, c.right - margin, top + h};
}

RECT iconRect(const RECT& c) {
  const int size = px(16), margin = (c.bottom - c.top - size) / 2;
  return RECT{c.left + margin, c.top + margin, c.left + margin + size, c.top + margin + size};
}

void caption(HDC dc, const RECT& r, const char* title, bool active, HICON smallIcon, bool hasSystemMenu) {
  fill(dc, r, active ? kActiveCaption : kInactiveCaption);
  int x = r.left + px(4);
  if (hasSystemMenu && smallIcon) {
    RECT ir = iconRect(r);
    icon(dc, ir.left, ir.top, ir.right - ir.left, smallIcon);
    x = ir.right + px(3);
  }
  RECT t{x, r.top, r.right - px(hasSystemMenu ? 22 : 2), r.bottom};
  const int mode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, gdi::captionFontHandle());
  SetTextColor(dc, active ? kHighlight : kFace);
  DrawText(dc, title, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  SetBkMode(dc, mode);
  if (hasSystemMenu) {
    RECT b = closeBoxRect(r);
    fill(dc, inset(b, 2 * line()), kFace);
    bevel(dc, b, Bevel::Raised);
    const int w = px(8), h = px(7);
    cross(dc, b.left + (b.right - b.left - w) / 2, b.top + (b.bottom - b.top - h) / 2, w, h, 2 * line());
  }
}

// Each pixel of the square is the average of 4 x 4 points of the image spread over it (their
// colours weighed by their opacity); it is drawn where that average is at least half opaque, as
// the icon's own pixels are.
void icon(HDC dc, int x, int y, int size, HICON icon) {
  int w = 0, h = 0;
  const uint32_t* argb = nullptr;
  if (size <= 0 || !gdi::iconPixels(icon, size, &w, &h, &argb)) return;
  if (w == size && h == size) {
    DrawIconEx(dc, x, y, icon, size, size, 0, nullptr, DI_NORMAL);
    return;
  }
  int w2 = 0, h2 = 0;
  const uint32_t* larger = nullptr;
  if (w < size && gdi::iconPixels(icon, 2 * size, &w2, &h2, &larger) && w2 > w) w = w2, h = h2, argb = larger;
  constexpr int kPoints = 4;
  for (int j = 0; j < size; ++j) {
    Row row(dc, y + j);
    for (int i = 0; i < size; ++i) {
      uint32_t a = 0, r = 0, g = 0, b = 0;
      for (int v = 0; v < kPoints; ++v)
        for (int u = 0; u < kPoints; ++u) {
          const int sx = ((i * kPoints + u) * 2 + 1) * w / (2 * kPoints * size);
          const int sy = ((j * kPoints + v) * 2 + 1) * h / (2 * kPoints * size);
          const uint32_t p = argb[size_t(sy) * size_t(w) + size_t(sx)], pa = p >> 24;
          a += pa;
          r += pa * ((p >> 16) & 0xFF), g += pa * ((p >> 8) & 0xFF), b += pa * (p & 0xFF);
        }
      if (a < 128u * kPoints * kPoints) continue;
      row.put(x + i, RGB(BYTE(r / a), BYTE(g / a), BYTE(b / a)));
    }
  }
}

}  // namespace user::style
