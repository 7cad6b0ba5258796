/*
 * Wraps the COM interfaces of DirectDraw and Direct3D in objects that hold one raw pointer each
 * and lend it out through GetInterface. A CDirectDraw comes first: the Create methods of surfaces,
 * clippers, palettes and the Direct3D object take one as their argument. Nearly all the operations
 * answer with a BOOL or a pointer, and the HRESULT behind a failure belongs in the m_hrLast they
 * inherit. The enumeration structs carry state between a caller and its callback.
 */
#pragma once
// The DirectDraw wrapper layer: a base object that keeps the result of its last platform call, the
// driver engine, the display object with its display set-up, surfaces, clippers, palettes and the
// Direct3D device object.

#include "afxwin.h"
#include "d3d.h"
#include "ddraw.h"

class CDDSurface;
class CDDClipper;
class CDDPalette;

class CDDObject : public CObject {
  DECLARE_DYNAMIC(CDDObject)
 public:
  CDDObject();
  ~CDDObject() override;

  HRESULT m_hrLast;  // result of the last platform call made through this object
};

// Context of one driver enumeration, on the caller's stack.
struct DRIVERENUMINFO {
  int nCount;
  int nTarget;
  CString strDescription;
  CString strName;
};

class CDDEngine : public CDDObject {
  DECLARE_DYNAMIC(CDDEngine)
 public:
  int CountDrivers();
  BOOL GetDriverInfo(int nDriver, CString* pDescription, CString* pName);
  // Unlike the BOOL methods, this one returns the HRESULT itself and hands the interface back
  // through ppDD.
  HRESULT CreateDirectDrawObject(IDirectDraw** ppDD);
};

extern CDDEngine theDDEngine;

// Context of one display-mode enumeration, on the caller's stack.
struct MODEENUMINFO {
  int nCount;
  int nTarget;
  // DirectDraw describes a display mode with the same structure as a surface; a field counts only
  // if its bit in dwFlags is set.
  DDSURFACEDESC ddsd;
};

class CDirectDraw : public CDDObject {
  DECLARE_DYNAMIC(CDirectDraw)
 public:
  CDirectDraw();
  ~CDirectDraw() override;

  BOOL Create();
  void CloseDisplay();
  BOOL GetCaps(DDCAPS* pDriverCaps, DDCAPS* pEmulationCaps);
  int CountDisplayModes();
  BOOL GetDisplayModeDesc(int nMode, DDSURFACEDESC* pDesc);
  // DirectDraw wants a cooperative level before the first surface is created; without one,
  // CreateSurface fails.
  BOOL SetCooperativeLevel(HWND hWnd, DWORD dwFlags);

  // No colour depth is passed here, because a window shares the desktop's display mode and so its
  // pixel format.
  BOOL OpenWindowedDisplay(HWND hWnd, int nWidth, int nHeight);
  BOOL OpenFullScreenDisplay(HWND hWnd, int nWidth, int nHeight, int nBitsPerPixel);
  BOOL OpenDisplay(HWND hWnd, int nWidth, int nHeight, int nBitsPerPixel, BOOL bFullScreen);
  void RestoreDisplayMode();
  void ReapplyPalette(BOOL bActive);

  // The pointer is lent without AddRef, so the caller must not release it and must not keep it
  // beyond the life of this object.
  IDirectDraw* GetInterface() const { return m_pDirectDraw; }
  CDDSurface* GetPrimarySurface() const { return m_pPrimary; }
  CDDSurface* GetBackSurface() const { return m_pBack; }
  BOOL IsBackSurfaceInSystemMemory() const { return m_bBackInSystemMemory; }

 protected:
  IDirectDraw* m_pDirectDraw;
  CDDSurface* m_pPrimary;
  CDDSurface* m_pBack;
  CDDClipper* m_pClipper;
  CDDPalette* m_pPalette;
  BOOL m_bBackInSystemMemory;
  int m_nWidth;
  int m_nHeight;
  BOOL m_bModeChanged;
};

class CDDSurface : public CDDObject {
  DECLARE_DYNAMIC(CDDSurface)
 public:
  CDDSurface();
  explicit CDDSurface(IDirectDrawSurface* pSurface);
  ~CDDSurface() override;

  BOOL Create(CDirectDraw* pDD, DDSURFACEDESC* pDesc);
  void RefreshDesc();
  BOOL GetSurfaceDesc(DDSURFACEDESC* pDesc);
  CDDSurface* GetAttachedSurface(DDSCAPS* pCaps);
  BOOL SetClipper(CDDClipper* pClipper);
  BOOL SetPalette(CDDPalette* pPalette);
  CDDPalette* GetPalette();
  BOOL AddAttachedSurface(CDDSurface* pSurface);
  BOOL Blt(RECT* pDestRect, CDDSurface* pSource, RECT* pSourceRect, DWORD dwFlags, DDBLTFX* pFX);
  BOOL Flip(DWORD dwFlags);
  // DirectDraw keeps a surface locked from GetDC to ReleaseDC, so the two calls must be paired,
  // with no blit to the surface between them.
  CDC* GetDC();
  void ReleaseDC(CDC* pDC);
  void SetColorKey(DWORD dwFlags, DDCOLORKEY* pKey);
  void GetBounds(RECT* pRect);
  int GetColorDepth();
  // A mask marks the bits of one colour in a pixel: on a 5-6-5 surface red is 0xF800, green 0x07E0
  // and blue 0x001F.
  void GetColorMasks(DWORD* pRed, DWORD* pGreen, DWORD* pBlue);
  void* Lock();
  void Unlock();

  // These getters read m_descCache without a platform call, and 0 means that the cached
  // description lacks the field. Pitch counts bytes per row and may exceed the visible pixels: 640
  // pixels at 16 bits fill 1280 bytes, yet the next row can start later.
  DWORD GetWidth() const { return (m_descCache.dwFlags & DDSD_WIDTH) ? m_descCache.dwWidth : 0; }
  DWORD GetHeight() const { return (m_descCache.dwFlags & DDSD_HEIGHT) ? m_descCache.dwHeight : 0; }
  LONG GetPitch() const { return (m_descCache.dwFlags & DDSD_PITCH) ? m_descCache.lPitch : 0; }
  IDirectDrawSurface* GetInterface() const { return m_pDDSurface; }

 protected:
  IDirectDrawSurface* m_pDDSurface;
  BOOL m_bNoRelease;  // a surface attached to another: never released by this object
  DDSURFACEDESC m_descCache;
};

class CDDClipper : public CDDObject {
  DECLARE_DYNAMIC(CDDClipper)
 public:
  CDDClipper();
  ~CDDClipper() override;
  BOOL Create(CDirectDraw* pDD, HWND hWnd);
  IDirectDrawClipper* GetInterface() const { return m_pDDClipper; }

 protected:
  IDirectDrawClipper* m_pDDClipper;
};

class CDDPalette : public CDDObject {
  DECLARE_DYNAMIC(CDDPalette)
 public:
  CDDPalette();
  explicit CDDPalette(IDirectDrawPalette* pPalette);
  ~CDDPalette() override;
  BOOL Create(CDirectDraw* pDD, DWORD dwCaps, PALETTEENTRY* pEntries);
  BOOL GetEntries(DWORD dwFirst, DWORD dwCount, PALETTEENTRY* pEntries);
  BOOL SetEntries(DWORD dwFirst, DWORD dwCount, PALETTEENTRY* pEntries);
  IDirectDrawPalette* GetInterface() const { return m_pDDPalette; }

 protected:
  IDirectDrawPalette* m_pDDPalette;
};

// Context of one device enumeration, on the stack of OpenDevice.
struct DEVICESEARCH {
  D3DCOLORMODEL dcmWanted;
  BOOL bHardwareFound;
  // Held by value, since the GUID pointer given to an enumeration callback need not outlive that
  // call.
  GUID guidHardware;
  BOOL bEmulationFound;
  GUID guidEmulation;
};

class CDirect3D : public CDDObject {
  DECLARE_DYNAMIC(CDirect3D)
 public:
  CDirect3D();
  ~CDirect3D() override;

  BOOL Create(CDirectDraw* pDisplay);
  BOOL OpenDevice(D3DCOLORMODEL dcmColorModel);
  BOOL AttachZBuffer(DWORD dwDepth, DWORD dwMemoryCaps);
  // Static, because Direct3D calls it through a plain function pointer; the state of the search
  // has to travel in lpContext.
  static HRESULT DeviceEnumCallback(GUID* pGuid, LPSTR lpDescription, LPSTR lpName, D3DDEVICEDESC* pHardware,
                                    D3DDEVICEDESC* pEmulation, LPVOID lpContext);
  // Direct3D reports depths as DDBD_ flags, which are not bit counts: DDBD_16 is 0x400.
  static int DepthFlagsToBits(DWORD dwFlags);

  IDirect3D* GetInterface() const { return m_pDirect3D; }
  IDirect3DDevice* GetDevice() const { return m_pD3DDevice; }
  CDDSurface* GetDepthSurface() const { return m_pDepthSurface; }

 protected:
  void Release();

  CDirectDraw* m_pDisplay;
  IDirect3D* m_pDirect3D;
  IDirect3DDevice* m_pD3DDevice;
  CDDSurface* m_pDepthSurface;
};
