#pragma once
// The classic grey three-dimensional look, defined once: every bevel, frame, radio circle, arrow,
// caption and close box of the windows the platform draws itself comes from here.

#include "wintypes.h"

namespace user::style {

constexpr COLORREF kFace = RGB(192, 192, 192);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kHighlight = RGB(255, 255, 255);
constexpr COLORREF kDark = RGB(0, 0, 0);
constexpr COLORREF kLight = RGB(223, 223, 223);
constexpr COLORREF kSelection = RGB(0, 0, 128);
constexpr COLORREF kSelectionText = RGB(255, 255, 255);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGrayText = RGB(128, 128, 128);
constexpr COLORREF kWindow = RGB(255, 255, 255);
constexpr COLORREF kActiveCaption = RGB(0, 0, 128);
constexpr COLORREF kInactiveCaption = RGB(128, 128, 128);

// The look at the desktop's resolution: `px(n)` is n pixels of the 96-dpi look, rounded, for sizes
// (a radio circle, a close box, a button); `line()` is how thick a line is (the rings of a bevel,
// the dots of a focus rectangle), in whole pixels: 1 up to 120 dpi, 2 at 144 and 192, so that
// every line of a part is as thick as the others at fractional resolutions too.
int px(int n);
int line();

enum class Bevel { Raised, Pressed, Sunken, Etched, WindowFrame, Flat };
enum class Arrow { Up, Down };

void fill(HDC dc, const RECT& r, COLORREF color);
void bevel(HDC dc, const RECT& r, Bevel kind);
void focusRect(HDC dc, const RECT& r);
// A label: `disabled` draws it embossed; returns nothing, `format` as for DrawText.
void label(HDC dc, RECT r, const char* text, unsigned format, COLORREF color, bool disabled);
void pushButton(HDC dc, const RECT& r, const char* text, bool pressed, bool isDefault, bool focused, bool disabled);
void radio(HDC dc, const RECT& r, const char* text, bool checked, bool pressed, bool focused, bool disabled);
void groupBox(HDC dc, const RECT& r, const char* text, bool disabled);
void arrowButton(HDC dc, const RECT& r, Arrow arrow, bool pressed, bool disabled);
void scrollBar(HDC dc, const RECT& r, int total, int visible, int first);
// The area a vertical scroll bar of `r` gives its thumb, for hit testing.
RECT scrollThumb(const RECT& r, int total, int visible, int first);
void caption(HDC dc, const RECT& r, const char* title, bool active, HICON smallIcon, bool hasSystemMenu);
// An icon fitted to a square `size` pixels wide, averaged down from its nearest larger image.
void icon(HDC dc, int x, int y, int size, HICON icon);
RECT closeBoxRect(const RECT& caption);
RECT iconRect(const RECT& caption);

}  // namespace user::style
