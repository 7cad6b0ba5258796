// The retained-mode wrapper layer.

#include "tessik.h"

// Creates one retained-mode object during static initialisation and wraps it in an engine whose
// factory methods make frames, viewports, lights and other objects. The order of definitions
// matters: this pointer, then g_bRMObjectCreated, whose initialiser creates the object, then
// theRMEngine, whose constructor queries it. Most factories assert their preconditions, return
// FALSE if one fails, and otherwise keep the platform's result in m_hrLast. A FALSE from a failed
// precondition leaves m_hrLast at its earlier value.
IDirect3DRM* g_pRMObject = nullptr;

// C3dDevice and C3dFrame have no such entry of their own, so run-time class checks see them as
// plain C3dObject.
IMPLEMENT_DYNAMIC(C3dObject, CObject)

BOOL g_bRMObjectCreated = CreateRMObject();

IMPLEMENT_DYNAMIC(C3dEngine, C3dObject)

C3dEngine theRMEngine;

IMPLEMENT_DYNAMIC(C3dVisual, C3dObject)

BOOL CreateRMObject() {
  // The flag is still zero during its own initialiser, so the first call goes through. After a
  // success, another call returns FALSE although the object exists.
  if (g_bRMObjectCreated) return FALSE;
  const HRESULT hr = Direct3DRMCreate(&g_pRMObject);
  if (FAILED(hr)) {
    TRACE("Failed to create RL object\n");
    g_pRMObject = nullptr;
    return FALSE;
  }
  ASSERT(g_pRMObject != nullptr);
  return g_pRMObject != nullptr;
}

C3dObject::C3dObject() : m_hrLast(S_OK) {}
C3dObject::~C3dObject() {}

// Takes its own reference, which the destructor gives back; the caller keeps the one it had.
C3dDevice::C3dDevice(IDirect3DRMDevice* pDevice) : m_pDevice(pDevice) {
  if (m_pDevice) m_pDevice->AddRef();
}
C3dDevice::~C3dDevice() {
  if (m_pDevice) m_pDevice->Release();
}

C3dFrame::C3dFrame(IDirect3DRMFrame* pFrame) : m_pFrame(pFrame) {
  if (m_pFrame) m_pFrame->AddRef();
}
C3dFrame::~C3dFrame() {
  if (m_pFrame) m_pFrame->Release();
}

C3dEngine::C3dEngine() : m_pRM(nullptr) {
  ASSERT(g_pRMObject != nullptr);
  // m_hrLast is still S_OK on this path, so a null m_pRM is the sign of an unusable engine.
  if (!g_pRMObject) return;
  m_hrLast = g_pRMObject->QueryInterface(IID_IDirect3DRM, reinterpret_cast<LPVOID*>(&m_pRM));
  ASSERT(SUCCEEDED(m_hrLast));
  ASSERT(m_pRM != nullptr);
  // The destructor and the factories test only the pointer, so it must be null after a failed
  // query.
  if (FAILED(m_hrLast)) m_pRM = nullptr;
}

C3dEngine::~C3dEngine() {
  if (m_pRM) m_pRM->Release();
}

// Alone among the factories, this one nulls the output when the call fails; with the others, go by
// the return value.
BOOL C3dEngine::CreateFrame(IDirect3DRMFrame* pParent, IDirect3DRMFrame** ppFrame) {
  ASSERT(m_pRM != nullptr);
  ASSERT(ppFrame != nullptr);
  if (!m_pRM || !ppFrame) return FALSE;
  m_hrLast = m_pRM->CreateFrame(pParent, ppFrame);
  if (FAILED(m_hrLast)) {
    *ppFrame = nullptr;
    return FALSE;
  }
  ASSERT(*ppFrame != nullptr);
  return TRUE;
}

BOOL C3dEngine::CreateViewport(C3dDevice* pDevice, C3dFrame* pCamera, DWORD x, DWORD y, DWORD width, DWORD height,
                               IDirect3DRMViewport** ppViewport) {
  ASSERT(pDevice != nullptr);
  ASSERT(pCamera != nullptr);
  ASSERT(ppViewport != nullptr);
  ASSERT(m_pRM != nullptr);
  if (!pDevice || !pCamera || !ppViewport || !m_pRM) return FALSE;
  // The wrappers lend their interfaces without adding a reference, and a wrapper made without one
  // passes null on.
  m_hrLast = m_pRM->CreateViewport(pDevice->GetDeviceInterface(), C3dFrame::FrameInterfaceOf(pCamera), x, y, width,
                                   height, ppViewport);
  if (FAILED(m_hrLast)) return FALSE;
  ASSERT(*ppViewport != nullptr);
  return TRUE;
}

BOOL C3dEngine::CreateLightRGB(D3DRMLIGHTTYPE type, double red, double green, double blue, IDirect3DRMLight** ppLight) {
  ASSERT(m_pRM != nullptr);
  ASSERT(ppLight != nullptr);
  if (!m_pRM || !ppLight) return FALSE;
  // The colour parts are narrowed from double to float, with no range check.
  m_hrLast = m_pRM->CreateLightRGB(type, D3DVALUE(red), D3DVALUE(green), D3DVALUE(blue), ppLight);
  if (FAILED(m_hrLast)) return FALSE;
  ASSERT(*ppLight != nullptr);
  return TRUE;
}

BOOL C3dEngine::CreateMeshBuilder(IDirect3DRMMeshBuilder** ppBuilder) {
  ASSERT(m_pRM != nullptr);
  ASSERT(ppBuilder != nullptr);
  if (!m_pRM || !ppBuilder) return FALSE;
  m_hrLast = m_pRM->CreateMeshBuilder(ppBuilder);
  if (FAILED(m_hrLast)) return FALSE;
  ASSERT(*ppBuilder != nullptr);
  return TRUE;
}

BOOL C3dEngine::CreateTexture(D3DRMIMAGE* pImage, IDirect3DRMTexture** ppTexture) {
  ASSERT(pImage != nullptr);
  ASSERT(ppTexture != nullptr);
  ASSERT(m_pRM != nullptr);  // a missing engine interface is reported here as in every factory
  if (!pImage || !ppTexture || !m_pRM) return FALSE;
  m_hrLast = m_pRM->CreateTexture(pImage, ppTexture);
  if (FAILED(m_hrLast)) return FALSE;
  ASSERT(*ppTexture != nullptr);
  return TRUE;
}

BOOL C3dEngine::CreateWrap(D3DRMWRAPTYPE type, IDirect3DRMFrame* pReference, double ox, double oy, double oz, double dx,
                           double dy, double dz, double ux, double uy, double uz, double ou, double ov, double su,
                           double sv, IDirect3DRMWrap** ppWrap) {
  ASSERT(ppWrap != nullptr);
  ASSERT(m_pRM != nullptr);
  if (!ppWrap || !m_pRM) return FALSE;
  // The thirteen doubles go through in the order received, so swapped arguments still compile.
  // pReference is passed on unchecked.
  m_hrLast = m_pRM->CreateWrap(type, pReference, D3DVALUE(ox), D3DVALUE(oy), D3DVALUE(oz), D3DVALUE(dx), D3DVALUE(dy),
                               D3DVALUE(dz), D3DVALUE(ux), D3DVALUE(uy), D3DVALUE(uz), D3DVALUE(ou), D3DVALUE(ov),
                               D3DVALUE(su), D3DVALUE(sv), ppWrap);
  if (FAILED(m_hrLast)) return FALSE;
  ASSERT(*ppWrap != nullptr);
  return TRUE;
}

BOOL C3dEngine::CreateMaterial(double power, IDirect3DRMMaterial** ppMaterial) {
  // Made on the start-up object itself, with no engine interface needed.
  if (!g_pRMObject) return FALSE;
  // The outcome is kept in the engine's m_hrLast even though m_pRM is not used.
  m_hrLast = g_pRMObject->CreateMaterial(D3DVALUE(power), ppMaterial);
  return SUCCEEDED(m_hrLast);
}

C3dVisual::C3dVisual() : m_strName("3D Visual") {}
C3dVisual::~C3dVisual() {}
// The base has no interface to offer; a derived visual overrides this, and callers must allow for
// null.
IUnknown* C3dVisual::GetVisualInterface() { return nullptr; }
