// A small program of the DirectDraw wrapper layer for the end-to-end tests, driven by keys.
//   ddraw flip [BPP]: full screen at the desktop's size and BPP bits per pixel (32 unless told);
//     each key fills the back buffer (red, then green) and flips, the third flips without
//     drawing; the program says what the back buffer holds after each flip. Escape gives the
//     mode back and ends.
//   ddraw blit: a window with a caption at 100,100 (client 240 x 160) and a white window over its
//     lower right corner; a key blits a blue back surface of 300 x 220 with a keyed sprite on it,
//     aimed 30 pixels beyond the client area on every side, and then a keyed sprite straight onto
//     the screen. Escape ends.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "3dDirDrw.h"
#include "afxwin.h"

namespace {

// The pixel value of a colour in a surface of 16 or 32 bits per pixel, from its masks.
uint32_t pack(CDDSurface* s, int red, int green, int blue) {
  DWORD masks[3];
  s->GetColorMasks(&masks[0], &masks[1], &masks[2]);
  const int channels[3] = {red, green, blue};
  uint32_t v = 0;
  for (int i = 0; i < 3; ++i) {
    DWORD m = masks[i];
    if (!m) continue;
    int shift = 0, bits = 0;
    while (!(m & 1)) m >>= 1, ++shift;
    while (m & 1) m >>= 1, ++bits;
    v |= (uint32_t(channels[i]) >> (8 - bits)) << shift;
  }
  return v;
}

void store(uint8_t* row, int bpp, int x, uint32_t v) {
  if (bpp == 16)
    reinterpret_cast<uint16_t*>(row)[x] = uint16_t(v);
  else
    reinterpret_cast<uint32_t*>(row)[x] = v;
}

// Fills the rectangle of a surface with a colour; false when it cannot be locked.
bool fill(CDDSurface* s, RECT r, uint32_t v) {
  auto* p = static_cast<uint8_t*>(s->Lock());
  if (!p) return false;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) store(p + y * s->GetPitch(), s->GetColorDepth(), int(x), v);
  s->Unlock();
  return true;
}

uint32_t first(CDDSurface* s) {
  auto* p = static_cast<uint8_t*>(s->Lock());
  if (!p) return 0xFFFFFFFFu;
  const uint32_t v = s->GetColorDepth() == 16 ? *reinterpret_cast<uint16_t*>(p) : *reinterpret_cast<uint32_t*>(p);
  s->Unlock();
  return v;
}

void say(const char* text, unsigned value = 0) {
  std::printf(text, value);
  std::printf("\n");
  std::fflush(stdout);
}

class CProbeWnd : public CWnd {
 public:
  bool m_bFullScreen = false;
  CDirectDraw* m_pDD = nullptr;
  int m_nStep = 0;

  BOOL Open(bool fullScreen, int bpp) {
    m_bFullScreen = fullScreen;
    LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, ::LoadCursorA(nullptr, IDC_ARROW),
                                      HBRUSH(::GetStockObject(WHITE_BRUSH)));
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    DWORD style = WS_POPUP | WS_VISIBLE;
    RECT r{0, 0, cx, cy};
    if (!fullScreen) {
      style |= WS_CAPTION | WS_SYSMENU;
      r = RECT{100, 100, 340, 260};
      ::AdjustWindowRect(&r, style, FALSE);
    }
    if (!CreateEx(0, cls, fullScreen ? "Flip" : "Blit", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                  nullptr, nullptr))
      return FALSE;
    UpdateWindow();
    m_pDD = new CDirectDraw;
    if (!m_pDD->Create()) return FALSE;
    return fullScreen ? m_pDD->OpenFullScreenDisplay(m_hWnd, cx, cy, bpp)
                      : m_pDD->OpenWindowedDisplay(m_hWnd, 300, 220);
  }

 protected:
  void Flip() {
    CDDSurface* back = m_pDD->GetBackSurface();
    RECT all;
    back->GetBounds(&all);
    if (m_nStep == 1) fill(back, all, pack(back, 255, 0, 0));
    if (m_nStep == 2) fill(back, all, pack(back, 0, 255, 0));
    if (!m_pDD->GetPrimarySurface()->Flip(DDFLIP_WAIT)) {
      say("flip refused");
      return;
    }
    say("flip %d", unsigned(m_nStep));
    say("back %08X", first(back));
  }

  void Blit() {
    CDDSurface* back = m_pDD->GetBackSurface();
    CDDSurface* primary = m_pDD->GetPrimarySurface();
    RECT all;
    back->GetBounds(&all);
    fill(back, all, pack(back, 0, 0, 255));
    // A 40 x 40 sprite: magenta, the key, around a red square of 20.
    CDDSurface sprite;
    DDSURFACEDESC d;
    std::memset(&d, 0, sizeof d);
    d.dwSize = sizeof d;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = d.dwHeight = 40;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
    if (!sprite.Create(m_pDD, &d)) return say("sprite refused");
    RECT s{0, 0, 40, 40}, square{10, 10, 30, 30};
    const uint32_t magenta = pack(&sprite, 255, 0, 255);
    fill(&sprite, s, magenta);
    fill(&sprite, square, pack(&sprite, 255, 0, 0));
    DDCOLORKEY key{magenta, magenta};
    sprite.SetColorKey(DDCKEY_SRCBLT, &key);
    // Onto the back at 60,60: shown at client 30,30 once the back is on the screen.
    RECT onBack{60, 60, 100, 100};
    if (!back->Blt(&onBack, &sprite, &s, DDBLT_WAIT | DDBLT_KEYSRC, nullptr)) return say("keyed blit refused");
    RECT dest{0, 0, 240, 160};
    ClientToScreen(&dest);
    dest.left -= 30, dest.top -= 30, dest.right += 30, dest.bottom += 30;
    if (!primary->Blt(&dest, back, &all, DDBLT_WAIT, nullptr)) return say("blit refused");
    // Straight onto the screen, at client 120,30.
    RECT onScreen{120, 30, 160, 70};
    ClientToScreen(&onScreen);
    if (!primary->Blt(&onScreen, &sprite, &s, DDBLT_WAIT | DDBLT_KEYSRC, nullptr)) return say("keyed blit refused");
    say("blitted");
  }

  void OnChar(UINT ch, UINT, UINT) {
    if (ch == 0x1B) {
      DestroyWindow();
      return;
    }
    ++m_nStep;
    if (m_bFullScreen)
      Flip();
    else
      Blit();
  }
  // White until the first blit; after it nothing is painted over what the blits left.
  BOOL OnEraseBkgnd(CDC* pDC) { return m_nStep == 0 ? CWnd::OnEraseBkgnd(pDC) : TRUE; }
  void OnDestroy() {
    if (m_pDD) m_pDD->RestoreDisplayMode();
    delete m_pDD;
    m_pDD = nullptr;
    ::PostQuitMessage(0);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
  ON_WM_CHAR()
  ON_WM_ERASEBKGND()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

class CProbeApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    int bpp = 32;
    const bool fullScreen = m_lpCmdLine && std::strncmp(m_lpCmdLine, "flip", 4) == 0;
    if (fullScreen) std::sscanf(m_lpCmdLine + 4, "%d", &bpp);
    auto* probe = new CProbeWnd;
    m_pMainWnd = probe;
    if (!probe->Open(fullScreen, bpp)) {
      std::fprintf(stderr, "ddraw: the display could not be set up\n");
      m_nExit = 1;
      return FALSE;
    }
    if (!fullScreen) {
      // A window over the lower right corner of the client area, owned so that it stays above:
      // blits stay under it.
      auto* cover = new CWnd;
      LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW), HBRUSH(::GetStockObject(WHITE_BRUSH)));
      m_pCover = cover;
      if (!cover->CreateEx(0, cls, "Cover", WS_POPUP | WS_VISIBLE, 280, 220, 120, 100, probe->m_hWnd, nullptr)) {
        m_nExit = 1;
        return FALSE;
      }
      cover->UpdateWindow();
    }
    probe->SetFocus();
    say("ready");
    return TRUE;
  }
  int ExitInstance() override {
    if (m_pCover) m_pCover->DestroyWindow();
    delete m_pCover;
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    return m_nExit;
  }

 private:
  CWnd* m_pCover = nullptr;
  int m_nExit = 0;
};

CProbeApp theApp;

}  // namespace
