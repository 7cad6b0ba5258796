// A small program of the platform for the end-to-end tests: a plain window at an exact position
// that shows what it was given (a click turns it red, a key blue), and a dialog with one control of
// every kind.

#include <cstdio>
#include <cstring>

#include "afxwin.h"
#include "winres.h"

namespace {

// The command line picks one of two runs: exactly "gallery" shows this dialog modally and ends
// without a message loop, while anything else opens one popup window. In the window, input changes
// m_color and invalidates, and the WM_PAINT that follows fills the client area with it. Destroying
// the window posts the quit message, which ends the loop and leads to ExitInstance.
const user::DialogTemplate kGallery = {
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    180,
    130,
    "Gallery",
    "MS Sans Serif",
    8,
    {
        {IDOK, "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, 124, 56, 50, 14, "OK"},
        {IDCANCEL, "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 124, 76, 50, 14, "Cancel"},
        {-1, "BUTTON", BS_GROUPBOX, 8, 8, 164, 40, "Group"},
        {1000, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, 16, 20, 42, 10, "One"},
        {1001, "BUTTON", BS_AUTORADIOBUTTON, 16, 32, 51, 10, "Two"},
        {1002, "COMBOBOX", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 80, 20, 84, 60, nullptr},
        {-1, "STATIC", SS_LEFT | SS_NOPREFIX, 16, 64, 90, 8, "Static text"},
    }};

class CSpotWnd : public CWnd {
 public:
  // Kept between messages because input and painting meet here alone: a handler sets it, a later
  // OnPaint reads it.
  COLORREF m_color = RGB(255, 255, 255);

 protected:
  void OnPaint() {
    // Constructing it begins the paint and validates the update region; without it WM_PAINT would
    // keep coming back.
    CPaintDC dc(this);
    RECT r;
    GetClientRect(&r);
    CBrush brush(m_color);
    dc.FillRect(&r, &brush);
  }
  void OnChar(UINT ch, UINT, UINT) {
    std::printf("char %u\n", ch);
    std::fflush(stdout);
    // Escape is still printed as "char 27", but the return keeps it from colouring a destroyed
    // window.
    if (ch == 0x1B) {
      DestroyWindow();
      return;
    }
    m_color = RGB(0, 0, 255);
    // FALSE skips the erase, since OnPaint covers the whole client area anyway.
    Invalidate(FALSE);
  }
  void OnDestroy() { ::PostQuitMessage(0); }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_LBUTTONDOWN) {
      // The int16_t step keeps the sign: a low word of 0xFFFF prints as -1, not 65535.
      std::printf("click %d %d\n", int(int16_t(LOWORD(uintptr_t(lParam)))), int(int16_t(HIWORD(uintptr_t(lParam)))));
      std::fflush(stdout);
      m_color = RGB(255, 0, 0);
      Invalidate(FALSE);
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSpotWnd, CWnd)
  ON_WM_PAINT()
  ON_WM_CHAR()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

class CDemoApp : public CWinApp {
 public:
  BOOL InitInstance() override {
    const bool gallery = m_lpCmdLine && std::strcmp(m_lpCmdLine, "gallery") == 0;
    if (gallery) {
      user::addDialog(1, &kGallery);
      CDialog dialog(1);
      m_pMainWnd = &dialog;
      dialog.DoModal();
      // The dialog lives on the stack, so the pointer must be cleared before ExitInstance deletes
      // what it names.
      m_pMainWnd = nullptr;
      return FALSE;
    }
    auto* spot = new CSpotWnd;
    LPCTSTR cls = AfxRegisterWndClass(CS_HREDRAW | CS_VREDRAW, LoadStandardCursor(IDC_ARROW),
                                      HBRUSH(::GetStockObject(WHITE_BRUSH)));
    if (!spot->CreateEx(0, cls, "Spot", WS_POPUP | WS_VISIBLE, 100, 80, 200, 100, nullptr, nullptr)) {
      // m_pMainWnd is not set yet, so ExitInstance would not free this object.
      delete spot;
      return FALSE;
    }
    m_pMainWnd = spot;
    std::printf("ready\n");
    std::fflush(stdout);
    return TRUE;
  }
  int ExitInstance() override {
    // CSpotWnd does not delete itself when its window goes, so the object is freed here, after the
    // loop.
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
    return 0;
  }
};

CDemoApp theApp;

}  // namespace
