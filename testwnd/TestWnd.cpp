// The test window, the frame skeleton shared by the tests, and the four tests: GDI text, GDI
// shapes, a colour-keyed sprite moved by block transfers, and pixels written into locked memory.

#include "TestWnd.h"

#include <cstdio>
#include <cstring>

#include "3dDirDrw.h"

// Runs one chosen DirectDraw test in a window that owns itself. Create opens the display and
// starts a timer, and each tick runs a whole batch of frames before the message loop gets control
// again. A batch starts with BeginBatch, which fetches the surfaces; each frame is then composed
// on the back surface and handed to PresentFrame. Positions and the starting colour are file
// statics, so motion carries on from one tick to the next. A surface's DC has to be released
// before that surface is locked, blitted or flipped.
const int kFramesPerBatch = 100;
const int kSquareSize = 100;

BEGIN_MESSAGE_MAP(CTestWnd, CWnd)
  ON_WM_CHAR()
  ON_WM_DESTROY()
  ON_WM_ERASEBKGND()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CTestWnd::CTestWnd() : m_pTI(nullptr), m_pDD(nullptr) {}

// Reached through PostNcDestroy. The window owns both the DirectDraw object and the TESTINFO
// passed to Create, so the caller must not free that record itself.
CTestWnd::~CTestWnd() {
  if (m_pDD) delete m_pDD;
  delete m_pTI;
}

BOOL CTestWnd::Create(TESTINFO* pTI) {
  m_pTI = pTI;
  ASSERT(m_pTI != nullptr);
  if (!m_pTI) return FALSE;

  m_pDD = new CDirectDraw;
  const BOOL bCreated = m_pDD->Create();
  ASSERT(bCreated);

  LPCTSTR lpszClass = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                                          static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)), nullptr);
  DWORD dwStyle = WS_POPUP | WS_VISIBLE;
  RECT rect;
  // The display mode has not changed yet, so a full-screen window takes the current screen size
  // rather than nWidth by nHeight.
  if (m_pTI->bFullScreen) {
    rect.left = 0;
    rect.top = 0;
    rect.right = ::GetSystemMetrics(SM_CXSCREEN);
    rect.bottom = ::GetSystemMetrics(SM_CYSCREEN);
  } else {
    dwStyle |= WS_CAPTION | WS_SYSMENU;
    // This rectangle is the wanted client area; AdjustWindowRect then grows it outwards for the
    // caption and border, so the client area keeps exactly nWidth by nHeight.
    rect.left = 50;
    rect.top = 50;
    rect.right = 50 + m_pTI->nWidth;
    rect.bottom = 50 + m_pTI->nHeight;
    ::AdjustWindowRect(&rect, dwStyle, FALSE);
  }
  HWND hParent = m_pTI->pParentWnd ? m_pTI->pParentWnd->GetSafeHwnd() : nullptr;
  // MFC calls PostNcDestroy when window creation fails too, so after a failure this object is
  // already deleted: no member may be touched and the caller must not delete it.
  if (!CreateEx(0, lpszClass, "DirectDraw Window", dwStyle, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, hParent, nullptr, nullptr))
    return FALSE;
  UpdateWindow();

  ASSERT(m_pTI != nullptr);
  BOOL bOpened;
  if (m_pTI->bFullScreen)
    bOpened = m_pDD->OpenFullScreenDisplay(m_hWnd, m_pTI->nWidth, m_pTI->nHeight, m_pTI->nBpp);
  else
    bOpened = m_pDD->OpenWindowedDisplay(m_hWnd, m_pTI->nWidth, m_pTI->nHeight);
  ASSERT(bOpened);

  // Started last, so that no tick is requested before the display has been opened.
  SetTimer(1, 100, nullptr);
  return TRUE;
}

// The last call MFC makes for a window, which is why the object must come from new.
void CTestWnd::PostNcDestroy() { delete this; }

void CTestWnd::OnChar(UINT, UINT, UINT) { DestroyWindow(); }

// The display mode is restored while the window still exists; m_pDD stays alive until
// PostNcDestroy runs the destructor.
void CTestWnd::OnDestroy() {
  KillTimer(1);
  ASSERT(m_pTI != nullptr);
  if (m_pTI && m_pTI->bFullScreen && m_pDD) m_pDD->RestoreDisplayMode();
  CWnd::OnDestroy();
}

// Returning TRUE tells Windows the erasing is done, so the grey class brush is never painted over
// the client area between frames.
BOOL CTestWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// The batch runs synchronously inside this handler, so a key press waits until the current batch
// has ended. A missing record counts as test 0 and ends in the default case.
void CTestWnd::OnTimer(UINT_PTR) {
  switch (m_pTI ? m_pTI->nTest : 0) {
    case 1: RunGDITextTest(); break;
    case 2: RunGDIDrawingTest(); break;
    case 3: RunSpriteTest(); break;
    case 4: RunPixelAccessTest(); break;
    default: ASSERT(0); break;
  }
}

// ---------------------------------------------------------------------------------------------
// The frame skeleton.

// Frames per second so far in the batch: zero while the clock has not moved.
static double FrameRate(int nFrame, DWORD dwStart) {
  const DWORD dwNow = timeGetTime();
  if (dwNow == dwStart) return 0.0;
  // The unsigned subtraction stays right when the millisecond clock wraps past zero. Frame 50
  // reached after 500 ms gives 100.0.
  return (static_cast<double>(nFrame) * 1000.0) / static_cast<double>(static_cast<DWORD>(dwNow - dwStart));
}

void FormatFrameText(char* szText, size_t nSize, int nFrame, DWORD dwStart) {
  std::snprintf(szText, nSize, "Frame %d  (%3.1f fps)", nFrame, FrameRate(nFrame, dwStart));
}

static void DrawFrameText(CDC* pDC, const char* szText, RECT* pBounds) {
  pDC->DrawText(szText, -1, pBounds, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Full screen swaps the surfaces and ignores both rectangles; windowed mode copies the back
// surface to the window's place on the screen.
static void PresentFrame(BOOL bFullScreen, CDDSurface* pPrimary, CDDSurface* pBack, RECT* pWindow, RECT* pBounds) {
  if (bFullScreen)
    pPrimary->Flip(DDFLIP_WAIT);
  else
    pPrimary->Blt(pWindow, pBack, pBounds, DDBLT_WAIT, nullptr);
}

// Moves one step, then clamps to the edge and reverses. It reads only right and bottom, so the
// bounds must start at 0,0. With a width of 640, size 100, x 540 and dx 5, x becomes 545, 645
// passes 640, and the result is x 540 with dx -5.
void Bounce::Step(const RECT& bounds, int nSize) {
  const int W = bounds.right, H = bounds.bottom;
  x += dx;
  if (dx > 0) {
    if (x + nSize > W) {
      dx = -dx;
      x = W - nSize;
    }
  } else if (x < 0) {
    dx = -dx;
    x = 0;
  }
  y += dy;
  if (dy > 0) {
    if (y + nSize > H) {
      dy = -dy;
      y = H - nSize;
    }
  } else if (y < 0) {
    dy = -dy;
    y = 0;
  }
}

static Bounce g_square = {0, 0, 5, 5};
static Bounce g_sprite = {0, 0, 5, 5};
static DWORD g_dwStartColor = 0;

Bounce& SquarePosition() { return g_square; }
Bounce& SpritePosition() { return g_sprite; }
DWORD& PixelStartColor() { return g_dwStartColor; }

// Steps 1 to 4 of every batch: the record, both surfaces, the window's rectangle on the screen and
// the back surface's bounds. False (after the reports) when something to draw with is missing.
static BOOL BeginBatch(CTestWnd* pWnd, CDDSurface** ppBack, CDDSurface** ppPrimary, RECT* pWindow, RECT* pBounds) {
  ASSERT(pWnd->m_pTI != nullptr);
  if (!pWnd->m_pTI || !pWnd->m_pDD) return FALSE;
  *ppBack = pWnd->m_pDD->GetBackSurface();
  *ppPrimary = pWnd->m_pDD->GetPrimarySurface();
  ASSERT(*ppBack != nullptr);
  ASSERT(*ppPrimary != nullptr);
  if (!*ppBack || !*ppPrimary || !(*ppBack)->GetInterface() || !(*ppPrimary)->GetInterface()) return FALSE;
  // Read anew for each batch, so a window that was moved is followed from the next tick on. In
  // full screen the caller's zeros stay, since a flip needs no rectangle.
  if (!pWnd->m_pTI->bFullScreen) {
    pWnd->GetClientRect(pWindow);
    pWnd->ClientToScreen(pWindow);
  }
  (*ppBack)->GetBounds(pBounds);
  return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The four tests.

void CTestWnd::RunGDITextTest() {
  CDDSurface* pBack;
  CDDSurface* pPrimary;
  RECT rcWindow = {0, 0, 0, 0}, rcBack;
  if (!BeginBatch(this, &pBack, &pPrimary, &rcWindow, &rcBack)) return;
  const DWORD dwStart = timeGetTime();
  for (int i = 0; i < kFramesPerBatch; i++) {
    char szText[64];
    FormatFrameText(szText, sizeof szText, i, dwStart);
    CDC* pDC = pBack->GetDC();
    ASSERT(pDC != nullptr);
    pDC->PatBlt(rcBack.left, rcBack.top, rcBack.right - rcBack.left, rcBack.bottom - rcBack.top, WHITENESS);
    DrawFrameText(pDC, szText, &rcBack);
    // DirectDraw refuses to blit or flip a surface while its DC is held, so this must come before
    // PresentFrame.
    pBack->ReleaseDC(pDC);
    PresentFrame(m_pTI->bFullScreen, pPrimary, pBack, &rcWindow, &rcBack);
  }
}

void CTestWnd::RunGDIDrawingTest() {
  CDDSurface* pBack;
  CDDSurface* pPrimary;
  RECT rcWindow = {0, 0, 0, 0}, rcBack;
  if (!BeginBatch(this, &pBack, &pPrimary, &rcWindow, &rcBack)) return;
  const int nWidth = kSquareSize, nHeight = kSquareSize;
  const DWORD dwStart = timeGetTime();
  for (int i = 0; i < kFramesPerBatch; i++) {
    char szText[64];
    FormatFrameText(szText, sizeof szText, i, dwStart);
    CDC* pDC = pBack->GetDC();
    ASSERT(pDC != nullptr);
    pDC->PatBlt(rcBack.left, rcBack.top, rcBack.right - rcBack.left, rcBack.bottom - rcBack.top, WHITENESS);
    pDC->Rectangle(g_square.x, g_square.y, g_square.x + nWidth, g_square.y + nHeight);
    DrawFrameText(pDC, szText, &rcBack);
    pBack->ReleaseDC(pDC);
    PresentFrame(m_pTI->bFullScreen, pPrimary, pBack, &rcWindow, &rcBack);
    // Stepping after the frame is shown means the stored position is the one the next frame, or
    // the next batch, draws first.
    g_square.Step(rcBack, nWidth);
  }
}

void CTestWnd::RunSpriteTest() {
  CDDSurface* pBack;
  CDDSurface* pPrimary;
  RECT rcWindow = {0, 0, 0, 0}, rcBack;
  if (!BeginBatch(this, &pBack, &pPrimary, &rcWindow, &rcBack)) return;

  const int nWidth = kSquareSize, nHeight = kSquareSize;
  DDSURFACEDESC ddsd;
  std::memset(&ddsd, 0, sizeof(ddsd));
  ddsd.dwSize = sizeof(ddsd);
  ddsd.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  ddsd.dwHeight = DWORD(nHeight);
  ddsd.dwWidth = DWORD(nWidth);
  ddsd.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
  CDDSurface sprite;
  const BOOL bSprite = sprite.Create(m_pDD, &ddsd);
  ASSERT(bSprite);
  CBrush brush;  // destroyed before the sprite surface
  if (bSprite) {
    CDC* pDC = sprite.GetDC();
    ASSERT(pDC != nullptr);
    // Black is the transparent colour set below, so the corners outside the ellipse are not copied
    // to the back surface.
    pDC->PatBlt(0, 0, nWidth, nHeight, BLACKNESS);
    brush.CreateSolidBrush(RGB(255, 0, 0));
    CBrush* pOldBrush = pDC->SelectObject(&brush);
    pDC->Ellipse(0, 0, nWidth, nHeight);
    // Puts the old brush back so that ours is no longer selected in a DC when it is destroyed.
    pDC->SelectObject(pOldBrush);
    sprite.ReleaseDC(pDC);
    DDCOLORKEY ddck;
    ddck.dwColorSpaceLowValue = 0;
    ddck.dwColorSpaceHighValue = 0;
    sprite.SetColorKey(DDCKEY_SRCBLT, &ddck);
  }

  const DWORD dwStart = timeGetTime();
  for (int i = 0; i < kFramesPerBatch; i++) {
    char szText[64];
    FormatFrameText(szText, sizeof szText, i, dwStart);
    CDC* pDC = pBack->GetDC();
    ASSERT(pDC != nullptr);
    pDC->PatBlt(rcBack.left, rcBack.top, rcBack.right - rcBack.left, rcBack.bottom - rcBack.top, WHITENESS);
    DrawFrameText(pDC, szText, &rcBack);
    pBack->ReleaseDC(pDC);
    // Nothing is drawn from a sprite surface that could not be made.
    if (bSprite) {
      RECT rcDest = {g_sprite.x, g_sprite.y, g_sprite.x + nWidth, g_sprite.y + nHeight};
      RECT rcSource = {0, 0, nWidth, nHeight};
      pBack->Blt(&rcDest, &sprite, &rcSource, DDBLT_WAIT | DDBLT_KEYSRC, nullptr);
    }
    PresentFrame(m_pTI->bFullScreen, pPrimary, pBack, &rcWindow, &rcBack);
    g_sprite.Step(rcBack, nWidth);
  }
}

// Ramps one channel at a time in steps of 4: red, then green, then blue, then red again. Red 252
// would become 256, so it drops to 0 and green starts at 4. Each ramp has 63 values, so the cycle
// repeats after 189 steps; black occurs only as a starting value.
DWORD StepColor(DWORD& color) {
  int red = int(color & 0xFF), green = int((color >> 8) & 0xFF), blue = int((color >> 16) & 0xFF);
  if (red > 0) {
    red += 4;
    if (red > 255) {
      red = 0;
      green = 4;
    }
  } else if (green > 0) {
    green += 4;
    if (green > 255) {
      green = 0;
      blue = 4;
    }
  } else if (blue > 0) {
    blue += 4;
    if (blue > 255) {
      blue = 0;
      red = 4;
    }
  } else {
    red = 4;
  }
  color = DWORD(red) | (DWORD(green) << 8) | (DWORD(blue) << 16);
  return color;
}

// The position of a mask's lowest set bit and the run of set bits from there, in at most 32 steps:
// a mask of 0 gives 0 and 0.
static void CountMask(DWORD dwMask, int* pShift, int* pBits) {
  *pShift = 0;
  *pBits = 0;
  // Without this the loop below would never end, because shifting 0 never brings up a set bit.
  if (dwMask == 0) return;
  while (!(dwMask & 1)) {
    dwMask >>= 1;
    (*pShift)++;
  }
  // For the mask 0x07E0 the first loop gives a shift of 5 and this one counts 6 bits.
  while (dwMask & 1) {
    dwMask >>= 1;
    (*pBits)++;
  }
}

// A channel of 8 bits placed into a run of `nBits` at `nShift`; wider runs get the value scaled up
// rather than a negative shift.
static DWORD PlaceChannel(int nValue, int nBits, int nShift) {
  if (nBits <= 0) return 0;
  // Narrow channels keep the high bits: 252 in 5 bits is 252 >> 3 = 31, which at shift 11 gives
  // 0xF800. In 10 bits it becomes 252 << 2 = 1008.
  const DWORD dwValue = nBits <= 8 ? DWORD(nValue >> (8 - nBits)) : DWORD(nValue) << (nBits - 8);
  // Shifting a 32-bit value by 32 or more is undefined in C++, hence the test.
  return nShift < 32 ? dwValue << nShift : 0;
}

__attribute__((target_clones("avx2", "default"))) void CTestWnd::RunPixelAccessTest() {
  CDDSurface* pBack;
  CDDSurface* pPrimary;
  RECT rcWindow = {0, 0, 0, 0}, rcBack;
  if (!BeginBatch(this, &pBack, &pPrimary, &rcWindow, &rcBack)) return;

  const int nDepth = pBack->GetColorDepth();
  ASSERT(nDepth >= 8);
  const int nWidth = int(pBack->GetWidth());
  const int nHeight = int(pBack->GetHeight());
  const int nPitch = int(pBack->GetPitch());
  DWORD dwRedMask, dwGreenMask, dwBlueMask;
  pBack->GetColorMasks(&dwRedMask, &dwGreenMask, &dwBlueMask);
  int nRedShift = 0, nRedBits = 0, nGreenShift = 0, nGreenBits = 0, nBlueShift = 0, nBlueBits = 0;
  // At 8 bits a pixel is a palette index, so the masks play no part and the counts stay 0.
  if (nDepth > 8) {
    CountMask(dwRedMask, &nRedShift, &nRedBits);
    CountMask(dwGreenMask, &nGreenShift, &nGreenBits);
    CountMask(dwBlueMask, &nBlueShift, &nBlueBits);
  }

  if (CDDPalette* pPalette = pBack->GetPalette()) {
    // All 256 entries are read first, so that 0 to 9 and 246 to 255 are written back unchanged.
    PALETTEENTRY pe[256];
    // Without the current entries the palette is left as it is.
    if (pPalette->GetEntries(0, 256, pe)) {
      for (int r = 0; r < 4; r++)
        for (int g = 0; g < 4; g++)
          for (int b = 0; b < 4; b++) {
            // Four levels per channel (0, 85, 170, 255) fill entries 10 to 73; r 3, g 0, b 0 lands
            // on 58. The 8-bit row fill below uses the same formula, so the two must change
            // together.
            PALETTEENTRY& e = pe[10 + 16 * r + 4 * g + b];
            e.peRed = BYTE(85 * r);
            e.peGreen = BYTE(85 * g);
            e.peBlue = BYTE(85 * b);
          }
      for (int i = 74; i <= 245; i++) pe[i].peRed = pe[i].peGreen = pe[i].peBlue = 192;
      pPalette->SetEntries(0, 256, pe);
    }
    delete pPalette;
  }

  const DWORD dwStart = timeGetTime();
  for (int i = 0; i < kFramesPerBatch; i++) {
    char szText[64];
    FormatFrameText(szText, sizeof szText, i, dwStart);
    CDC* pDC = pBack->GetDC();
    ASSERT(pDC != nullptr);
    pDC->PatBlt(rcBack.left, rcBack.top, rcBack.right - rcBack.left, rcBack.bottom - rcBack.top, WHITENESS);
    pBack->ReleaseDC(pDC);

    // Rows step a copy, while the static start colour moves on by one step per frame, so the bands
    // shift up one row each frame.
    DWORD dwColor = g_dwStartColor;
    if (BYTE* pSurface = static_cast<BYTE*>(pBack->Lock())) {
      for (int n = 0; n < nHeight; n++) {
        // Rows lie nPitch bytes apart, which can be more than the visible pixels take up.
        BYTE* pRow = pSurface + n * nPitch;
        const int red = int(dwColor & 0xFF), green = int((dwColor >> 8) & 0xFF), blue = int((dwColor >> 16) & 0xFF);
        if (nDepth == 8) {
          // One byte per pixel lets memset fill the row. Red 252 alone gives 252 / 85 = 2, so
          // index 2 * 16 + 10 = 42.
          std::memset(pRow, (red / 85) * 16 + (green / 85) * 4 + (blue / 85) + 10, size_t(nWidth));
        } else {
          const DWORD dwValue = PlaceChannel(red, nRedBits, nRedShift) | PlaceChannel(blue, nBlueBits, nBlueShift) |
                                PlaceChannel(green, nGreenBits, nGreenShift);
          if (nDepth == 16) {
            WORD* p = reinterpret_cast<WORD*>(pRow);
            for (int x = 0; x < nWidth; x++) p[x] = WORD(dwValue);
          } else if (nDepth == 32) {
            DWORD* p = reinterpret_cast<DWORD*>(pRow);
            for (int x = 0; x < nWidth; x++) p[x] = dwValue;
          } else if (nDepth == 24) {
            for (int x = 0; x < nWidth; x++) {
              // There is no 3-byte integer type, so each pixel is written bytewise, lowest byte
              // first.
              pRow[3 * x] = BYTE(dwValue);
              pRow[3 * x + 1] = BYTE(dwValue >> 8);
              pRow[3 * x + 2] = BYTE(dwValue >> 16);
            }
          }
        }
        StepColor(dwColor);
      }
      pBack->Unlock();
    }
    StepColor(g_dwStartColor);

    // The DC is taken a second time because it cannot be held during the lock, and the text has to
    // go on top of the finished rows.
    pDC = pBack->GetDC();
    ASSERT(pDC != nullptr);
    DrawFrameText(pDC, szText, &rcBack);
    pBack->ReleaseDC(pDC);
    PresentFrame(m_pTI->bFullScreen, pPrimary, pBack, &rcWindow, &rcBack);
  }
}
