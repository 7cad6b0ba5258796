// The control dialog: Window or Full Screen, the mode list, the four tests, Start and Close; and
// the about box reached from the system menu.

#include "VorbelDlg.h"

#include <cstdio>
#include <cstring>

#include "Vorbel.h"
#include "3dDirDrw.h"
#include "resource.h"
#include "TestWnd.h"

// ---------------------------------------------------------------------------------------------
// About box.

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}
CAboutDlg::~CAboutDlg() {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) { CDialog::DoDataExchange(pDX); }

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
END_MESSAGE_MAP()

// ---------------------------------------------------------------------------------------------
// Control dialog.

CVorbelDlg::CVorbelDlg(CWnd* pParent) : CDialog(IDD_VORBEL_DIALOG, pParent), m_pDD(nullptr) {
  // The handle is fetched before the window exists, since OnInitDialog and OnPaint both need it.
  m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

// Nothing is released here: the display object goes in OnDestroy, with the window.
CVorbelDlg::~CVorbelDlg() {}

void CVorbelDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Ties m_cbMode to the combo box in the dialog; until this has run the member has no window to
  // fill or read.
  DDX_Control(pDX, IDC_MODE, m_cbMode);
}

BEGIN_MESSAGE_MAP(CVorbelDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_WM_DESTROY()
  ON_BN_CLICKED(IDC_WINDOW, OnClickedWindow)
  ON_BN_CLICKED(IDC_FULLSCREEN, OnClickedFullScreen)
END_MESSAGE_MAP()

BOOL CVorbelDlg::OnInitDialog() {
  // Comes first because the base call runs DoDataExchange, which attaches m_cbMode; InitControls
  // fills that list further down.
  CDialog::OnInitDialog();

  // FALSE asks for this window's own copy of the system menu, so the entry added below appears on
  // no other window.
  CMenu* pSysMenu = GetSystemMenu(FALSE);
  CString strAboutMenu;
  strAboutMenu.LoadString(IDS_ABOUTBOX);
  // A system menu that could not be made gets no entry, rather than a call through nothing.
  if (pSysMenu && !strAboutMenu.IsEmpty()) {
    pSysMenu->AppendMenu(MF_SEPARATOR);
    pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
  }

  // TRUE sets the large icon, FALSE the small one. MFC does this by itself only when the main
  // window is not a dialog.
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  InitControls();
  // TRUE leaves it to Windows to put the focus on the first control.
  return TRUE;
}

// The order matters: the buttons are set and the DirectDraw object made before FillModeList, which
// reads both.
void CVorbelDlg::InitControls() {
  // Checks the third button and clears all others with ids from the first to the second, so the
  // ids of a group must be consecutive.
  CheckRadioButton(IDC_WINDOW, IDC_FULLSCREEN, IDC_WINDOW);
  CheckRadioButton(IDC_GDITEXT, IDC_PIXELACCESS, IDC_GDITEXT);
  m_pDD = new CDirectDraw;
  const BOOL bCreated = m_pDD->Create();
  // Stops a debug build only. A release build goes on without DirectDraw, and the full-screen list
  // then stays empty.
  ASSERT(bCreated);
  FillModeList();
}

// The text of an entry is its only data: OnStart reads width, height and depth back from it, so a
// change of format here must still suit the scan there.
void CVorbelDlg::FillModeList() {
  char szText[128];
  m_cbMode.ResetContent();
  if (IsDlgButtonChecked(IDC_FULLSCREEN)) {
    // Without a DirectDraw object (its creation failed) there is no mode to list.
    if (m_pDD && m_pDD->GetInterface()) {
      const int nModes = m_pDD->CountDisplayModes();
      for (int i = 0; i < nModes; i++) {
        DDSURFACEDESC ddsd;
        // Cleared so that a field the call does not fill prints as 0 and not as stack rubbish.
        std::memset(&ddsd, 0, sizeof(ddsd));
        m_pDD->GetDisplayModeDesc(i, &ddsd);
        std::snprintf(szText, sizeof szText, "%4lu x %4lu x %2lu", static_cast<unsigned long>(ddsd.dwWidth),
                      static_cast<unsigned long>(ddsd.dwHeight),
                      static_cast<unsigned long>(ddsd.ddpfPixelFormat.dwRGBBitCount));
        m_cbMode.AddString(szText);
      }
    }
  } else {
    CDC* pDC = GetDC();
    // A window takes the desktop's depth, so only the size is a choice here. Without a device
    // context the depth is listed as 0.
    const int nBitsPerPixel = pDC ? pDC->GetDeviceCaps(BITSPIXEL) : 0;
    ReleaseDC(pDC);
    const int nScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    std::snprintf(szText, sizeof szText, " 320 x  240 x %d", nBitsPerPixel);
    m_cbMode.AddString(szText);
    // Each larger size is offered only if the screen is at least that wide: a screen 800 across
    // lists 320, 640 and 800, but not 1024.
    if (nScreenWidth >= 640) {
      std::snprintf(szText, sizeof szText, " 640 x  480 x %2d", nBitsPerPixel);
      m_cbMode.AddString(szText);
      if (nScreenWidth >= 800) {
        std::snprintf(szText, sizeof szText, " 800 x  600 x %2d", nBitsPerPixel);
        m_cbMode.AddString(szText);
        if (nScreenWidth >= 1024) {
          std::snprintf(szText, sizeof szText, "1024 x 768 x %2d", nBitsPerPixel);
          m_cbMode.AddString(szText);
        }
      }
    }
  }
  // On an empty list this selects nothing, and the combo box's text stays empty.
  m_cbMode.SetCurSel(0);
}

void CVorbelDlg::OnClickedWindow() { FillModeList(); }
void CVorbelDlg::OnClickedFullScreen() { FillModeList(); }

// The base OnOK is not called, as it would close the dialog; this way several tests can be started
// from one dialog.
void CVorbelDlg::OnOK() { OnStart(); }

void CVorbelDlg::OnStart() {
  TESTINFO* pTI = DEBUG_NEW TESTINFO;
  // Zeroed first, so that a text the scan below cannot read leaves width, height and depth at 0.
  std::memset(pTI, 0, sizeof(TESTINFO));
  pTI->bFullScreen = IsDlgButtonChecked(IDC_FULLSCREEN) ? 1 : 0;
  // The text test is the fallback: 1 stands unless one of the three other buttons is checked.
  pTI->nTest = 1;
  if (IsDlgButtonChecked(IDC_GDIDRAWING))
    pTI->nTest = 2;
  else if (IsDlgButtonChecked(IDC_SPRITE))
    pTI->nTest = 3;
  else if (IsDlgButtonChecked(IDC_PIXELACCESS))
    pTI->nTest = 4;
  char szText[128];
  m_cbMode.GetWindowText(szText, sizeof szText);
  // %d skips leading blanks, so the padded " 640 x  480 x 16" gives 640, 480 and 16.
  std::sscanf(szText, "%d x %d x %d", &pTI->nWidth, &pTI->nHeight, &pTI->nBpp);
  pTI->pParentWnd = this;
  CTestWnd* pWnd = DEBUG_NEW CTestWnd;
  // A window that could not be made takes its record and display object with it.
  if (!pWnd->Create(pTI)) delete pWnd;
}

void CVorbelDlg::OnSysCommand(UINT nID, LPARAM lParam) {
  // Windows uses the low four bits of a system command itself, so they are masked off before the
  // comparison.
  if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
  } else {
    CDialog::OnSysCommand(nID, lParam);
  }
}

void CVorbelDlg::OnPaint() {
  // A minimised dialog has no drawing of its own, so its icon is painted by hand; otherwise the
  // base class paints.
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // Centres the icon, an odd gap rounding up: a client area 35 wide and an icon of 32 give (35 -
    // 32 + 1) / 2 = 2.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

// Windows treats icon and cursor handles alike, which makes the cast valid; the picture is shown
// while the minimised window is dragged.
HCURSOR CVorbelDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CVorbelDlg::OnDestroy() {
  CDialog::OnDestroy();
  if (m_pDD) delete m_pDD;
}
