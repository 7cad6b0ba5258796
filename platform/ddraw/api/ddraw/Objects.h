#pragma once
// The DirectDraw objects behind the interfaces, and what they share.

#include <memory>
#include <string>
#include <vector>

#include "d3d.h"
#include "ddraw.h"
#include "ddraw/Blit.h"
#include "gdi/PixelLayout.h"
#include "gdi/Target.h"
#include "host/Host.h"

namespace ddraw {

// Objects alive now, of every kind: tests check that every reference was given back. DirectDraw's
// objects and the retained-mode layer's are counted apart, since the retained-mode object made at
// start-up lives as long as the process.
enum class Pool { DirectDraw, RetainedMode };
int liveObjects(Pool pool = Pool::DirectDraw);

// A refusal the in-memory host was told to make for this call, or 0.
HRESULT refusal(const char* call);

// Reference counting shared by every object; the last Release deletes it.
void countObject(Pool pool, int delta);

template <typename Interface, Pool kPool = Pool::DirectDraw>
class Object : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG references() const { return refs_; }

 protected:
  Object() { countObject(kPool, 1); }
  ~Object() override { countObject(kPool, -1); }

 private:
  ULONG refs_ = 1;
};

// The description of a display mode as the enumeration reports it.
DDSURFACEDESC describeMode(const host::Mode& mode);
// The pixel format of a layout, as surfaces and modes report it: its depth and masks.
DDPIXELFORMAT pixelFormat(gdi::PixelLayout layout);
// The layout of a display mode's pixels: the one its masks say, or the usual one of its depth.
gdi::PixelLayout layoutOf(const host::Mode& mode);

// What the windowing layer tells DirectDraw about a window: where its client area lies on the
// screen and in its top-level window's framebuffer.
struct WindowInfo {
  host::WindowId host = 0;
  RECT clientOnScreen{};
  POINT clientInFramebuffer{};
};
struct WindowHooks {
  bool (*describe)(HWND hwnd, WindowInfo* out) = nullptr;
  // The window was made to cover a screen of this size (a mode change), or given its own back.
  void (*coverScreen)(HWND hwnd, int width, int height) = nullptr;
  void (*uncoverScreen)(HWND hwnd) = nullptr;
};
void setWindowHooks(const WindowHooks& hooks);

// Told when presenting a frame to the screen begins and ends (a blit to the screen or a flip), for
// measuring how a frame's time splits into drawing and presenting.
using PresentObserver = void (*)(bool begins);
void setPresentObserver(PresentObserver observer);
void observePresent(bool begins);
const WindowHooks& windowHooks();

class Palette;
class Clipper;
class Surface;
class DirectDraw;

// Direct3D: the interface of a DirectDraw object, and a device made on a surface (with its Z-buffer).
IDirect3D* makeDirect3D(DirectDraw* owner);
HRESULT makeDevice(Surface* target, Surface* depth, REFIID iid, LPVOID* out);

class DirectDraw : public Object<IDirectDraw> {
 public:
  ~DirectDraw() override;
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
  HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) override;
  HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out, IUnknown* outer) override;
  HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* outer) override;
  HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                           LPDDENUMMODESCALLBACK callback) override;
  HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override;
  HRESULT GetDisplayMode(LPDDSURFACEDESC desc) override;
  HRESULT RestoreDisplayMode() override;
  HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override;
  HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override;

  bool exclusive() const;
  HWND window() const { return window_; }
  // The screen as surfaces of this object see it: the mode set, or the desktop's.
  host::Mode screenMode() const;

 private:
  HWND window_ = nullptr;
  bool modeChanged_ = false;
  host::Mode mode_;
};

// A surface's pixels: rows `pitch` bytes apart, in a block of their own or in a buffer of the
// host's; none (`data` null) for the windowed primary, which is the screen itself.
struct PixelBuffer {
  uint8_t* data = nullptr;
  int pitch = 0;
  int width = 0, height = 0;
  gdi::PixelLayout layout = gdi::PixelLayout::Xrgb8888;
  host::Buffer showable;  // a buffer the host shows without a copy, when the pixels live in one
  // What the drawing functions know the pixels hold; a Lock hands them out and forgets it.
  mutable gdi::Damage damage;
  // Black pixels in a block of their own, rows on 4-byte boundaries and the first on a 64-byte
  // one; false when there is no memory for them.
  bool create(int width, int height, gdi::PixelLayout layout);
  // Pixels of the framebuffer's layout in a buffer of the host's that it can show in `window`;
  // false when it has none.
  bool createShowable(host::WindowId window, int width, int height);
  void destroy();
  gdi::Target target(const gdi::ColorTable* palette) const;

 private:
  std::unique_ptr<uint8_t[]> block_;
};

class Palette : public Object<IDirectDrawPalette> {
 public:
  explicit Palette(const PALETTEENTRY* entries);
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
  HRESULT GetCaps(LPDWORD caps) override;
  HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) override;
  HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) override;
  const gdi::ColorTable& table() const { return table_; }
  // Surfaces that show this palette on the screen are told of every change.
  std::vector<Surface*> visibleOn;

 private:
  gdi::ColorTable table_;
};

class Clipper : public Object<IDirectDrawClipper> {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
  HRESULT SetHWnd(DWORD flags, HWND hwnd) override;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

class Surface : public Object<IDirectDrawSurface> {
 public:
  enum class Kind { Screen, Front, Back, Plain, ZBuffer };
  Surface(DirectDraw* owner, Kind kind);
  ~Surface() override;

  HRESULT QueryInterface(REFIID iid, LPVOID* out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE surface) override;
  HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) override;
  HRESULT Flip(LPDIRECTDRAWSURFACE target, DWORD flags) override;
  HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) override;
  HRESULT GetDC(HDC* out) override;
  HRESULT GetPalette(LPDIRECTDRAWPALETTE* out) override;
  HRESULT GetSurfaceDesc(LPDDSURFACEDESC desc) override;
  HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, void* event) override;
  HRESULT ReleaseDC(HDC dc) override;
  HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) override;
  HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) override;
  HRESULT SetPalette(LPDIRECTDRAWPALETTE palette) override;
  HRESULT Unlock(LPVOID address) override;

  Kind kind;
  PixelBuffer pixels;
  DWORD caps = 0;
  DWORD zDepth = 0;
  // Shows the front of a flipping chain (or, after a palette change, again) on the screen; false
  // when the host refused to show it.
  bool presentFront();
  // The palette shown on the screen changed: what this surface shows takes the new colours at once.
  void paletteChanged();
  bool busy() const { return dc_ != nullptr || locked_; }
  const gdi::ColorTable* colors() const;
  Surface* zBuffer() const;  // the Z-buffer attached to this surface, if any

  Surface* chainBack = nullptr;   // front: its back buffer, which lives and dies with it
  Surface* chainFront = nullptr;  // back: the front it is attached to

 private:
  DirectDraw* owner_;
  HDC dc_ = nullptr;
  bool locked_ = false;
  bool hasSourceKey_ = false;
  DDCOLORKEY sourceKey_{};
  Palette* palette_ = nullptr;
  Clipper* clipper_ = nullptr;
  // Writes so far (device contexts, locks, blits and flips into it), and the keyed runs of the
  // pixels as they were at `runsAt` writes for the key `runsKey`.
  uint64_t writes_ = 0, runsAt_ = ~uint64_t(0);
  DDCOLORKEY runsKey_{};
  blit::Runs runs_;
  const blit::Runs& keyedRuns();
  std::vector<Surface*> attached_;
  // The screen at 8 bits per pixel: the indices blits put into the clip window's framebuffer, and
  // the framebuffer rectangle they cover, so that a palette change can show them in its colours.
  PixelBuffer shown_;
  host::WindowId shownOn_ = 0;
  RECT shownRect_{};
  HRESULT bltToScreen(RECT dest, Surface& source, RECT sourceRect, DWORD flags);
  void presentShown();
};

}  // namespace ddraw
