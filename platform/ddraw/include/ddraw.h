/*
 * Declares the result codes, flag bits, plain structures and abstract interfaces through which a
 * program and a DirectDraw implementation talk. A program gets an IDirectDraw from
 * DirectDrawCreate, asks it for surfaces, palettes and clippers, and joins these through the
 * surface's own calls. Requests and answers travel in structures whose flag words tell which
 * fields or union members count, so flags and fields are set and read together. Objects come back
 * through out pointers and are given up with Release; pixels are reached between Lock and Unlock,
 * or between GetDC and ReleaseDC.
 */
#pragma once
// DirectDraw: drivers, display modes, surfaces and flipping chains, clippers, palettes, and the
// Direct3D interfaces reached through them. Objects are reference counted; every call returns a
// result code.

#include "wintypes.h"

// Result codes.
#define DD_OK S_OK
// S_FALSE is a success code too, so a SUCCEEDED test doesn't tell it from DD_OK; compare the value
// itself.
#define DD_FALSE S_FALSE
#define DDENUMRET_CANCEL 0
#define DDENUMRET_OK 1
// The top bit marks failure and the low 16 bits hold the code, which is ORed in and so must stay
// below 0x10000. DDERR_SURFACEBUSY, for example, is 430 = 0x1AE, giving 0x887601AE.
#define MAKE_DDHRESULT(code) ((HRESULT)(0x88760000u | (code)))
#define DDERR_GENERIC E_FAIL
#define DDERR_INVALIDPARAMS E_INVALIDARG
#define DDERR_OUTOFMEMORY E_OUTOFMEMORY
#define DDERR_UNSUPPORTED ((HRESULT)0x80004001)
#define DDERR_ALREADYINITIALIZED MAKE_DDHRESULT(5)
#define DDERR_INVALIDOBJECT MAKE_DDHRESULT(130)
#define DDERR_INVALIDRECT MAKE_DDHRESULT(150)
#define DDERR_INVALIDPIXELFORMAT MAKE_DDHRESULT(145)
#define DDERR_INVALIDCAPS MAKE_DDHRESULT(100)
#define DDERR_NOCLIPLIST MAKE_DDHRESULT(205)
#define DDERR_NOCOLORKEY MAKE_DDHRESULT(215)
#define DDERR_NOEXCLUSIVEMODE MAKE_DDHRESULT(225)
#define DDERR_NOTFOUND MAKE_DDHRESULT(255)
#define DDERR_OUTOFVIDEOMEMORY MAKE_DDHRESULT(380)
#define DDERR_SURFACEBUSY MAKE_DDHRESULT(430)
#define DDERR_CANTCREATEDC MAKE_DDHRESULT(534)
#define DDERR_NOPALETTEATTACHED MAKE_DDHRESULT(572)
#define DDERR_EXCLUSIVEMODEALREADYSET MAKE_DDHRESULT(581)
#define DDERR_NOTFLIPPABLE MAKE_DDHRESULT(582)
#define DDERR_NOTLOCKED MAKE_DDHRESULT(584)
#define DDERR_WRONGMODE MAKE_DDHRESULT(587)
#define DDERR_INVALIDMODE MAKE_DDHRESULT(590)
#define DDERR_DCALREADYCREATED MAKE_DDHRESULT(620)
#define DDERR_NODC MAKE_DDHRESULT(602)
#define DDERR_INVALIDDIRECTDRAWGUID MAKE_DDHRESULT(561)
#define DDERR_SURFACEALREADYATTACHED MAKE_DDHRESULT(410)
#define DDERR_CANNOTATTACHSURFACE MAKE_DDHRESULT(110)
// COM's answer to a non-null `outer` from a class that can't be aggregated.
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110)

// Cooperative levels.
#define DDSCL_FULLSCREEN 0x00000001u
#define DDSCL_ALLOWREBOOT 0x00000002u
#define DDSCL_NOWINDOWCHANGES 0x00000004u
#define DDSCL_NORMAL 0x00000008u
#define DDSCL_EXCLUSIVE 0x00000010u

// Surface description flags.
#define DDSD_CAPS 0x00000001u
#define DDSD_HEIGHT 0x00000002u
#define DDSD_WIDTH 0x00000004u
#define DDSD_PITCH 0x00000008u
#define DDSD_BACKBUFFERCOUNT 0x00000020u
// With this flag the union in DDSURFACEDESC is read as dwZBufferBitDepth; with DDSD_REFRESHRATE
// the same four bytes are dwRefreshRate, so the two can't both be described at once.
#define DDSD_ZBUFFERBITDEPTH 0x00000040u
#define DDSD_LPSURFACE 0x00000800u
#define DDSD_PIXELFORMAT 0x00001000u
#define DDSD_CKSRCBLT 0x00010000u
#define DDSD_REFRESHRATE 0x00040000u

// Surface capabilities.
#define DDSCAPS_BACKBUFFER 0x00000004u
#define DDSCAPS_COMPLEX 0x00000008u
#define DDSCAPS_FLIP 0x00000010u
#define DDSCAPS_FRONTBUFFER 0x00000020u
#define DDSCAPS_OFFSCREENPLAIN 0x00000040u
#define DDSCAPS_PALETTE 0x00000100u
#define DDSCAPS_PRIMARYSURFACE 0x00000200u
#define DDSCAPS_SYSTEMMEMORY 0x00000800u
#define DDSCAPS_3DDEVICE 0x00002000u
#define DDSCAPS_VIDEOMEMORY 0x00004000u
#define DDSCAPS_VISIBLE 0x00008000u
#define DDSCAPS_ZBUFFER 0x00020000u

// Pixel formats.
#define DDPF_PALETTEINDEXED8 0x00000020u
#define DDPF_RGB 0x00000040u
#define DDPF_ZBUFFER 0x00000400u

// Driver capabilities.
#define DDCAPS_3D 0x00000001u
#define DDCAPS_BLT 0x00000040u
#define DDCAPS_BLTSTRETCH 0x00000200u
#define DDCAPS_PALETTE 0x00008000u
#define DDCAPS_COLORKEY 0x00400000u
#define DDCAPS_NOHARDWARE 0x02000000u
#define DDCAPS_BLTCOLORFILL 0x04000000u
#define DDCKEYCAPS_SRCBLT 0x00000200u

// Z-buffer depths.
#define DDBD_1 0x00004000u
// These are mask bits, not bit counts, and they fall as the depth rises: 16 bits is 0x400 but 32
// bits is 0x100. Test them with &, never by comparing sizes.
#define DDBD_2 0x00002000u
#define DDBD_4 0x00001000u
#define DDBD_8 0x00000800u
#define DDBD_16 0x00000400u
#define DDBD_24 0x00000200u
#define DDBD_32 0x00000100u

// Blits, flips, locks, colour keys, palettes.
#define DDBLT_COLORFILL 0x00000400u
#define DDBLT_KEYSRC 0x00008000u
#define DDBLT_WAIT 0x01000000u
// The wait bit differs by call: 1 for Flip and Lock, but 0x01000000 for Blt, so the constants
// can't be exchanged.
#define DDFLIP_WAIT 0x00000001u
#define DDLOCK_WAIT 0x00000001u
// Zero, so it adds nothing to a flag word and can't be tested for with &.
#define DDLOCK_SURFACEMEMORYPTR 0x00000000u
#define DDCKEY_SRCBLT 0x00000008u
#define DDPCAPS_4BIT 0x00000001u
#define DDPCAPS_8BIT 0x00000004u
#define DDPCAPS_INITIALIZE 0x00000008u
#define DDPCAPS_PRIMARYSURFACE 0x00000010u
#define DDPCAPS_ALLOW256 0x00000040u
// Values for the peFlags byte of a PALETTEENTRY, unlike the DDPCAPS bits, which go in the flags of
// CreatePalette.
#define D3DPAL_FREE 0x00
#define D3DPAL_READONLY 0x40
#define D3DPAL_RESERVED 0x80

struct DDSCAPS {
  DWORD dwCaps;
};
typedef DDSCAPS* LPDDSCAPS;

// An inclusive range of raw pixel values; a key of one colour has both ends equal.
struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};
typedef DDCOLORKEY* LPDDCOLORKEY;

// The masks locate each channel within a pixel value: 5-6-5 has red 0xF800, green 0x07E0 and blue
// 0x001F.
struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwZBufferBitDepth;
  };
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};
typedef DDPIXELFORMAT* LPDDPIXELFORMAT;

// Take dwSize from sizeof: lpSurface is a pointer, so the size and the offsets after it change
// between 32-bit and 64-bit builds.
struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  // Bytes from one row to the next, padding included. With rows on 4-byte boundaries, 5 pixels of
  // 8 bits take 8 bytes, so step rows by this and not by the width.
  LONG lPitch;
  DWORD dwBackBufferCount;
  union {
    DWORD dwMipMapCount;
    DWORD dwZBufferBitDepth;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  LPVOID lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
typedef DDSURFACEDESC* LPDDSURFACEDESC;

struct DDCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;
  DWORD dwSVCaps;
  DWORD dwAlphaBltConstBitDepths;
  DWORD dwAlphaBltPixelBitDepths;
  DWORD dwAlphaBltSurfaceBitDepths;
  DWORD dwAlphaOverlayConstBitDepths;
  DWORD dwAlphaOverlayPixelBitDepths;
  DWORD dwAlphaOverlaySurfaceBitDepths;
  DWORD dwZBufferBitDepths;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwMaxVisibleOverlays;
  DWORD dwCurrVisibleOverlays;
  DWORD dwNumFourCCCodes;
  DWORD dwAlignBoundarySrc;
  DWORD dwAlignSizeSrc;
  DWORD dwAlignBoundaryDest;
  DWORD dwAlignSizeDest;
  DWORD dwAlignStrideAlign;
  // Eight DWORDs make 256 bits, one for each ternary raster operation.
  DWORD dwRops[8];
  DDSCAPS ddsCaps;
  DWORD dwMinOverlayStretch;
  DWORD dwMaxOverlayStretch;
  DWORD dwMinLiveVideoStretch;
  DWORD dwMaxLiveVideoStretch;
  DWORD dwMinHwCodecStretch;
  DWORD dwMaxHwCodecStretch;
  DWORD dwReserved1;
  DWORD dwReserved2;
  DWORD dwReserved3;
  DWORD dwSVBCaps;
  DWORD dwSVBCKeyCaps;
  DWORD dwSVBFXCaps;
  DWORD dwSVBRops[8];
  DWORD dwVSBCaps;
  DWORD dwVSBCKeyCaps;
  DWORD dwVSBFXCaps;
  DWORD dwVSBRops[8];
  DWORD dwSSBCaps;
  DWORD dwSSBCKeyCaps;
  DWORD dwSSBFXCaps;
  DWORD dwSSBRops[8];
  DWORD dwReserved4;
  DWORD dwReserved5;
  DWORD dwReserved6;
};
typedef DDCAPS* LPDDCAPS;

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwDDROP;
  DWORD dwRotationAngle;
  DWORD dwZBufferOpCode;
  DWORD dwZBufferLow;
  DWORD dwZBufferHigh;
  DWORD dwZBufferBaseDest;
  DWORD dwZDestConstBitDepth;
  DWORD dwZDestConst;
  DWORD dwZSrcConstBitDepth;
  DWORD dwZSrcConst;
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  DWORD dwAlphaDestConst;
  DWORD dwAlphaSrcConstBitDepth;
  DWORD dwAlphaSrcConst;
  // A pixel value in the destination's own format, so an index on an 8-bit palettized surface;
  // used with DDBLT_COLORFILL.
  DWORD dwFillColor;
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};
typedef DDBLTFX* LPDDBLTFX;

// Interface identifiers.
extern const GUID IID_IUnknown;
extern const GUID IID_IDirectDraw;
extern const GUID IID_IDirectDrawSurface;
extern const GUID IID_IDirectDrawPalette;
extern const GUID IID_IDirectDrawClipper;
extern const GUID IID_IDirect3D;
// GUID is a plain structure with no built-in comparison; QueryInterface needs this to match an
// identifier by value.
bool operator==(const GUID& a, const GUID& b);

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so that deleting through an interface pointer doesn't compile and Release stays the
  // way to end an object; virtual, so that destruction reaches the implementing class.
  virtual ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// Declared ahead because IDirectDraw's methods take pointers to these before their definitions.
struct IDirectDrawSurface;
struct IDirectDrawPalette;
struct IDirectDrawClipper;
typedef IDirectDrawSurface* LPDIRECTDRAWSURFACE;
typedef IDirectDrawPalette* LPDIRECTDRAWPALETTE;
typedef IDirectDrawClipper* LPDIRECTDRAWCLIPPER;

typedef BOOL (*LPDDENUMCALLBACKA)(GUID* guid, LPSTR description, LPSTR name, LPVOID context);
// Compare the result with DDENUMRET_CANCEL: as HRESULTs both 0 and 1 count as success, so
// SUCCEEDED would never see a request to stop.
typedef HRESULT (*LPDDENUMMODESCALLBACK)(LPDDSURFACEDESC desc, LPVOID context);

struct IDirectDraw : IUnknown {
  virtual HRESULT CreateClipper(DWORD flags, LPDIRECTDRAWCLIPPER* out, IUnknown* outer) = 0;
  virtual HRESULT CreatePalette(DWORD flags, LPPALETTEENTRY entries, LPDIRECTDRAWPALETTE* out, IUnknown* outer) = 0;
  virtual HRESULT CreateSurface(LPDDSURFACEDESC desc, LPDIRECTDRAWSURFACE* out, IUnknown* outer) = 0;
  // The context comes before the callback here, the reverse of DirectDrawEnumerateA.
  virtual HRESULT EnumDisplayModes(DWORD flags, LPDDSURFACEDESC filter, LPVOID context,
                                   LPDDENUMMODESCALLBACK callback) = 0;
  virtual HRESULT GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) = 0;
  virtual HRESULT GetDisplayMode(LPDDSURFACEDESC desc) = 0;
  virtual HRESULT RestoreDisplayMode() = 0;
  virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
  virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
};
typedef IDirectDraw* LPDIRECTDRAW;

struct IDirectDrawClipper : IUnknown {
  virtual HRESULT SetHWnd(DWORD flags, HWND hwnd) = 0;
};

struct IDirectDrawPalette : IUnknown {
  virtual HRESULT GetCaps(LPDWORD caps) = 0;
  // `entries` needs room for `count` items, and its first item is palette entry `first`: with
  // first 10 and count 3 it holds entries 10 to 12.
  virtual HRESULT GetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) = 0;
  virtual HRESULT SetEntries(DWORD flags, DWORD first, DWORD count, LPPALETTEENTRY entries) = 0;
};

struct IDirectDrawSurface : IUnknown {
  virtual HRESULT AddAttachedSurface(LPDIRECTDRAWSURFACE surface) = 0;
  virtual HRESULT Blt(LPRECT destRect, LPDIRECTDRAWSURFACE source, LPRECT sourceRect, DWORD flags, LPDDBLTFX fx) = 0;
  virtual HRESULT Flip(LPDIRECTDRAWSURFACE target, DWORD flags) = 0;
  // The caps select which attached surface is wanted, such as DDSCAPS_BACKBUFFER for the back of a
  // flipping chain. The surface returned carries a reference that the caller releases.
  virtual HRESULT GetAttachedSurface(LPDDSCAPS caps, LPDIRECTDRAWSURFACE* out) = 0;
  virtual HRESULT GetDC(HDC* out) = 0;
  virtual HRESULT GetPalette(LPDIRECTDRAWPALETTE* out) = 0;
  virtual HRESULT GetSurfaceDesc(LPDDSURFACEDESC desc) = 0;
  // Pair each successful Lock with Unlock, as GetDC with ReleaseDC; the address and pitch come
  // back in `desc` and are good only until then.
  virtual HRESULT Lock(LPRECT rect, LPDDSURFACEDESC desc, DWORD flags, void* event) = 0;
  virtual HRESULT ReleaseDC(HDC dc) = 0;
  virtual HRESULT SetClipper(LPDIRECTDRAWCLIPPER clipper) = 0;
  virtual HRESULT SetColorKey(DWORD flags, LPDDCOLORKEY key) = 0;
  virtual HRESULT SetPalette(LPDIRECTDRAWPALETTE palette) = 0;
  virtual HRESULT Unlock(LPVOID address) = 0;
};

HRESULT DirectDrawEnumerateA(LPDDENUMCALLBACKA callback, LPVOID context);
// The caller owns the reference returned in `out`.
HRESULT DirectDrawCreate(GUID* driver, LPDIRECTDRAW* out, IUnknown* outer);
