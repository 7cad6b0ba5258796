#pragma once
// The test window: one benchmark run on a display of its own, and the four tests.

#include "afx/afxwin.h"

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
  void RunPixelAccessTest();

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
