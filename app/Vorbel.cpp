// The application: its one object, and the start-up hook that runs the control dialog as the
// whole life of the program.

#include "Vorbel.h"

#include "VorbelDlg.h"

BEGIN_MESSAGE_MAP(CVorbelApp, CWinApp)
  ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CVorbelApp::CVorbelApp() {}
CVorbelApp::~CVorbelApp() {}

CVorbelApp theApp;

BOOL CVorbelApp::InitInstance() {
  Enable3dControls();
  CVorbelDlg dlg;
  m_pMainWnd = &dlg;
  const intptr_t nResponse = dlg.DoModal();
  (void)nResponse;  // Start never ends the dialog; Close and OK lead to the same exit
  m_pMainWnd = nullptr;
  // No application message loop: the program ends when the dialog does.
  return FALSE;
}
