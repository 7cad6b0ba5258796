#pragma once
// The retained-mode wrapper layer: a base object, the engine that holds the retained-mode
// interface, and the base of visual wrappers.

#include "afxwin.h"
#include "d3drm.h"

class C3dObject : public CObject {
  DECLARE_DYNAMIC(C3dObject)
 public:
  C3dObject();
  ~C3dObject() override;

  HRESULT m_hrLast;  // result of the last platform call made through this object
};

// The device and camera-frame wrappers a viewport is made from: each lends its interface.
class C3dDevice : public C3dObject {
 public:
  explicit C3dDevice(IDirect3DRMDevice* pDevice = nullptr);
  ~C3dDevice() override;
  IDirect3DRMDevice* GetDeviceInterface() const { return m_pDevice; }

 protected:
  IDirect3DRMDevice* m_pDevice;  // one reference owned
};

class C3dFrame : public C3dObject {
 public:
  explicit C3dFrame(IDirect3DRMFrame* pFrame = nullptr);
  ~C3dFrame() override;
  IDirect3DRMFrame* GetFrameInterface() const { return m_pFrame; }
  // The frame interface of a frame object, null for no object.
  static IDirect3DRMFrame* FrameInterfaceOf(const C3dFrame* pFrame) { return pFrame ? pFrame->m_pFrame : nullptr; }

 protected:
  IDirect3DRMFrame* m_pFrame;  // one reference owned
};

class C3dEngine : public C3dObject {
  DECLARE_DYNAMIC(C3dEngine)
 public:
  C3dEngine();
  ~C3dEngine() override;

  BOOL CreateFrame(IDirect3DRMFrame* pParent, IDirect3DRMFrame** ppFrame);
  BOOL CreateViewport(C3dDevice* pDevice, C3dFrame* pCamera, DWORD x, DWORD y, DWORD width, DWORD height,
                      IDirect3DRMViewport** ppViewport);
  BOOL CreateLightRGB(D3DRMLIGHTTYPE type, double red, double green, double blue, IDirect3DRMLight** ppLight);
  BOOL CreateMeshBuilder(IDirect3DRMMeshBuilder** ppBuilder);
  BOOL CreateTexture(D3DRMIMAGE* pImage, IDirect3DRMTexture** ppTexture);
  BOOL CreateWrap(D3DRMWRAPTYPE type, IDirect3DRMFrame* pReference, double ox, double oy, double oz, double dx,
                  double dy, double dz, double ux, double uy, double uz, double ou, double ov, double su, double sv,
                  IDirect3DRMWrap** ppWrap);
  BOOL CreateMaterial(double power, IDirect3DRMMaterial** ppMaterial);

  IDirect3DRM* m_pRM;  // the engine's own interface to the retained-mode object
};

class C3dVisual : public C3dObject {
  DECLARE_DYNAMIC(C3dVisual)
 public:
  C3dVisual();
  ~C3dVisual() override;
  virtual IUnknown* GetVisualInterface();

  CString m_strName;
};

extern IDirect3DRM* g_pRMObject;
extern BOOL g_bRMObjectCreated;
extern C3dEngine theRMEngine;

// Makes the retained-mode object; done once, during start-up.
BOOL CreateRMObject();
