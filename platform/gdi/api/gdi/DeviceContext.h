#pragma once
// The device-context records behind HDC handles, for the layers that make them: windows (on their
// framebuffers) and DirectDraw surfaces (on their pixels).

#include <string>

#include "gdi/Font.h"
#include "gdi/Raster.h"
#include "gdi/Target.h"
#include "wingdi.h"

namespace gdi {

struct DeviceContext {
  Target target;
  int originX = 0, originY = 0;  // where logical 0,0 lies in the target
  raster::Rect clip;             // in target pixels
  int reportedBitsPerPixel = 0;  // what BITSPIXEL says (a window reports the desktop's depth)
  HGDIOBJ brush = nullptr, pen = nullptr, font = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
};

// Starts the default fonts for the desktop's resolution `dpi`; false with the reason when there is
// none to be had.
bool startFonts(int dpi, std::string* error);
int fontDpi();  // what the fonts were started for
void stopFonts();
Font& dialogFont();   // "MS Sans Serif" 8 pt: the dialog font
Font& defaultFont();  // what a fresh device context draws text with: at 96 dpi, whatever `dpi` was
HFONT dialogFontHandle();
HFONT captionFontHandle();  // the default font at the desktop's resolution, for captions

HDC createDC(const Target& target, int originX, int originY, const raster::Rect& clip, int reportedBitsPerPixel);
DeviceContext* lookup(HDC dc);
void deleteDC(HDC dc);

// Text drawing on or off: a benchmark measures the same frames without their text to see what the
// text costs.
void setTextDrawing(bool on);

// Objects alive now, stock objects not counted: tests check that nothing is left behind.
int liveObjects();
int liveDCs();

// An icon's size and 0xAARRGGBB pixels, for the hosts' window icons.
bool iconPixels(HICON icon, int size, int* width, int* height, const uint32_t** argb);
bool addIconImage(HICON icon, int width, int height, const uint32_t* argb);
void markShared(HICON icon);

}  // namespace gdi
