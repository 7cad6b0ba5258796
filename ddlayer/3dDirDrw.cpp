// The DirectDraw wrapper layer.

#include "ddlayer/3dDirDrw.h"

#include <cstring>

IMPLEMENT_DYNAMIC(CDDObject, CObject)
IMPLEMENT_DYNAMIC(CDDEngine, CDDObject)

CDDEngine theDDEngine;

IMPLEMENT_DYNAMIC(CDirectDraw, CDDObject)
IMPLEMENT_DYNAMIC(CDDSurface, CDDObject)
IMPLEMENT_DYNAMIC(CDDClipper, CDDObject)
IMPLEMENT_DYNAMIC(CDDPalette, CDDObject)
IMPLEMENT_DYNAMIC(CDirect3D, CDDObject)

// ---------------------------------------------------------------------------------------------
// Base object and driver engine.

CDDObject::CDDObject() : m_hrLast(DD_OK) {}
CDDObject::~CDDObject() {}

static BOOL DriverEnumCallback(GUID*, LPSTR lpDescription, LPSTR lpName, LPVOID lpContext) {
  DRIVERENUMINFO* pInfo = static_cast<DRIVERENUMINFO*>(lpContext);
  ASSERT(pInfo != nullptr);
  if (!pInfo) return DDENUMRET_CANCEL;
  if (pInfo->nCount == pInfo->nTarget) {
    pInfo->strDescription = lpDescription;
    pInfo->strName = lpName;
    return DDENUMRET_CANCEL;
  }
  pInfo->nCount++;
  return DDENUMRET_OK;
}

int CDDEngine::CountDrivers() {
  DRIVERENUMINFO info;
  info.nCount = 0;
  info.nTarget = -1;
  m_hrLast = DirectDrawEnumerateA(DriverEnumCallback, &info);
  if (FAILED(m_hrLast)) ASSERT(0);
  return info.nCount;
}

BOOL CDDEngine::GetDriverInfo(int nDriver, CString* pDescription, CString* pName) {
  // A negative index lies outside the drivers as much as one past the last does.
  if (nDriver < 0 || CountDrivers() <= nDriver) return FALSE;
  DRIVERENUMINFO info;
  info.nCount = 0;
  info.nTarget = nDriver;
  m_hrLast = DirectDrawEnumerateA(DriverEnumCallback, &info);
  if (FAILED(m_hrLast)) ASSERT(0);
  *pDescription = info.strDescription;
  *pName = info.strName;
  return TRUE;
}

HRESULT CDDEngine::CreateDirectDrawObject(IDirectDraw** ppDD) {
  ASSERT(ppDD != nullptr);
  if (!ppDD) return DDERR_INVALIDPARAMS;
  return DirectDrawCreate(nullptr, ppDD, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Display object: creation, capabilities and modes.

CDirectDraw::CDirectDraw()
    : m_pDirectDraw(nullptr),
      m_pPrimary(nullptr),
      m_pBack(nullptr),
      m_pClipper(nullptr),
      m_pPalette(nullptr),
      m_bBackInSystemMemory(FALSE),
      m_nWidth(0),
      m_nHeight(0),
      m_bModeChanged(FALSE) {}

CDirectDraw::~CDirectDraw() {
  CloseDisplay();
  if (m_pDirectDraw) {
    m_pDirectDraw->Release();
    m_pDirectDraw = nullptr;
  }
}

BOOL CDirectDraw::Create() {
  CloseDisplay();
  if (m_pDirectDraw) return TRUE;
  m_hrLast = theDDEngine.CreateDirectDrawObject(&m_pDirectDraw);
  if (FAILED(m_hrLast)) {
    m_pDirectDraw = nullptr;
    return FALSE;
  }
  ASSERT(m_pDirectDraw != nullptr);
  return TRUE;
}

void CDirectDraw::CloseDisplay() {
  if (m_bModeChanged) RestoreDisplayMode();
  if (m_pPrimary) {
    delete m_pPrimary;
    m_pPrimary = nullptr;
  }
  if (m_pBack) {
    delete m_pBack;
    m_pBack = nullptr;
  }
  if (m_pClipper) {
    delete m_pClipper;
    m_pClipper = nullptr;
  }
  if (m_pPalette) {
    delete m_pPalette;
    m_pPalette = nullptr;
  }
  m_bBackInSystemMemory = FALSE;
}

BOOL CDirectDraw::GetCaps(DDCAPS* pDriverCaps, DDCAPS* pEmulationCaps) {
  ASSERT(m_pDirectDraw != nullptr);
  if (!m_pDirectDraw) return FALSE;
  if (pDriverCaps) {
    std::memset(pDriverCaps, 0, sizeof(DDCAPS));
    pDriverCaps->dwSize = sizeof(DDCAPS);
  }
  if (pEmulationCaps) {
    std::memset(pEmulationCaps, 0, sizeof(DDCAPS));
    pEmulationCaps->dwSize = sizeof(DDCAPS);
  }
  m_hrLast = m_pDirectDraw->GetCaps(pDriverCaps, pEmulationCaps);
  return SUCCEEDED(m_hrLast);
}

static HRESULT ModeEnumCallback(LPDDSURFACEDESC pDesc, LPVOID lpContext) {
  MODEENUMINFO* pInfo = static_cast<MODEENUMINFO*>(lpContext);
  ASSERT(pInfo != nullptr);
  if (!pInfo) return DDENUMRET_CANCEL;
  if (pInfo->nCount == pInfo->nTarget) {
    std::memcpy(&pInfo->ddsd, pDesc, sizeof(DDSURFACEDESC));
    return DDENUMRET_CANCEL;
  }
  pInfo->nCount++;
  return DDENUMRET_OK;
}

int CDirectDraw::CountDisplayModes() {
  ASSERT(m_pDirectDraw != nullptr);
  if (!m_pDirectDraw) return 0;
  MODEENUMINFO info;
  std::memset(&info, 0, sizeof(info));
  info.nCount = 0;
  info.nTarget = -1;
  m_hrLast = m_pDirectDraw->EnumDisplayModes(0, nullptr, &info, ModeEnumCallback);
  if (FAILED(m_hrLast)) ASSERT(0);
  return info.nCount;
}

BOOL CDirectDraw::GetDisplayModeDesc(int nMode, DDSURFACEDESC* pDesc) {
  if (nMode < 0 || CountDisplayModes() <= nMode) return FALSE;
  ASSERT(m_pDirectDraw != nullptr);
  if (!m_pDirectDraw) return FALSE;
  MODEENUMINFO info;
  std::memset(&info, 0, sizeof(info));
  info.nCount = 0;
  info.nTarget = nMode;
  m_hrLast = m_pDirectDraw->EnumDisplayModes(0, nullptr, &info, ModeEnumCallback);
  if (FAILED(m_hrLast)) ASSERT(0);
  // A search that never reached the mode (it failed, or the list shrank) has nothing to give.
  if (info.nCount != nMode || info.ddsd.dwSize == 0) return FALSE;
  std::memcpy(pDesc, &info.ddsd, sizeof(DDSURFACEDESC));
  return TRUE;
}

BOOL CDirectDraw::SetCooperativeLevel(HWND hWnd, DWORD dwFlags) {
  ASSERT(m_pDirectDraw != nullptr);
  ASSERT(hWnd != nullptr);
  if (!m_pDirectDraw) return FALSE;
  m_hrLast = m_pDirectDraw->SetCooperativeLevel(hWnd, dwFlags);
  return SUCCEEDED(m_hrLast);
}

// ---------------------------------------------------------------------------------------------
// Display set-up.

void CDirectDraw::RestoreDisplayMode() {
  if (!m_bModeChanged) return;
  ASSERT(m_pDirectDraw != nullptr);
  if (m_pDirectDraw) {
    m_hrLast = m_pDirectDraw->RestoreDisplayMode();
    if (FAILED(m_hrLast)) ASSERT(0);
  }
  m_bModeChanged = FALSE;
}

// ---------------------------------------------------------------------------------------------
// Surface object.

CDDSurface::CDDSurface() : m_pDDSurface(nullptr), m_bNoRelease(FALSE) { std::memset(&m_descCache, 0, sizeof(m_descCache)); }

CDDSurface::CDDSurface(IDirectDrawSurface* pSurface) : m_pDDSurface(nullptr), m_bNoRelease(TRUE) {
  std::memset(&m_descCache, 0, sizeof(m_descCache));
  ASSERT(pSurface != nullptr);
  m_pDDSurface = pSurface;
  if (m_pDDSurface) RefreshDesc();
}

CDDSurface::~CDDSurface() {
  if (m_pDDSurface && !m_bNoRelease) m_pDDSurface->Release();
}

void CDDSurface::RefreshDesc() {
  std::memset(&m_descCache, 0, sizeof(m_descCache));
  m_descCache.dwSize = sizeof(DDSURFACEDESC);
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return;
  m_hrLast = m_pDDSurface->GetSurfaceDesc(&m_descCache);
}

// ---------------------------------------------------------------------------------------------
// Clipper and palette objects.

CDDClipper::CDDClipper() : m_pDDClipper(nullptr) {}

CDDClipper::~CDDClipper() {
  if (m_pDDClipper) m_pDDClipper->Release();
}

CDDPalette::CDDPalette() : m_pDDPalette(nullptr) {}

CDDPalette::CDDPalette(IDirectDrawPalette* pPalette) : m_pDDPalette(pPalette) {
  if (m_pDDPalette) m_pDDPalette->AddRef();
}

CDDPalette::~CDDPalette() {
  if (m_pDDPalette) m_pDDPalette->Release();
}

// ---------------------------------------------------------------------------------------------
// Direct3D device object.

CDirect3D::CDirect3D() {}
CDirect3D::~CDirect3D() {}
