// The application object, the main routine, and strings.

#include "afxwin.h"
#include "user/Resources.h"

IMPLEMENT_DYNAMIC_RECORD(CWinApp, CCmdTarget)

namespace {
// The application object constructed last; the Afx functions below reach it through this pointer
// and give null without one.
CWinApp* g_app = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWinApp::CWinApp(LPCTSTR appName) {
  // Without a name of its own, the application is called after the program.
  m_appName = appName ? appName : "Vorbel";
  // Points into m_appName's own buffer, so it must be set again if that string changes.
  m_pszAppName = m_appName.c_str();
  g_app = this;
}

CWinApp::~CWinApp() {
  // A newer application object may have taken the place, and then it stays registered.
  if (g_app == this) g_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  MSG msg;
  while (::GetMessage(&msg, nullptr, 0, 0)) {
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }
void CWinApp::OnHelp() {}
BOOL CWinApp::Enable3dControls() { return TRUE; }  // the platform draws every control in the 3D look
HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(id)); }
HCURSOR CWinApp::LoadStandardCursor(LPCTSTR name) const { return ::LoadCursorA(nullptr, name); }

CWinApp* AfxGetApp() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }
HINSTANCE AfxGetInstanceHandle() { return g_app ? g_app->m_hInstance : nullptr; }

// Needs a CWinApp constructed beforehand, and fails with -1 otherwise. The instance, command line
// and show state are set before InitInstance, which may use them. When that returns false, the
// message loop is skipped and any main window destroyed.
int AfxWinMain(HINSTANCE instance, HINSTANCE, LPTSTR commandLine, int showCommand) {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  app->m_hInstance = instance;
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = showCommand;
  if (!app->InitInstance()) {
    if (app->m_pMainWnd && app->m_pMainWnd->m_hWnd) app->m_pMainWnd->DestroyWindow();
    return app->ExitInstance();
  }
  return app->Run();
}

// The old text is replaced even on failure; a missing string and an empty one both return false.
BOOL CString::LoadString(UINT id) {
  const char* s = user::findString(int(id));
  m_str = s ? s : "";
  return s != nullptr && *s;
}
