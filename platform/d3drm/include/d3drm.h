/*
 * Declares the interfaces through which a program makes retained-mode objects and reads back their
 * settings. Direct3DRMCreate gives the factory, whose methods return the other objects through
 * their last parameter. A viewport needs a device and a camera frame, so those are made first,
 * while a frame's parent and a wrap's reference frame are optional. Lifetimes follow IUnknown
 * counting: an interface pointer received through an out parameter carries a reference that the
 * receiver must release.
 */
#pragma once
// Direct3D Retained Mode: the retained-mode object and the objects its factory methods make. Each
// object keeps what it was made with; nothing is rendered.

#include "d3d.h"

// Numbered from 0 by position, so inserting or reordering a name changes the values of those after
// it. CreateLightRGB stores the type without a range check.
enum D3DRMLIGHTTYPE {
  D3DRMLIGHT_AMBIENT,
  D3DRMLIGHT_POINT,
  D3DRMLIGHT_SPOT,
  D3DRMLIGHT_DIRECTIONAL,
  D3DRMLIGHT_PARALLELPOINT
};
enum D3DRMWRAPTYPE { D3DRMWRAP_FLAT, D3DRMWRAP_CYLINDER, D3DRMWRAP_SPHERE, D3DRMWRAP_CHROME };

struct D3DRMPALETTEENTRY {
  unsigned char red, green, blue, flags;
};

// A plain struct with no destructor: whoever fills it also owns the buffers and the palette. The
// texture keeps only the struct's address, so later changes to its fields show through GetImage.
struct D3DRMIMAGE {
  int width, height;
  int aspectx, aspecty;
  int depth;
  int rgb;
  int bytes_per_line;
  void* buffer1;
  void* buffer2;
  unsigned long red_mask, green_mask, blue_mask, alpha_mask;
  int palette_size;
  D3DRMPALETTEENTRY* palette;
};
typedef D3DRMIMAGE* LPD3DRMIMAGE;

extern const GUID IID_IDirect3DRM;

struct IDirect3DRMFrame : IUnknown {
  virtual HRESULT GetParent(IDirect3DRMFrame** out) = 0;
};
struct IDirect3DRMDevice : IUnknown {
  virtual HRESULT GetDirect3DDevice(IDirect3DDevice** out) = 0;
};
struct IDirect3DRMViewport : IUnknown {
  virtual HRESULT GetCamera(IDirect3DRMFrame** out) = 0;
  virtual HRESULT GetDevice(IDirect3DRMDevice** out) = 0;
  virtual HRESULT GetRect(DWORD* x, DWORD* y, DWORD* width, DWORD* height) = 0;
};
struct IDirect3DRMLight : IUnknown {
  virtual D3DRMLIGHTTYPE GetType() = 0;
  virtual D3DCOLOR GetColor() = 0;
};
// Adds no methods, but as a distinct type it stops the compiler from accepting another object's
// pointer in its place.
struct IDirect3DRMMeshBuilder : IUnknown {};
struct IDirect3DRMTexture : IUnknown {
  virtual D3DRMIMAGE* GetImage() = 0;
};
struct IDirect3DRMWrap : IUnknown {
  // The thirteen values it was made with: origin, z axis, y axis, texture origin, texture scale.
  virtual HRESULT GetValues(D3DRMWRAPTYPE* type, IDirect3DRMFrame** reference, D3DVALUE values[13]) = 0;
};
struct IDirect3DRMMaterial : IUnknown {
  virtual D3DVALUE GetPower() = 0;
};

typedef IDirect3DRMFrame* LPDIRECT3DRMFRAME;
typedef IDirect3DRMDevice* LPDIRECT3DRMDEVICE;
typedef IDirect3DRMViewport* LPDIRECT3DRMVIEWPORT;
typedef IDirect3DRMLight* LPDIRECT3DRMLIGHT;
typedef IDirect3DRMMeshBuilder* LPDIRECT3DRMMESHBUILDER;
typedef IDirect3DRMTexture* LPDIRECT3DRMTEXTURE;
typedef IDirect3DRMWrap* LPDIRECT3DRMWRAP;
typedef IDirect3DRMMaterial* LPDIRECT3DRMMATERIAL;

// Calls go through the order of these virtual methods, so after adding or moving one, every user
// of the header must be rebuilt.
struct IDirect3DRM : IUnknown {
  virtual HRESULT CreateFrame(LPDIRECT3DRMFRAME parent, LPDIRECT3DRMFRAME* out) = 0;
  virtual HRESULT CreateViewport(LPDIRECT3DRMDEVICE device, LPDIRECT3DRMFRAME camera, DWORD x, DWORD y, DWORD width,
                                 DWORD height, LPDIRECT3DRMVIEWPORT* out) = 0;
  virtual HRESULT CreateLightRGB(D3DRMLIGHTTYPE type, D3DVALUE red, D3DVALUE green, D3DVALUE blue,
                                 LPDIRECT3DRMLIGHT* out) = 0;
  virtual HRESULT CreateMeshBuilder(LPDIRECT3DRMMESHBUILDER* out) = 0;
  virtual HRESULT CreateTexture(LPD3DRMIMAGE image, LPDIRECT3DRMTEXTURE* out) = 0;
  virtual HRESULT CreateWrap(D3DRMWRAPTYPE type, LPDIRECT3DRMFRAME reference, D3DVALUE ox, D3DVALUE oy, D3DVALUE oz,
                             D3DVALUE dx, D3DVALUE dy, D3DVALUE dz, D3DVALUE ux, D3DVALUE uy, D3DVALUE uz, D3DVALUE ou,
                             D3DVALUE ov, D3DVALUE su, D3DVALUE sv, LPDIRECT3DRMWRAP* out) = 0;
  virtual HRESULT CreateMaterial(D3DVALUE power, LPDIRECT3DRMMATERIAL* out) = 0;
  // A retained-mode device on a Direct3D device, for viewports.
  virtual HRESULT CreateDeviceFromD3D(IDirect3D* direct3D, IDirect3DDevice* device, LPDIRECT3DRMDEVICE* out) = 0;
};
typedef IDirect3DRM* LPDIRECT3DRM;

HRESULT Direct3DRMCreate(LPDIRECT3DRM* out);
