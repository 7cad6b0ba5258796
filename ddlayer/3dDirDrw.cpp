// The DirectDraw wrapper layer.

#include "3dDirDrw.h"

#include <cstring>

// Wraps the DirectDraw and early Direct3D COM interfaces in MFC classes that keep the last HRESULT
// in m_hrLast and mostly report success as BOOL. A CDirectDraw is created first, then opened
// windowed or full screen, which builds the primary and back surfaces and, where needed, a clipper
// and a palette. CDirect3D then works on that display: its Create fetches the Direct3D interface,
// and OpenDevice picks a device, attaches a Z-buffer to the back surface and asks that surface for
// the device. CloseDisplay and CDirect3D::Release undo these steps and also run before anything is
// built again.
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

// Serves both counting and lookup. nCount is the index of the driver now being shown; when it
// equals nTarget the strings are copied and the enumeration stops, otherwise the index moves on.
// With nTarget 2, the first two calls raise nCount to 2 and the third copies.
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
  // The count starts at 0 and only rises, so -1 is never matched and the callback runs through the
  // whole list.
  info.nTarget = -1;
  m_hrLast = DirectDrawEnumerateA(DriverEnumCallback, &info);
  if (FAILED(m_hrLast)) ASSERT(0);
  return info.nCount;
}

// Enumerates twice, once to check the range and once to fetch the strings. Both output pointers
// must be valid, and they are left untouched when the index is out of range.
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
  // The null GUID asks for the active display driver, so the index used with GetDriverInfo plays
  // no part in which driver is opened.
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
  // Must come before the interface is released, since putting the display mode back goes through
  // m_pDirectDraw.
  CloseDisplay();
  if (m_pDirectDraw) {
    m_pDirectDraw->Release();
    m_pDirectDraw = nullptr;
  }
}

BOOL CDirectDraw::Create() {
  CloseDisplay();
  // CloseDisplay drops the surfaces but keeps the interface, so a repeated Create closes the
  // display and goes on with the same DirectDraw object.
  if (m_pDirectDraw) return TRUE;
  m_hrLast = theDDEngine.CreateDirectDrawObject(&m_pDirectDraw);
  if (FAILED(m_hrLast)) {
    m_pDirectDraw = nullptr;
    return FALSE;
  }
  ASSERT(m_pDirectDraw != nullptr);
  return TRUE;
}

// Can be called at any time, also on a display that was never opened or only partly opened: each
// pointer is tested and then nulled. OpenDisplay relies on this to clear what an earlier attempt
// left behind.
void CDirectDraw::CloseDisplay() {
  if (m_bModeChanged) RestoreDisplayMode();
  if (m_pPrimary) {
    delete m_pPrimary;
    m_pPrimary = nullptr;
  }
  // In full screen this object only wraps the back buffer attached to the primary and its
  // destructor releases nothing; in a window it owns its surface.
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
    // DirectDraw reads dwSize to learn which version of the structure it is given, so it has to be
    // set before the call. Either pointer may be null when the caller wants just one set of
    // capabilities.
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
  // The same counting scheme as in DriverEnumCallback. The description is copied because the
  // pointer is only good during the callback.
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
  // The zeroed dwSize doubles as a mark that no mode was copied. If the list shrinks to exactly
  // nMode entries between the two enumerations, nCount still ends equal to nMode, and only dwSize
  // being 0 shows that the search found nothing.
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

BOOL CDirectDraw::OpenWindowedDisplay(HWND hWnd, int nWidth, int nHeight) {
  // A window lives in the desktop's current mode, so the depth is passed as 0 and is not read on
  // that path.
  return OpenDisplay(hWnd, nWidth, nHeight, 0, FALSE);
}

BOOL CDirectDraw::OpenFullScreenDisplay(HWND hWnd, int nWidth, int nHeight, int nBitsPerPixel) {
  return OpenDisplay(hWnd, nWidth, nHeight, nBitsPerPixel, TRUE);
}

// Needs a successful Create first. A FALSE return can leave some of the objects in place; they
// stay until the next CloseDisplay, which the next open, Create or the destructor runs.
BOOL CDirectDraw::OpenDisplay(HWND hWnd, int nWidth, int nHeight, int nBitsPerPixel, BOOL bFullScreen) {
  ASSERT(m_pDirectDraw != nullptr);
  if (!m_pDirectDraw) return FALSE;
  CloseDisplay();

  if (bFullScreen) {
    // Exclusive full-screen access has to be granted before DirectDraw accepts a change of display
    // mode.
    if (!SetCooperativeLevel(hWnd, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN)) return FALSE;
    m_hrLast = m_pDirectDraw->SetDisplayMode(DWORD(nWidth), DWORD(nHeight), DWORD(nBitsPerPixel));
    if (FAILED(m_hrLast)) return FALSE;
    // Set only once the mode has really changed, so that CloseDisplay restores the mode just in
    // that case, also when a later step here fails.
    m_bModeChanged = TRUE;
  } else {
    if (!SetCooperativeLevel(hWnd, DDSCL_NORMAL)) return FALSE;
  }
  m_nWidth = nWidth;
  m_nHeight = nHeight;

  DDSURFACEDESC ddsd;
  std::memset(&ddsd, 0, sizeof(ddsd));
  ddsd.dwSize = sizeof(ddsd);

  if (bFullScreen) {
    // Full screen creates one flipping chain in a single call: the primary with one back buffer.
    // The back buffer is then looked up by its capability instead of being created.
    ddsd.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
    ddsd.dwBackBufferCount = 1;
    m_pPrimary = new CDDSurface;
    if (!m_pPrimary->Create(this, &ddsd)) return FALSE;
    ASSERT(m_pPrimary != nullptr);
    DDSCAPS ddscaps;
    std::memset(&ddscaps, 0, sizeof(ddscaps));
    ddscaps.dwCaps = DDSCAPS_BACKBUFFER;
    m_pBack = m_pPrimary->GetAttachedSurface(&ddscaps);
    if (!m_pBack) {
      delete m_pPrimary;
      m_pPrimary = nullptr;
      return FALSE;
    }
  } else {
    ddsd.dwFlags = DDSD_CAPS;
    ddsd.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    m_pPrimary = new CDDSurface;
    if (!m_pPrimary->Create(this, &ddsd)) return FALSE;
    // The structure is used again for the back surface, now with an explicit size. No pixel format
    // is given, so the surface takes that of the desktop.
    ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    ddsd.dwWidth = DWORD(nWidth);
    ddsd.dwHeight = DWORD(nHeight);
    ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    m_pBack = new CDDSurface;
    if (!m_pBack->Create(this, &ddsd)) {
      delete m_pPrimary;
      m_pPrimary = nullptr;
      return FALSE;
    }
    // The clipper ties blits onto the primary to the visible part of the window; without it they
    // could draw over other windows, as the primary covers the whole desktop.
    m_pClipper = new CDDClipper;
    if (!m_pClipper->Create(this, hWnd)) return FALSE;
    if (!m_pPrimary->SetClipper(m_pClipper)) return FALSE;
  }

  // Reads back what the driver really made: the request did not say which memory to use, and the
  // depth of a windowed display is known only now.
  m_pBack->GetSurfaceDesc(&ddsd);
  if (!(ddsd.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY)) m_bBackInSystemMemory = TRUE;
  // From 16 bits up the pixels hold their colour directly, so m_pPalette stays null and
  // ReapplyPalette does nothing.
  if (ddsd.ddpfPixelFormat.dwRGBBitCount >= 16) return TRUE;

  PALETTEENTRY pe[256];
  std::memset(pe, 0, sizeof(pe));  // what the entries are when the system palette cannot be read
  HDC hdc = ::GetDC(nullptr);
  ::GetSystemPaletteEntries(hdc, 0, 256, pe);
  ::ReleaseDC(nullptr, hdc);
  // Full screen leaves entries 1 to 254 free to change and holds only the first and last. In a
  // window the ten entries at each end stay as the system has them, and the 236 from 10 to 245
  // start as mid grey and can be changed.
  if (bFullScreen) {
    pe[0].peFlags = D3DPAL_READONLY;
    pe[255].peFlags = D3DPAL_READONLY;
    for (int i = 1; i < 255; i++) pe[i].peFlags = PC_RESERVED;
  } else {
    for (int i = 0; i < 10; i++) pe[i].peFlags = D3DPAL_READONLY;
    for (int i = 246; i < 256; i++) pe[i].peFlags = D3DPAL_READONLY;
    for (int i = 10; i < 246; i++) {
      pe[i].peRed = pe[i].peGreen = pe[i].peBlue = 128;
      pe[i].peFlags = PC_RESERVED;
    }
  }
  m_pPalette = new CDDPalette;
  if (!m_pPalette->Create(this, DDPCAPS_8BIT | DDPCAPS_INITIALIZE, pe)) return FALSE;
  // Both surfaces get the same palette, so that an index means the same colour in the back surface
  // and on the screen.
  if (!m_pPrimary->SetPalette(m_pPalette)) return FALSE;
  if (!m_pBack->SetPalette(m_pPalette)) return FALSE;
  return TRUE;
}

// Puts the palette back on the primary when bActive is set, since another program may have changed
// the hardware palette meanwhile. The back surface keeps its own setting.
void CDirectDraw::ReapplyPalette(BOOL bActive) {
  if (bActive && m_pPalette && m_pPrimary) m_pPrimary->SetPalette(m_pPalette);
}

void CDirectDraw::RestoreDisplayMode() {
  if (!m_bModeChanged) return;
  ASSERT(m_pDirectDraw != nullptr);
  if (m_pDirectDraw) {
    m_hrLast = m_pDirectDraw->RestoreDisplayMode();
    if (FAILED(m_hrLast)) ASSERT(0);
  }
  // Cleared even when the call failed, so the restore is tried once for each mode change.
  m_bModeChanged = FALSE;
}

// ---------------------------------------------------------------------------------------------
// Surface object.

CDDSurface::CDDSurface() : m_pDDSurface(nullptr), m_bNoRelease(FALSE) {
  std::memset(&m_descCache, 0, sizeof(m_descCache));
}

// Wraps a surface that this object does not own: m_bNoRelease keeps the destructor from releasing
// it and makes Create refuse to replace it.
CDDSurface::CDDSurface(IDirectDrawSurface* pSurface) : m_pDDSurface(nullptr), m_bNoRelease(TRUE) {
  std::memset(&m_descCache, 0, sizeof(m_descCache));
  ASSERT(pSurface != nullptr);
  m_pDDSurface = pSurface;
  if (m_pDDSurface) RefreshDesc();
}

CDDSurface::~CDDSurface() {
  if (m_pDDSurface && !m_bNoRelease) m_pDDSurface->Release();
}

// Rereads the cached description that the size, depth and mask queries depend on. It also wipes
// lpSurface, which Unlock needs, so methods that refresh, such as GetSurfaceDesc, SetClipper or
// SetColorKey, must not run between Lock and Unlock.
void CDDSurface::RefreshDesc() {
  std::memset(&m_descCache, 0, sizeof(m_descCache));
  m_descCache.dwSize = sizeof(DDSURFACEDESC);
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return;
  m_hrLast = m_pDDSurface->GetSurfaceDesc(&m_descCache);
}

// An owned surface is released before the arguments are checked, so after a failure the object
// holds no surface of its own.
BOOL CDDSurface::Create(CDirectDraw* pDD, DDSURFACEDESC* pDesc) {
  if (m_pDDSurface && !m_bNoRelease) {
    m_pDDSurface->Release();
    m_pDDSurface = nullptr;
  }
  ASSERT(pDD != nullptr);
  ASSERT(pDesc != nullptr);
  // An object made for an attached surface does not own it: it is not created again.
  if (!pDD || !pDesc || m_bNoRelease || !pDD->GetInterface()) return FALSE;
  m_hrLast = pDD->GetInterface()->CreateSurface(pDesc, &m_pDDSurface, nullptr);
  if (FAILED(m_hrLast)) {
    m_pDDSurface = nullptr;
    return FALSE;
  }
  ASSERT(m_pDDSurface != nullptr);
  RefreshDesc();
  return TRUE;
}

BOOL CDDSurface::GetSurfaceDesc(DDSURFACEDESC* pDesc) {
  if (!m_pDDSurface) return FALSE;
  RefreshDesc();
  ASSERT(pDesc != nullptr);
  if (!pDesc) return FALSE;
  std::memcpy(pDesc, &m_descCache, sizeof(DDSURFACEDESC));
  return TRUE;
}

// Returns a new wrapper that the caller must delete, or null when no surface with these
// capabilities is attached. It must not be used after the surface it came from is gone.
CDDSurface* CDDSurface::GetAttachedSurface(DDSCAPS* pCaps) {
  ASSERT(m_pDDSurface != nullptr);
  ASSERT(pCaps != nullptr);
  if (!m_pDDSurface || !pCaps) return nullptr;
  IDirectDrawSurface* pSurface = nullptr;
  m_hrLast = m_pDDSurface->GetAttachedSurface(pCaps, &pSurface);
  if (FAILED(m_hrLast)) return nullptr;
  ASSERT(pSurface != nullptr);
  if (!pSurface) return nullptr;
  return new CDDSurface(pSurface);
}

BOOL CDDSurface::SetClipper(CDDClipper* pClipper) {
  ASSERT(m_pDDSurface != nullptr);
  ASSERT(pClipper != nullptr);
  if (!m_pDDSurface || !pClipper) return FALSE;
  m_hrLast = m_pDDSurface->SetClipper(pClipper->GetInterface());
  if (FAILED(m_hrLast)) return FALSE;
  RefreshDesc();
  return TRUE;
}

BOOL CDDSurface::SetPalette(CDDPalette* pPalette) {
  ASSERT(m_pDDSurface != nullptr);
  ASSERT(pPalette != nullptr);
  if (!m_pDDSurface || !pPalette) return FALSE;
  m_hrLast = m_pDDSurface->SetPalette(pPalette->GetInterface());
  return SUCCEEDED(m_hrLast);
}

CDDPalette* CDDSurface::GetPalette() {
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return nullptr;
  IDirectDrawPalette* pPalette = nullptr;
  m_hrLast = m_pDDSurface->GetPalette(&pPalette);
  if (FAILED(m_hrLast)) return nullptr;
  ASSERT(pPalette != nullptr);
  if (!pPalette) return nullptr;
  CDDPalette* pResult = new CDDPalette(pPalette);
  // DirectDraw handed over one reference and the CDDPalette constructor added another. Dropping
  // the first leaves exactly the one that the result's destructor gives back.
  pPalette->Release();
  return pResult;
}

BOOL CDDSurface::AddAttachedSurface(CDDSurface* pSurface) {
  ASSERT(m_pDDSurface != nullptr);
  ASSERT(pSurface != nullptr);
  if (!m_pDDSurface || !pSurface) return FALSE;
  m_hrLast = m_pDDSurface->AddAttachedSurface(pSurface->GetInterface());
  if (FAILED(m_hrLast)) return FALSE;
  RefreshDesc();
  return TRUE;
}

// Both rectangles and a source are required, so a plain colour fill or a null rectangle for the
// whole surface cannot go through here. pFX is passed on as it is.
BOOL CDDSurface::Blt(RECT* pDestRect, CDDSurface* pSource, RECT* pSourceRect, DWORD dwFlags, DDBLTFX* pFX) {
  ASSERT(m_pDDSurface != nullptr);
  ASSERT(pDestRect != nullptr);
  ASSERT(pSource != nullptr);
  ASSERT(pSourceRect != nullptr);
  if (!m_pDDSurface || !pDestRect || !pSource || !pSourceRect) return FALSE;
  m_hrLast = m_pDDSurface->Blt(pDestRect, pSource->GetInterface(), pSourceRect, dwFlags, pFX);
  return SUCCEEDED(m_hrLast);
}

BOOL CDDSurface::Flip(DWORD dwFlags) {
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return FALSE;
  // The null target means the next buffer in the chain. This suits the full-screen primary, which
  // is created with DDSCAPS_FLIP; the windowed one has no chain to flip.
  m_hrLast = m_pDDSurface->Flip(nullptr, dwFlags);
  return SUCCEEDED(m_hrLast);
}

// The CDC is allocated even when no device context was obtained, so a non-null result does not
// prove success; m_hrLast or the handle inside tells. It goes back through ReleaseDC, which
// deletes it.
CDC* CDDSurface::GetDC() {
  HDC hdc = nullptr;
  ASSERT(m_pDDSurface != nullptr);
  if (m_pDDSurface) {
    m_hrLast = m_pDDSurface->GetDC(&hdc);
    if (FAILED(m_hrLast)) ASSERT(0);
  }
  CDC* pDC = new CDC;
  pDC->Attach(hdc);
  return pDC;
}

void CDDSurface::ReleaseDC(CDC* pDC) {
  ASSERT(pDC != nullptr);
  if (!pDC) return;
  // Detached first, because the CDC destructor would otherwise delete a device context that
  // belongs to the surface.
  HDC hdc = pDC->Detach();
  delete pDC;
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return;
  m_hrLast = m_pDDSurface->ReleaseDC(hdc);
  if (FAILED(m_hrLast)) ASSERT(0);
}

void CDDSurface::SetColorKey(DWORD dwFlags, DDCOLORKEY* pKey) {
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return;
  m_hrLast = m_pDDSurface->SetColorKey(dwFlags, pKey);
  if (FAILED(m_hrLast)) ASSERT(0);
  RefreshDesc();
}

// Right and bottom are exclusive, as usual for a RECT: a 640 by 480 surface gives 0, 0, 640, 480.
void CDDSurface::GetBounds(RECT* pRect) {
  pRect->left = 0;
  pRect->top = 0;
  pRect->right = LONG(GetWidth());
  pRect->bottom = LONG(GetHeight());
}

// Answers from the cache without asking DirectDraw. The result is 0 when the format is not marked
// as RGB, as with an object whose surface was never created and whose cache is still zeroed.
int CDDSurface::GetColorDepth() {
  if (m_descCache.ddpfPixelFormat.dwFlags & DDPF_RGB) return int(m_descCache.ddpfPixelFormat.dwRGBBitCount);
  return 0;
}

void CDDSurface::GetColorMasks(DWORD* pRed, DWORD* pGreen, DWORD* pBlue) {
  const bool rgb = (m_descCache.ddpfPixelFormat.dwFlags & DDPF_RGB) != 0;
  *pRed = rgb ? m_descCache.ddpfPixelFormat.dwRBitMask : 0;
  *pGreen = rgb ? m_descCache.ddpfPixelFormat.dwGBitMask : 0;
  *pBlue = rgb ? m_descCache.ddpfPixelFormat.dwBBitMask : 0;
}

void* CDDSurface::Lock() {
  ASSERT(m_pDDSurface != nullptr);
  if (!m_pDDSurface) return nullptr;
  // Locks the whole surface and waits while a blit is in progress. The call fills the cached
  // description, so the address stays there for Unlock; dwSize was already set by RefreshDesc when
  // the surface was made.
  m_hrLast = m_pDDSurface->Lock(nullptr, &m_descCache, DDLOCK_WAIT, nullptr);
  if (FAILED(m_hrLast)) return nullptr;
  return m_descCache.lpSurface;
}

void CDDSurface::Unlock() {
  // A non-null address is the mark of a held lock, so calling Unlock without a lock, or twice,
  // does nothing.
  if (!m_descCache.lpSurface) return;
  if (m_pDDSurface) {
    m_hrLast = m_pDDSurface->Unlock(m_descCache.lpSurface);
    if (FAILED(m_hrLast)) ASSERT(0);
  }
  m_descCache.lpSurface = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Clipper and palette objects.

CDDClipper::CDDClipper() : m_pDDClipper(nullptr) {}

CDDClipper::~CDDClipper() {
  if (m_pDDClipper) m_pDDClipper->Release();
}

BOOL CDDClipper::Create(CDirectDraw* pDD, HWND hWnd) {
  ASSERT(m_pDDClipper == nullptr);
  ASSERT(pDD != nullptr);
  ASSERT(hWnd != nullptr);
  // Called once per object: a second call keeps the first clipper rather than lose it.
  if (m_pDDClipper || !pDD || !hWnd || !pDD->GetInterface()) return FALSE;
  m_hrLast = pDD->GetInterface()->CreateClipper(0, &m_pDDClipper, nullptr);
  if (FAILED(m_hrLast)) {
    m_pDDClipper = nullptr;
    return FALSE;
  }
  ASSERT(m_pDDClipper != nullptr);
  // If this step fails the clipper is still held and the destructor releases it; a further Create
  // on the same object returns FALSE.
  m_hrLast = m_pDDClipper->SetHWnd(0, hWnd);
  return SUCCEEDED(m_hrLast);
}

CDDPalette::CDDPalette() : m_pDDPalette(nullptr) {}

CDDPalette::CDDPalette(IDirectDrawPalette* pPalette) : m_pDDPalette(pPalette) {
  // Takes a reference of its own to match the Release in the destructor, so the caller keeps and
  // must still release the one it had.
  if (m_pDDPalette) m_pDDPalette->AddRef();
}

CDDPalette::~CDDPalette() {
  if (m_pDDPalette) m_pDDPalette->Release();
}

// Unlike the clipper, a palette can be created again: the old interface is released first, and
// after a failure none is held.
BOOL CDDPalette::Create(CDirectDraw* pDD, DWORD dwCaps, PALETTEENTRY* pEntries) {
  if (m_pDDPalette) {
    m_pDDPalette->Release();
    m_pDDPalette = nullptr;
  }
  ASSERT(pDD != nullptr);
  if (!pDD || !pDD->GetInterface()) return FALSE;
  m_hrLast = pDD->GetInterface()->CreatePalette(dwCaps, pEntries, &m_pDDPalette, nullptr);
  if (FAILED(m_hrLast)) {
    m_pDDPalette = nullptr;
    return FALSE;
  }
  ASSERT(m_pDDPalette != nullptr);
  return TRUE;
}

// The range goes to DirectDraw unchecked, and pEntries must have room for dwCount entries.
BOOL CDDPalette::GetEntries(DWORD dwFirst, DWORD dwCount, PALETTEENTRY* pEntries) {
  ASSERT(m_pDDPalette != nullptr);
  if (!m_pDDPalette) return FALSE;
  m_hrLast = m_pDDPalette->GetEntries(0, dwFirst, dwCount, pEntries);
  return SUCCEEDED(m_hrLast);
}

BOOL CDDPalette::SetEntries(DWORD dwFirst, DWORD dwCount, PALETTEENTRY* pEntries) {
  ASSERT(m_pDDPalette != nullptr);
  if (!m_pDDPalette) return FALSE;
  m_hrLast = m_pDDPalette->SetEntries(0, dwFirst, dwCount, pEntries);
  return SUCCEEDED(m_hrLast);
}

// ---------------------------------------------------------------------------------------------
// Direct3D device object.

CDirect3D::CDirect3D() : m_pDisplay(nullptr), m_pDirect3D(nullptr), m_pD3DDevice(nullptr), m_pDepthSurface(nullptr) {}

CDirect3D::~CDirect3D() { Release(); }

// Gives back the Z-buffer object, the device and the Direct3D interface, in that order.
void CDirect3D::Release() {
  if (m_pDepthSurface) {
    delete m_pDepthSurface;
    m_pDepthSurface = nullptr;
  }
  if (m_pD3DDevice) {
    m_pD3DDevice->Release();
    m_pD3DDevice = nullptr;
  }
  if (m_pDirect3D) {
    m_pDirect3D->Release();
    m_pDirect3D = nullptr;
  }
}

BOOL CDirect3D::Create(CDirectDraw* pDisplay) {
  ASSERT(pDisplay != nullptr);
  if (!pDisplay) return FALSE;
  // Makes a second Create start clean. The display itself is only borrowed and is never deleted
  // here, so it must outlive the use this object makes of it.
  Release();
  m_pDisplay = pDisplay;
  IDirectDraw* pDD = m_pDisplay->GetInterface();
  ASSERT(pDD != nullptr);
  if (!pDD) return FALSE;
  m_hrLast = pDD->QueryInterface(IID_IDirect3D, reinterpret_cast<LPVOID*>(&m_pDirect3D));
  if (FAILED(m_hrLast)) {
    m_pDirect3D = nullptr;
    return FALSE;
  }
  ASSERT(m_pDirect3D != nullptr);
  return m_pDirect3D != nullptr;
}

// Keeps the enumeration going to the end, so the last match of each kind wins. The colour model is
// compared for equality and not as a bit mask, and one device can fill both the hardware and the
// emulation slot.
HRESULT CDirect3D::DeviceEnumCallback(GUID* pGuid, LPSTR, LPSTR, D3DDEVICEDESC* pHardware, D3DDEVICEDESC* pEmulation,
                                      LPVOID lpContext) {
  DEVICESEARCH* pSearch = static_cast<DEVICESEARCH*>(lpContext);
  ASSERT(pSearch != nullptr);
  if (!pSearch) return D3DENUMRET_OK;
  if (pHardware && pHardware->dcmColorModel == pSearch->dcmWanted) {
    pSearch->bHardwareFound = TRUE;
    pSearch->guidHardware = *pGuid;
  }
  if (pEmulation && pEmulation->dcmColorModel == pSearch->dcmWanted) {
    pSearch->bEmulationFound = TRUE;
    pSearch->guidEmulation = *pGuid;
  }
  return D3DENUMRET_OK;
}

// Tests from the deepest down, so a set of depths yields its largest: DDBD_16 with DDBD_32 gives
// 32, and no known flag gives 0.
int CDirect3D::DepthFlagsToBits(DWORD dwFlags) {
  if (dwFlags & DDBD_32) return 32;
  if (dwFlags & DDBD_24) return 24;
  if (dwFlags & DDBD_16) return 16;
  if (dwFlags & DDBD_8) return 8;
  if (dwFlags & DDBD_4) return 4;
  if (dwFlags & DDBD_2) return 2;
  if (dwFlags & DDBD_1) return 1;
  return 0;
}

// Needs a successful Create and an open display with a back surface. The Z-buffer is attached
// before the device is requested, because the device takes up the buffers of its surface when it
// is created.
BOOL CDirect3D::OpenDevice(D3DCOLORMODEL dcmColorModel) {
  DEVICESEARCH search;
  std::memset(&search, 0, sizeof(search));
  search.dcmWanted = dcmColorModel;
  ASSERT(m_pDirect3D != nullptr);
  if (!m_pDirect3D || !m_pDisplay) return FALSE;
  m_hrLast = m_pDirect3D->EnumDevices(DeviceEnumCallback, &search);
  // Also covers a failed enumeration, since the search was zeroed and both flags are then still
  // FALSE.
  if (!search.bHardwareFound && !search.bEmulationFound) return FALSE;

  GUID guidDevice;
  BOOL bAttached;
  // Hardware is preferred, but it cannot render into a back surface in system memory, so that case
  // falls to the emulation device with its Z-buffer in system memory too.
  if (search.bHardwareFound && !m_pDisplay->IsBackSurfaceInSystemMemory()) {
    guidDevice = search.guidHardware;
    // Cleared here too: without a DirectDraw object GetCaps writes nothing, and no depth is offered.
    DDCAPS caps;
    std::memset(&caps, 0, sizeof(caps));
    m_pDisplay->GetCaps(&caps, nullptr);
    int nDepth = DepthFlagsToBits(caps.dwZBufferBitDepths);
    // When the driver reports no depth at all, 16 bits is tried and the creation of the Z-buffer
    // decides.
    if (nDepth == 0) nDepth = 16;
    bAttached = AttachZBuffer(DWORD(nDepth), DDSCAPS_VIDEOMEMORY);
  } else {
    // A back surface in system memory with only a hardware device of the model has no device.
    if (!search.bEmulationFound) return FALSE;
    guidDevice = search.guidEmulation;
    bAttached = AttachZBuffer(16, DDSCAPS_SYSTEMMEMORY);
  }
  if (!bAttached) return FALSE;

  ASSERT(m_pD3DDevice == nullptr);
  if (m_pD3DDevice) return FALSE;
  CDDSurface* pBack = m_pDisplay->GetBackSurface();
  if (!pBack || !pBack->GetInterface()) return FALSE;
  // In this version of Direct3D a device is an interface of the surface it renders to, asked for
  // by the GUID found in the search.
  m_hrLast = pBack->GetInterface()->QueryInterface(guidDevice, reinterpret_cast<LPVOID*>(&m_pD3DDevice));
  if (FAILED(m_hrLast)) {
    m_pD3DDevice = nullptr;
    return FALSE;
  }
  ASSERT(m_pD3DDevice != nullptr);
  return m_pD3DDevice != nullptr;
}

BOOL CDirect3D::AttachZBuffer(DWORD dwDepth, DWORD dwMemoryCaps) {
  ASSERT(m_pDisplay != nullptr);
  if (!m_pDisplay) return FALSE;
  CDDSurface* pBack = m_pDisplay->GetBackSurface();
  if (!pBack) return FALSE;
  DDSURFACEDESC ddsd;
  std::memset(&ddsd, 0, sizeof(ddsd));
  ddsd.dwSize = sizeof(ddsd);
  pBack->GetSurfaceDesc(&ddsd);
  // The Z-buffer must match the back surface in size, so the size is saved before the structure is
  // cleared, and nothing else of the back surface's description gets into the new request.
  const DWORD dwWidth = ddsd.dwWidth, dwHeight = ddsd.dwHeight;
  std::memset(&ddsd, 0, sizeof(ddsd));
  ddsd.dwSize = sizeof(ddsd);
  ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
  ddsd.dwHeight = dwHeight;
  ddsd.dwWidth = dwWidth;
  ddsd.ddsCaps.dwCaps = dwMemoryCaps | DDSCAPS_ZBUFFER;
  ddsd.dwZBufferBitDepth = dwDepth;
  // A second device search gives back the Z-buffer object of the first.
  if (m_pDepthSurface) delete m_pDepthSurface;
  m_pDepthSurface = new CDDSurface;
  // On failure the empty wrapper stays in m_pDepthSurface, where the next call or Release deletes
  // it.
  if (!m_pDepthSurface->Create(m_pDisplay, &ddsd)) return FALSE;
  return pBack->AddAttachedSurface(m_pDepthSurface);
}
