// Modal dialogs on templates, and the combo-box wrapper.

#include "afxwin.h"
#include "user/Platform.h"
#include "user/Resources.h"

IMPLEMENT_DYNAMIC_RECORD(CDialog, CWnd)
IMPLEMENT_DYNAMIC_RECORD(CComboBox, CWnd)

namespace afx {
// Called in pairs around the creation of a window.
void beginCreate(CWnd* w);
void endCreate();
}  // namespace afx

BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nTemplateId(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  if (m_hWnd) DestroyWindow();
}

// Only WM_INITDIALOG is handled here; OK and Cancel arrive through the message map. The result of
// OnInitDialog says whether the system sets the initial focus.
intptr_t AfxDlgProc(HWND hwnd, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  CDialog* d = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(hwnd));
  return d ? d->OnInitDialog() : TRUE;
}

intptr_t CDialog::DoModal() {
  const user::DialogTemplate* t = user::findDialog(int(m_nTemplateId));
  ASSERT(t != nullptr);
  if (!t) return -1;
  // Without a parent, the application's main window owns the dialog (unless it is that window).
  HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  // Also reached when a parent was given but has no window yet.
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    if (main && main != this) owner = main->m_hWnd;
  }
  afx::beginCreate(this);
  HWND h = ::CreateDialogIndirectParam(AfxGetInstanceHandle(), t, owner, AfxDlgProc, 0);
  afx::endCreate();
  // Creation can fail after the handle was attached; detaching keeps the object from holding on to
  // it.
  if (!h) {
    if (m_hWnd) Detach();
    return -1;
  }
  // The loop's result is kept before the window goes, and the window is destroyed here so that
  // DoModal leaves none behind.
  const intptr_t result = user::runModalLoop(h);
  if (m_hWnd) DestroyWindow();
  return result;
}

void CDialog::EndDialog(int result) { ::EndDialog(m_hWnd, result); }

// FALSE moves the members' values into the controls; OnOK passes TRUE for the way back.
BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

// When the transfer fails, the dialog stays open for the user to correct the entry; OnCancel
// closes without reading the controls.
void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

int CComboBox::GetCount() const { return int(::SendMessage(m_hWnd, CB_GETCOUNT, 0, 0)); }
int CComboBox::GetCurSel() const { return int(::SendMessage(m_hWnd, CB_GETCURSEL, 0, 0)); }
int CComboBox::SetCurSel(int index) { return int(::SendMessage(m_hWnd, CB_SETCURSEL, WPARAM(index), 0)); }
int CComboBox::AddString(LPCTSTR text) {
  return int(::SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
void CComboBox::ResetContent() { ::SendMessage(m_hWnd, CB_RESETCONTENT, 0, 0); }
int CComboBox::GetLBText(int index, LPTSTR buffer) const {
  return int(::SendMessage(m_hWnd, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer)));
}
// The length leaves out the terminator, so a 5-character item needs a buffer of 6. A bad index
// gives a negative length (CB_ERR) and empties text.
void CComboBox::GetLBText(int index, CString& text) const {
  const int n = GetLBTextLen(index);
  if (n < 0) {
    text.Empty();
    return;
  }
  std::string buffer(size_t(n) + 1, '\0');
  GetLBText(index, buffer.data());
  text = buffer.c_str();
}
int CComboBox::GetLBTextLen(int index) const { return int(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, WPARAM(index), 0)); }
