/*
 * Declares a subset of the Win32 GDI in which nearly all drawing goes through an HDC, the handle
 * of a gdi::DeviceContext. Objects are created or taken from stock, then selected into the
 * context, whose brush, pen, font, colours and background mode stay in force for later calls.
 * FillRect and DrawIconEx take their brush as an argument instead.
 */
#pragma once
// Drawing: device contexts on window framebuffers and on pixel buffers, brushes, pens, fonts,
// text, icons and the system palette.

#include "wintypes.h"

// Raster operations of PatBlt.
#define PATCOPY 0x00F00021u
// Bits 16 to 23 of a raster operation are its truth table: 0x5A is pattern XOR destination, so the
// same PatBlt done twice restores the pixels.
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
// Sets every bit of a pixel, so on palette indices it writes index 255, whatever colour the
// palette holds there.
#define WHITENESS 0x00FF0062u

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17

#define PS_SOLID 0
#define PS_NULL 5

#define TRANSPARENT 1
#define OPAQUE 2

// DrawText formats.
#define DT_TOP 0x0000u
// Zero, like DT_TOP, so it cannot be tested with &: left is the absence of DT_CENTER and DT_RIGHT.
#define DT_LEFT 0x0000u
#define DT_CENTER 0x0001u
#define DT_RIGHT 0x0002u
#define DT_VCENTER 0x0004u
#define DT_BOTTOM 0x0008u
#define DT_WORDBREAK 0x0010u
#define DT_SINGLELINE 0x0020u
#define DT_EXPANDTABS 0x0040u
#define DT_NOCLIP 0x0100u
// Measures instead of drawing and writes the size back, hence DrawText's non-const `rect`.
#define DT_CALCRECT 0x0400u
#define DT_NOPREFIX 0x0800u

// GetDeviceCaps.
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define RASTERCAPS 38
// A bit to test in the value returned for RASTERCAPS, not an index to ask for.
#define RC_PALETTE 0x0100

// System colours.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
// The indices jump from 9 to 13 here, so a table indexed by them needs entries for the gap.
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22

#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

struct TEXTMETRIC {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
  LONG tmAveCharWidth, tmMaxCharWidth;
};

HGDIOBJ GetStockObject(int object);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH GetSysColorBrush(int index);
DWORD GetSysColor(int index);

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int DrawText(HDC dc, LPCSTR text, int count, LPRECT rect, UINT format);
BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
// On a 5-6-5 target a colour can read back changed: red 100 keeps its top five bits, 12, which
// widen to 99.
COLORREF GetPixel(HDC dc, int x, int y);
int GetDeviceCaps(HDC dc, int index);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY* entries);

// Icons: made from 0xAARRGGBB pixels (alpha 0 is transparent).
HICON CreateIconFromPixels(int width, int height, const uint32_t* argb);
BOOL DestroyIcon(HICON icon);
#define DI_NORMAL 0x0003u
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker, UINT flags);
