#pragma once
// The test window: one benchmark run on a display of its own, and the four tests.

#include "afxwin.h"

class CDirectDraw;

// The settings of one run.
struct TESTINFO {
  BOOL bFullScreen;  // 1: full screen; 0: window
  int nTest;         // 1 GDI Text, 2 GDI Drawing, 3 DirectDraw Sprite, 4 Direct Pixel Access
  int nWidth;
  int nHeight;
  int nBpp;
  CWnd* pParentWnd;
};

class CTestWnd : public CWnd {
 public:
  CTestWnd();
  ~CTestWnd() override;

  BOOL Create(TESTINFO* pTI);

  void RunGDITextTest();
  void RunGDIDrawingTest();
  void RunSpriteTest();
  // Built twice, for AVX2 and for any x86-64, so that its row loops get the widest stores the CPU has.
  __attribute__((target_clones("avx2", "default"))) void RunPixelAccessTest();

  TESTINFO* m_pTI;
  CDirectDraw* m_pDD;

 protected:
  void PostNcDestroy() override;
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
  void OnDestroy();
  BOOL OnEraseBkgnd(CDC* pDC);
  void OnTimer(UINT_PTR nIDEvent);
  DECLARE_MESSAGE_MAP()
};

// Replaces a colour (red in the low byte, green, blue above) by the next of the cycle of ramps.
DWORD StepColor(DWORD& color);

// The report line of frame `nFrame` of a batch that started at `dwStart` (from timeGetTime).
void FormatFrameText(char* szText, size_t nSize, int nFrame, DWORD dwStart);

// Where the square of the GDI Drawing test and the sprite are, and how they move: each test has its
// own, for the life of the process.
struct Bounce {
  int x, y, dx, dy;
  void Step(const RECT& bounds, int nSize);  // one frame's move, turning at the edges
};
Bounce& SquarePosition();
Bounce& SpritePosition();
DWORD& PixelStartColor();  // the colour of the top row of the pixel test's next frame
