/*
 * MFC runs the program through theApp, calling its InitInstance once at start-up.
 */
#pragma once
// The application object.

#include "afxwin.h"

class CVorbelApp : public CWinApp {
 public:
  CVorbelApp();
  ~CVorbelApp() override;
  BOOL InitInstance() override;
  DECLARE_MESSAGE_MAP()
};

extern CVorbelApp theApp;
