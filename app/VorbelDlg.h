/*
 * Two MFC dialogs: one lists display modes and opens a test window for the chosen one, the other
 * is a plain about box.
 */
#pragma once
// The control dialog and the about box.

#include "afxwin.h"

class CDirectDraw;

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();
  ~CAboutDlg() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  DECLARE_MESSAGE_MAP()
};

class CVorbelDlg : public CDialog {
 public:
  explicit CVorbelDlg(CWnd* pParent = nullptr);
  ~CVorbelDlg() override;

  void InitControls();
  void FillModeList();

  CComboBox m_cbMode;
  HICON m_hIcon;
  // Owned by the dialog: null until InitControls makes it, deleted in OnDestroy.
  CDirectDraw* m_pDD;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;  // the OK command is Start
  void OnStart();
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnDestroy();
  void OnClickedWindow();
  void OnClickedFullScreen();
  DECLARE_MESSAGE_MAP()
};
