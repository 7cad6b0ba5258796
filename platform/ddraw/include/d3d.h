#pragma once
// Direct3D as DirectDraw reaches it: the Direct3D interface of a DirectDraw object, its rendering
// devices and a device made on a surface.

#include "ddraw.h"

typedef float D3DVALUE;
typedef DWORD D3DCOLOR;

enum D3DCOLORMODEL { D3DCOLOR_MONO = 1, D3DCOLOR_RGB = 2 };

#define D3DENUMRET_CANCEL DDENUMRET_CANCEL
#define D3DENUMRET_OK DDENUMRET_OK
#define D3DDD_COLORMODEL 0x00000001u
#define D3DDD_DEVICEZBUFFERBITDEPTH 0x00000100u

struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  D3DCOLORMODEL dcmColorModel;
  DWORD dwDevCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMaxBufferSize;
  DWORD dwMaxVertexCount;
};
typedef D3DDEVICEDESC* LPD3DDEVICEDESC;

typedef HRESULT (*LPD3DENUMDEVICESCALLBACK)(GUID* guid, LPSTR description, LPSTR name, LPD3DDEVICEDESC hardware,
                                            LPD3DDEVICEDESC emulation, LPVOID context);

extern const GUID IID_IDirect3DRGBDevice;
extern const GUID IID_IDirect3DRampDevice;
extern const GUID IID_IDirect3DHALDevice;
extern const GUID IID_IDirect3DDevice;

struct IDirect3DDevice : IUnknown {
  // The surface it renders to, with a reference for the caller.
  virtual HRESULT GetRenderTarget(LPDIRECTDRAWSURFACE* out) = 0;
  virtual HRESULT GetDeviceGuid(GUID* out) = 0;
};
typedef IDirect3DDevice* LPDIRECT3DDEVICE;

struct IDirect3D : IUnknown {
  virtual HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK callback, LPVOID context) = 0;
};
typedef IDirect3D* LPDIRECT3D;
