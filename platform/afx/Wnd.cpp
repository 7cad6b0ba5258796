// Command targets, message tables and window objects: attaching objects to windows, dispatching
// messages through the tables, and the final-message hook.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "afxwin.h"
#include "user/Platform.h"

// Binds CWnd objects to window handles and turns window messages into handler calls. CreateEx
// announces the object, and the create hook attaches it and puts AfxWndProc in as the window
// procedure. From then on a message goes from AfxWndProc through WindowProc and OnWndMsg to the
// first matching table entry, derived classes before their bases, or else to the procedure that
// was there before. The handle maps, the pending object and the current message are unsynchronised
// statics, so all of this belongs on one thread.
IMPLEMENT_DYNAMIC_RECORD(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC_RECORD(CWnd, CCmdTarget)

namespace {

struct Maps {
  // Objects attached by Attach; the map does not own them, and Detach removes the entry.
  std::unordered_map<HWND, CWnd*> permanent;
  // Wrappers made by FromHandle for windows without an attached object; the map owns these.
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
  CWnd* creating = nullptr;  // the object whose window is being made
};

Maps& maps() {
  static Maps m;
  return m;
}

void attachOnCreate(HWND hwnd) {
  Maps& m = maps();
  CWnd* w = m.creating;
  if (!w) return;
  // Cleared before attaching, so that a window created from inside this one's creation is not
  // bound to the same object.
  m.creating = nullptr;
  w->Attach(hwnd);
  w->SubclassWindow(hwnd);
}

void installHook() {
  static bool done = false;
  if (done) return;
  done = true;
  user::setCreateHook(attachOnCreate);
}

}  // namespace

namespace afx {
// Must be followed by endCreate, even when creation fails: the hook may never have run, and a
// pointer left pending would claim the next unrelated window.
void beginCreate(CWnd* w) {
  installHook();
  maps().creating = w;
}
void endCreate() { maps().creating = nullptr; }
}  // namespace afx

// ---------------------------------------------------------------------------------------------
// Command targets.

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  // The root table holds just the end marker, and its null base function stops the walk up the
  // chain.
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(const AFX_MSGMAP_ENTRY* e, UINT message, UINT code, UINT id) {
  // The id range includes both ends. The first match wins, so the order of rows matters when
  // ranges overlap.
  for (; e->nSig != AfxSig_end; ++e)
    if (e->nMessage == message && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) {
  // The virtual GetMessageMap yields the most derived table, so a derived class's entry hides one
  // of its base for the same command.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(map->lpEntries, WM_COMMAND, UINT(code), id)) {
      // The thunk's result is dropped: finding an entry is what counts as handled.
      e->pfn(this, 0, 0);
      return TRUE;
    }
  }
  return FALSE;
}

// ---------------------------------------------------------------------------------------------
// Window objects.

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  if (m_hWnd) {
    // The window outlives its object only by mistake; take it down so no message reaches a dead object.
    HWND h = Detach();
    ::DestroyWindow(h);
  }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  auto it = maps().permanent.find(hwnd);
  return it == maps().permanent.end() ? nullptr : it->second;
}

// A returned wrapper may be destroyed later, when an object is attached to the handle or the
// handle has gone stale, so callers should not keep the pointer.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* w = FromHandlePermanent(hwnd)) return w;
  auto& temp = maps().temporary;
  auto it = temp.find(hwnd);
  if (it != temp.end()) {
    // A wrapper whose window is gone is replaced by a fresh one.
    if (::IsWindow(hwnd)) return it->second.get();
    temp.erase(it);
  }
  auto w = std::make_unique<CWnd>();
  w->m_hWnd = hwnd;
  CWnd* raw = w.get();
  temp[hwnd] = std::move(w);
  return raw;
}

BOOL CWnd::Attach(HWND hwnd) {
  // Refuses a null handle and an object that already has a window; Detach must come first.
  if (!hwnd || m_hWnd) return FALSE;
  m_hWnd = hwnd;
  maps().permanent[hwnd] = this;
  if (auto it = maps().temporary.find(hwnd); it != maps().temporary.end()) {
    // The handle is cleared before the wrapper is erased, because ~CWnd would otherwise destroy
    // the very window being attached.
    it->second->m_hWnd = nullptr;
    maps().temporary.erase(it);
  }
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (h) maps().permanent.erase(h);
  m_hWnd = nullptr;
  return h;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!hwnd) return FALSE;
  // During creation the hook has attached the object already; for an existing control this call
  // does it.
  if (!m_hWnd && !Attach(hwnd)) return FALSE;
  WNDPROC old = reinterpret_cast<WNDPROC>(::GetWindowLongPtr(hwnd, GWLP_WNDPROC));
  // Subclassing twice changes nothing. Storing AfxWndProc as m_pfnSuper would make DefWindowProc
  // call back into AfxWndProc without end.
  if (old != AfxWndProc) {
    m_pfnSuper = old;
    ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(AfxWndProc));
  }
  return TRUE;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR title, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU menuOrId, LPVOID param) {
  afx::beginCreate(this);
  HWND h = ::CreateWindowEx(exStyle, className, title, style, x, y, width, height, parent, menuOrId,
                            AfxGetInstanceHandle(), param);
  afx::endCreate();
  if (!h) {
    // Reached with a handle when creation failed after the hook had attached the object; dropping
    // it lets CreateEx be called again.
    if (m_hWnd) Detach();
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

CDC* afx::dcFromHandle(HDC dc) { return CDC::FromHandle(dc); }

namespace {
// The message being handled, for Default(): kept outside the window object, which a handler may
// delete (a test window deletes itself while handling a key).
const MSG* g_currentMessage = nullptr;
}  // namespace

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(hwnd);
  if (!w) return ::DefWindowProc(hwnd, message, wParam, lParam);
  MSG msg{hwnd, message, wParam, lParam, 0, {}};
  // Sending a message from a handler re-enters this function, so the outer message is put back
  // afterwards and Default() keeps working in the outer handler.
  const MSG* saved = std::exchange(g_currentMessage, &msg);
  LRESULT r = w->WindowProc(message, wParam, lParam);
  g_currentMessage = saved;
  // The handler may have deleted the object, whose destructor removes it from the map. Looking the
  // handle up again and comparing pointers tells whether w may still be dereferenced.
  if (message == WM_NCDESTROY && CWnd::FromHandlePermanent(hwnd) == w) {
    // The window's very last message: unhook, then the final-message hook.
    WNDPROC super = w->m_pfnSuper;
    if (super) ::SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<intptr_t>(super));
    // PostNcDestroy goes last because an override may delete the object. With the handle already
    // detached, ~CWnd then finds null and does not destroy the window a second time.
    w->Detach();
    w->PostNcDestroy();
  }
  return r;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // An unhandled message falls through to the previous window procedure, whose result is returned.
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) {
      *result = 1;
      return TRUE;
    }
    // An unclaimed command skips the table search below, which matches with code and id 0 only.
    return FALSE;
  }
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    // Code and id are 0 because the ON_WM_ macros write zeros in those columns.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(map->lpEntries, message, 0, 0);
    if (!e) continue;
    *result = e->pfn(this, wParam, lParam);
    return TRUE;
  }
  return FALSE;
}

// The low word is the id and the high word the notification code: 0x00010064 gives id 100 and code
// 1.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control keeps its built-in behaviour through the procedure it had before.
  if (m_pfnSuper) return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProc(m_hWnd, message, wParam, lParam);
}

// Passes on the message as it arrived: arguments a handler has changed are not seen here. Outside
// message handling there is nothing to pass on, and the result is 0.
LRESULT CWnd::Default() {
  if (!g_currentMessage) return 0;
  return DefWindowProc(g_currentMessage->message, g_currentMessage->wParam, g_currentMessage->lParam);
}

void CWnd::PostNcDestroy() {}
void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnPaint() { Default(); }
BOOL CWnd::OnEraseBkgnd(CDC*) { return BOOL(Default()); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(Default()); }

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
void CWnd::Invalidate(BOOL erase) { ::InvalidateRect(m_hWnd, nullptr, erase); }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
void CWnd::ClientToScreen(LPPOINT point) const { ::ClientToScreen(m_hWnd, point); }
// Treats left/top and right/bottom as two points, relying on RECT holding its four members in the
// order of two POINTs.
void CWnd::ClientToScreen(LPRECT rect) const {
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->left));
  ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(&rect->right));
}
void CWnd::ScreenToClient(LPPOINT point) const { ::ScreenToClient(m_hWnd, point); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
int CWnd::GetWindowText(LPTSTR buffer, int size) const { return ::GetWindowText(m_hWnd, buffer, size); }
void CWnd::GetWindowText(CString& text) const {
  // One extra byte for the terminator: a title of 5 characters needs a buffer of 6.
  std::string buffer(size_t(::GetWindowTextLength(m_hWnd)) + 1, '\0');
  ::GetWindowText(m_hWnd, buffer.data(), int(buffer.size()));
  text = buffer.c_str();
}
HICON CWnd::SetIcon(HICON icon, BOOL big) {
  return reinterpret_cast<HICON>(
      ::SendMessage(m_hWnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}
CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }
CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
void CWnd::CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
// The wrapper must go back through ReleaseDC of the same window; deleting it alone would not
// release the device context.
CDC* CWnd::GetDC() {
  HDC dc = ::GetDC(m_hWnd);
  if (!dc) return nullptr;
  CDC* wrapper = new CDC;
  wrapper->Attach(dc);
  return wrapper;
}
int CWnd::ReleaseDC(CDC* dc) {
  if (!dc) return 0;
  // The handle is taken out first, then the delete offers the wrapper's block to the CDC pool.
  int r = ::ReleaseDC(m_hWnd, dc->Detach());
  delete dc;
  return r;
}
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // UpdateData may run this many times; only the first run binds the control.
  if (control.m_hWnd) return;
  HWND h = ::GetDlgItem(dx->m_pDlgWnd->m_hWnd, id);
  ASSERT(h != nullptr);
  // ASSERT reports and carries on, so the null test is still needed.
  if (h) control.SubclassWindow(h);
}

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  static std::map<std::string, std::string> names;
  char key[128];
  // The attributes form the name, so equal requests share a class: style 3 with three null handles
  // gives "Afx:3:0:0:0".
  std::snprintf(key, sizeof key, "Afx:%x:%lx:%lx:%lx", classStyle,
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(cursor)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(background)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(icon)));
  auto it = names.find(key);
  if (it != names.end()) {
    WNDCLASS existing;
    // The name is reused only while the class is still registered; otherwise it is registered
    // again below. The pointer stays usable because map nodes do not move.
    if (::GetClassInfo(AfxGetInstanceHandle(), it->second.c_str(), &existing)) return it->second.c_str();
  }
  WNDCLASS wc{};
  wc.style = classStyle;
  // Windows of this class start with the default procedure; SubclassWindow later puts AfxWndProc
  // in front of it.
  wc.lpfnWndProc = ::DefWindowProc;
  wc.hInstance = AfxGetInstanceHandle();
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  std::string& name = names[key];
  name = key;
  wc.lpszClassName = name.c_str();
  // A failed registration is accepted if the class exists anyway; otherwise the entry is removed,
  // so no name is kept for a missing class.
  if (!::RegisterClass(&wc)) {
    WNDCLASS existing;
    if (!::GetClassInfo(AfxGetInstanceHandle(), name.c_str(), &existing)) {
      names.erase(key);
      return nullptr;
    }
  }
  return names[key].c_str();
}
