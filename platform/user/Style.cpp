/*
 * Draws the controls and window captions from solid rectangles and text. Edges, arrows and small
 * pictures all come down to fillRaw, which writes to the device context's target directly, while
 * text goes through DrawText and so depends on the font and text colour in the context. Larger
 * parts fill their face first and then lay edges, label and focus mark over it, so the order of
 * calls matters. Nothing is remembered between calls: the caller passes in the pressed, focused
 * and disabled states each time.
 */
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

// One ring: top and left in `tl`, bottom and right in `br`.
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

// Pictures small enough to keep as text: one character a pixel.
void picture(HDC dc, int x, int y, const char* const* rows, int height, bool pressed) {
  for (int j = 0; j < height; ++j)
    for (int i = 0; rows[j][i]; ++i) {
      COLORREF c;
      switch (rows[j][i]) {
        case 'S': c = kShadow; break;
        case 'H': c = kHighlight; break;
        case 'D': c = kDark; break;
        case 'L': c = kFace; break;
        case 'W': c = pressed ? kFace : kWindow; break;
        case 'K': c = kDark; break;
        // Other characters, such as the dots, leave the pixel beneath as it was.
        default: continue;
      }
      fillRaw(dc, x + i, y + j, x + i + 1, y + j + 1, c);
    }
}

// The width of a picture follows from its strings, but the height is passed separately and must
// match the number of rows.
const char* const kRadio[12] = {
    "....SSSS....", "..SSDDDDSS..", ".SDDWWWWDDH.", ".SDWWWWWWLH.", "SDWWWWWWWWLH", "SDWWWWWWWWLH",
    "SDWWWWWWWWLH", "SDWWWWWWWWLH", ".SDWWWWWWLH.", ".SLLWWWWLLH.", "..HHLLLLHH..", "....HHHH....",
};
const char* const kDot[4] = {".KK.", "KKKK", "KKKK", ".KK."};
const char* const kCross[7] = {"KK....KK", ".KK..KK.", "..KKKK..", "...KK...", "..KKKK..", ".KK..KK.", "KK....KK"};

}  // namespace

void fill(HDC dc, const RECT& r, COLORREF color) { fillRaw(dc, r.left, r.top, r.right, r.bottom, color); }

// Paints just the edge and leaves the inside to the caller. The edge is two pixels thick, except
// three for WindowFrame and one for Flat, so callers that fill a face inset it to match.
void bevel(HDC dc, const RECT& r, Bevel kind) {
  switch (kind) {
    case Bevel::Raised:
      ring(dc, r, kHighlight, kDark);
      ring(dc, inset(r, 1), kLight, kShadow);
      break;
    case Bevel::Pressed:
      ring(dc, r, kDark, kHighlight);
      ring(dc, inset(r, 1), kShadow, kLight);
      break;
    case Bevel::Sunken:
      ring(dc, r, kShadow, kHighlight);
      ring(dc, inset(r, 1), kDark, kLight);
      break;
    case Bevel::Etched:
      ring(dc, r, kShadow, kHighlight);
      ring(dc, inset(r, 1), kHighlight, kShadow);
      break;
    case Bevel::WindowFrame:
      ring(dc, r, kLight, kDark);
      ring(dc, inset(r, 1), kHighlight, kShadow);
      ring(dc, inset(r, 2), kFace, kFace);
      break;
    case Bevel::Flat: ring(dc, r, kShadow, kShadow); break;
  }
}

// Sets every other pixel to a fixed colour. Unlike the XOR of DrawFocusRect, a second call does
// not erase it; the control has to be repainted.
void focusRect(HDC dc, const RECT& r) {
  for (int x = r.left; x < r.right; x += 2) {
    fillRaw(dc, x, r.top, x + 1, r.top + 1, kDark);
    fillRaw(dc, x, r.bottom - 1, x + 1, r.bottom, kDark);
  }
  for (int y = r.top; y < r.bottom; y += 2) {
    fillRaw(dc, r.left, y, r.left + 1, y + 1, kDark);
    fillRaw(dc, r.right - 1, y, r.right, y + 1, kDark);
  }
}

void label(HDC dc, RECT r, const char* text, unsigned format, COLORREF color, bool disabled) {
  const int mode = SetBkMode(dc, TRANSPARENT);
  // Disabled text looks engraved: a light copy one pixel down and right, then the shadow colour
  // over it. The light copy must go first, and the colour passed in is ignored.
  if (disabled) {
    RECT shifted = r;
    OffsetRect(&shifted, 1, 1);
    SetTextColor(dc, kHighlight);
    DrawText(dc, text, -1, &shifted, format);
    color = kShadow;
  }
  SetTextColor(dc, color);
  DrawText(dc, text, -1, &r, format);
  SetBkMode(dc, mode);
}

void pushButton(HDC dc, const RECT& r, const char* text, bool pressed, bool isDefault, bool focused, bool disabled) {
  RECT face = r;
  if (isDefault) {
    ring(dc, r, kDark, kDark);
    // The default button's dark ring takes one pixel on each side, so everything after this works
    // from the smaller face.
    face = inset(r, 1);
  }
  fill(dc, inset(face, 2), kFace);
  // A pressed default button gets a flat shadow edge instead of the sunken bevel; the second ring
  // paints the face colour where the bevel's inner ring would be.
  if (pressed && isDefault) {
    ring(dc, face, kShadow, kShadow);
    ring(dc, inset(face, 1), kFace, kFace);
  } else {
    bevel(dc, face, pressed ? Bevel::Pressed : Bevel::Raised);
  }
  RECT t = face;
  if (pressed) OffsetRect(&t, 1, 1);
  label(dc, t, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE, kText, disabled);
  if (focused) focusRect(dc, inset(face, 3));
}

void radio(HDC dc, const RECT& r, const char* text, bool checked, bool pressed, bool focused, bool disabled) {
  fill(dc, r, kFace);
  // Centres the 12 pixel circle: a control 20 high puts it 4 below the top. The dot, 4 pixels
  // wide, then sits 4 in from each side of the circle.
  const int y = r.top + (r.bottom - r.top - 12) / 2;
  picture(dc, r.left, y, kRadio, 12, pressed || disabled);
  if (checked) picture(dc, r.left + 4, y + 4, kDot, 4, false);
  RECT t{r.left + 17, r.top, r.right, r.bottom};
  label(dc, t, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE, kText, disabled);
  if (focused) {
    RECT extent = t;
    // Measures without drawing. The focus mark hugs the text rather than the whole control: with t
    // from 0 to 20 and text 16 high, it runs from 1 to 19, one pixel clear above and below.
    DrawText(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
    const int h = extent.bottom - extent.top;
    RECT f{t.left - 1, t.top + (t.bottom - t.top - h) / 2 - 1, extent.right + 1, 0};
    f.bottom = f.top + h + 2;
    focusRect(dc, f);
  }
}

void groupBox(HDC dc, const RECT& r, const char* text, bool disabled) {
  TEXTMETRIC tm;
  GetTextMetrics(dc, &tm);
  // The frame's top edge runs through the middle of the title's line, not along the top of the
  // control.
  const int y = r.top + tm.tmHeight / 2;
  RECT frame{r.left, y, r.right, r.bottom};
  ring(dc, frame, kShadow, kHighlight);
  ring(dc, RECT{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1}, kHighlight, kShadow);
  if (!text || !*text) return;
  RECT t{r.left + 8, r.top, r.right - 8, r.top + tm.tmHeight};
  RECT extent = t;
  DrawText(dc, text, -1, &extent, DT_CALCRECT | DT_SINGLELINE);
  // Wipes the frame behind the title, with two pixels to spare on each side, so it must come after
  // the rings and before the label. The limit on the right keeps a long title from wiping the
  // frame's right edge.
  fill(dc, RECT{t.left - 2, t.top, std::min<LONG>(extent.right + 2, r.right - 2), t.bottom}, kFace);
  label(dc, t, text, DT_LEFT | DT_SINGLELINE, kText, disabled);
}

void arrowButton(HDC dc, const RECT& r, Arrow arrow, bool pressed, bool disabled) {
  fill(dc, inset(r, 2), kFace);
  bevel(dc, r, pressed ? Bevel::Pressed : Bevel::Raised);
  const int cx = (r.left + r.right) / 2 - 1 + (pressed ? 1 : 0);
  const int cy = (r.top + r.bottom) / 2 - 2 + (pressed ? 1 : 0);
  const COLORREF c = disabled ? kShadow : kDark;
  // Four rows, 7, 5, 3 and 1 pixels wide, form the triangle; for Up the widest row goes at the
  // bottom. An unpressed button 16 square at 0 has cx 7 and cy 6, so its widest row covers columns
  // 4 to 10.
  for (int i = 0; i < 4; ++i) {
    const int y = arrow == Arrow::Down ? cy + i : cy + 3 - i;
    hline(dc, cx - 3 + i, cx + 4 - i, y, c);
  }
}

// The thumb's share of the track is the visible share of the total, but at least 8 pixels. A bar
// 16 wide and 132 high from 0 has a track of 100; total 40, visible 10 and first 10 give size 25
// and position 16 + 75 * 10 / 30 = 41. When everything fits, the result is an empty rectangle.
RECT scrollThumb(const RECT& r, int total, int visible, int first) {
  const int w = r.right - r.left;
  const int trackTop = r.top + w, trackBottom = r.bottom - w;
  const int track = std::max(trackBottom - trackTop, 0);
  if (total <= visible || total <= 0) return RECT{};
  const int size = std::max(8, track * visible / total);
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
  // Empty when there is nothing to scroll; the track then stays bare.
  if (thumb.bottom > thumb.top) {
    fill(dc, inset(thumb, 2), kFace);
    bevel(dc, thumb, Bevel::Raised);
  }
}

RECT closeBoxRect(const RECT& c) { return RECT{c.right - 18, c.top + 2, c.right - 2, c.top + 16}; }
RECT iconRect(const RECT& c) { return RECT{c.left + 1, c.top + 1, c.left + 17, c.top + 17}; }

void caption(HDC dc, const RECT& r, const char* title, bool active, HICON smallIcon, bool hasSystemMenu) {
  fill(dc, r, active ? kActiveCaption : kInactiveCaption);
  int x = r.left + 4;
  if (hasSystemMenu && smallIcon) {
    RECT ir = iconRect(r);
    DrawIconEx(dc, ir.left, ir.top, smallIcon, 16, 16, 0, nullptr, DI_NORMAL);
    x = ir.right + 3;
  }
  // The 22 pixels on the right keep the title clear of the close box, which begins 18 from the
  // edge.
  RECT t{x, r.top, r.right - (hasSystemMenu ? 22 : 2), r.bottom};
  const int mode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, active ? kHighlight : kFace);
  // DT_NOPREFIX shows an ampersand in a title as it is, instead of underlining the next letter.
  DrawText(dc, title, -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  SetBkMode(dc, mode);
  if (hasSystemMenu) {
    RECT b = closeBoxRect(r);
    fill(dc, inset(b, 2), kFace);
    bevel(dc, b, Bevel::Raised);
    // The cross is 8 by 7 in a box of 16 by 14, which leaves 4 pixels on either side.
    picture(dc, b.left + 4, b.top + 3, kCross, 7, false);
  }
}

}  // namespace user::style
