/*
 * Declares the object layer over the Win32-style calls, along with the macros that generate its
 * class records and message tables. DECLARE_DYNAMIC and the IMPLEMENT macros give a class a static
 * record linked to its base's, which IsKindOf follows. DECLARE_MESSAGE_MAP, BEGIN_MESSAGE_MAP and
 * END_MESSAGE_MAP build a chain of tables in the same way, whose rows call handlers through typed
 * thunks. The wrapper classes hold raw handles, and each has its own rule for who releases them:
 * CGdiObject and CWnd destroy theirs, while CDC and CMenu do not.
 */
#pragma once
// The class library the program is written against: run-time classes, strings, the application,
// windows and dialogs with message tables, device contexts, brushes, menus, the debug allocator,
// the assertion report and trace output.

#include <cstdarg>
#include <string>
#include <utility>

#include "wingdi.h"
#include "winuser.h"

// ---------------------------------------------------------------------------------------------
// Diagnostics.

// Reports a failed assertion: source file and line on standard error, a break into an attached
// debugger, then execution goes on.
void AfxAssertFailedLine(const char* file, int line);
// The attribute lets the compiler check the arguments against the format, as it does for printf.
void AfxTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The do/while wrapper makes the macro one statement, so it can stand in an unbraced if with an
// else. The expression is evaluated once, and a failure does not stop execution.
#define ASSERT(f)                                      \
  do {                                                 \
    if (!(f)) AfxAssertFailedLine(__FILE__, __LINE__); \
  } while (0)
// The expression is evaluated here as well, so calls with needed side effects may be wrapped in
// it.
#define VERIFY(f) ASSERT(f)
// Tests for null only; the object itself is not examined.
#define ASSERT_VALID(p) ASSERT((p) != nullptr)
#define TRACE(...) AfxTrace(__VA_ARGS__)
// The text goes through "%s", so percent signs in it are printed rather than read as conversions.
#define TRACE0(s) AfxTrace("%s", s)

// The debug allocator (DEBUG_NEW).
#include "afxalloc.h"

// ---------------------------------------------------------------------------------------------
// Run-time classes.

class CObject;

// One static record describes each class. Records are compared by address, never by name, so a
// class must have exactly one.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;
  // Null in the records made by the macros here, so test it before calling.
  CObject* (*m_pfnCreateObject)();
  // Null only for CObject, which ends the walk in IsDerivedFrom.
  CRuntimeClass* m_pBaseClass;
  // Set by AFX_CLASSINIT; it stays null in the last record and in records that were never put on
  // the list.
  CRuntimeClass* m_pNextClass;
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

// Links a class record into the list of run-time classes, in the order of static initialisation.
struct AFX_CLASSINIT {
  explicit AFX_CLASSINIT(CRuntimeClass* record);
};
// The first record of that list; the others follow through m_pNextClass.
CRuntimeClass* AfxGetFirstClass();

// RUNTIME_CLASS(CWnd) becomes (&CWnd::classCWnd), the address of the static record, so it can be
// used in static initialisers.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves the access level at public, so members written after it need their own specifier if they
// are to be hidden. The class also needs one matching IMPLEMENT macro in a source file.
#define DECLARE_DYNAMIC(class_name)       \
 public:                                  \
  static CRuntimeClass class##class_name; \
  CRuntimeClass* GetRuntimeClass() const override;

// A record of the platform's own, not put on the program's list.
#define IMPLEMENT_DYNAMIC_RECORD(class_name, base_class_name)                                           \
  CRuntimeClass class_name::class##class_name = {#class_name, int(sizeof(class_name)),        0xFFFF,   \
                                                 nullptr,     RUNTIME_CLASS(base_class_name), nullptr}; \
  CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

// The static AFX_CLASSINIT object puts the record on the list during start-up, before main in an
// ordinary program.
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)  \
  IMPLEMENT_DYNAMIC_RECORD(class_name, base_class_name) \
  static AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));

class CObject {
 public:
  static CRuntimeClass classCObject;
  virtual CRuntimeClass* GetRuntimeClass() const;
  // Being virtual, it makes a delete through a base pointer run the right destructor and use the
  // deallocation function of the object's real class, which CDC's pool depends on.
  virtual ~CObject() = default;

  BOOL IsKindOf(const CRuntimeClass* pClass) const;

  // The root class's allocator; with file and line for DEBUG_NEW.
  static void* operator new(size_t size);
  // Must be declared beside the plain form: a class's own operator new hides the global overloads,
  // including the one taking a file and line.
  static void* operator new(size_t size, const char* file, int line);
  static void operator delete(void* p);
  // Called by the language when a constructor throws after the matching file-and-line new.
  static void operator delete(void* p, const char* file, int line);

 protected:
  CObject() = default;

 private:
  // Copying is barred because derived classes hold handles: two copies of a CGdiObject would both
  // delete the same one.
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

// ---------------------------------------------------------------------------------------------
// Strings.

class CString {
 public:
  CString() = default;
  // Null becomes the empty string, here and in the assignment below, since std::string cannot be
  // built from a null pointer.
  CString(const char* s) : m_str(s ? s : "") {}  // NOLINT: converts like the original
  CString(const CString&) = default;
  CString& operator=(const CString&) = default;
  CString& operator=(const char* s) {
    m_str = s ? s : "";
    return *this;
  }
  CString& operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
  }
  CString& operator+=(const char* s) {
    // Appending null leaves the string as it was.
    if (s) m_str += s;
    return *this;
  }
  // The pointer belongs to the string and is good only until the string is changed or destroyed.
  operator const char*() const { return m_str.c_str(); }
  // Counts bytes, without the terminator.
  int GetLength() const { return int(m_str.size()); }
  BOOL IsEmpty() const { return m_str.empty(); }
  void Empty() { m_str.clear(); }
  BOOL LoadString(UINT id);
  friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
  // Null compares equal to an empty string, in line with construction from null.
  friend bool operator==(const CString& a, const char* b) { return a.m_str == (b ? b : ""); }

 private:
  std::string m_str;
};

// ---------------------------------------------------------------------------------------------
// Message tables.

class CCmdTarget;
class CWnd;
class CDC;

// Handler signatures, named as the thunks are.
enum AfxSig : UINT { AfxSig_end = 0, AfxSig_v_v, AfxSig_v_up, AfxSig_v_uuu, AfxSig_b_D, AfxSig_v_ul, AfxSig_h_v };

// Each entry calls its handler through a small function made for that handler's member pointer,
// so the table needs no casts between member-pointer types.
typedef LRESULT (*AFX_THUNK)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);

// One row of a message table. FindMessageEntry matches message, code and id, and the caller then
// runs pfn.
struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  // The notification code for WM_COMMAND rows; 0 in the ON_WM_ rows.
  UINT nCode;
  // First id of a range that ends, inclusively, at nLastID. AFX_ENTRY writes the same id into
  // both, so its rows match a single id.
  UINT nID;
  UINT nLastID;
  // The search tests this only for AfxSig_end; the argument conversion is already fixed by pfn.
  UINT nSig;
  AFX_THUNK pfn;
};

struct AFX_MSGMAP {
  // Returns the base class's table, or is null at the root. Since it is a function, the base's
  // table is set up by the time it is returned.
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

namespace afx {
// Left undefined, so a handler that is not a non-const member function pointer fails to compile in
// ClassOf.
template <typename T>
struct MemberOf;
template <typename C, typename R, typename... A>
struct MemberOf<R (C::*)(A...)> {
  using Class = C;
};
template <auto F>
using ClassOf = typename MemberOf<decltype(F)>::Class;

// The handler is a template argument, so every handler gets its own function. The downcast from
// CCmdTarget holds because a table is reached only through the target's own GetMessageMap, which
// makes the target an object of the handler's class or one derived from it.
template <auto F>
LRESULT thunk_v_v(CCmdTarget* t, WPARAM, LPARAM) {
  (static_cast<ClassOf<F>*>(t)->*F)();
  return 0;
}
template <auto F>
LRESULT thunk_v_up(CCmdTarget* t, WPARAM w, LPARAM) {
  (static_cast<ClassOf<F>*>(t)->*F)(UINT_PTR(w));
  return 0;
}
// Splits lParam in two: for WM_CHAR, 0x001E0001 gives a repeat count of 1 and flags of 0x1E.
template <auto F>
LRESULT thunk_v_uuu(CCmdTarget* t, WPARAM w, LPARAM l) {
  (static_cast<ClassOf<F>*>(t)->*F)(UINT(w), LOWORD(uintptr_t(l)), HIWORD(uintptr_t(l)));
  return 0;
}
// Passes lParam whole, since WM_SYSCOMMAND handlers take it unsplit.
template <auto F>
LRESULT thunk_v_ul(CCmdTarget* t, WPARAM w, LPARAM l) {
  (static_cast<ClassOf<F>*>(t)->*F)(UINT(w), l);
  return 0;
}
// Declared as a free function because CDC is still an incomplete type here and its members cannot
// be called.
CDC* dcFromHandle(HDC dc);
template <auto F>
LRESULT thunk_b_D(CCmdTarget* t, WPARAM w, LPARAM) {
  // The handler's BOOL becomes the message result, unlike the void thunks, which return 0. The CDC
  // is a shared wrapper that the handler must not delete.
  return (static_cast<ClassOf<F>*>(t)->*F)(dcFromHandle(reinterpret_cast<HDC>(w)));
}
template <auto F>
LRESULT thunk_h_v(CCmdTarget* t, WPARAM, LPARAM) {
  // The returned handle itself is the message result.
  return reinterpret_cast<LRESULT>((static_cast<ClassOf<F>*>(t)->*F)());
}
}  // namespace afx

// Leaves the access level at protected, so it is best placed last in a class, as the classes below
// do.
#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

// Defines the virtual that finds the object's most derived table and the static function that
// builds this class's own table. The array is left open for rows, so END_MESSAGE_MAP must follow.
// ThisClass and TheBaseClass are the names the row macros and the end macro rely on.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Adds the end marker, without which FindMessageEntry would read past the array, and links the
// table to the base class's function.
#define END_MESSAGE_MAP()                                                                       \
  { 0, 0, 0, 0, AfxSig_end, nullptr }                                                           \
  }                                                                                             \
  ;                                                                                             \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
  return &messageMap;                                                                           \
  }

// The signature is pasted into two names: v_v gives AfxSig_v_v and afx::thunk_v_v<fn>. The comma
// at the end belongs to the macro, so rows are written without one.
#define AFX_ENTRY(message, code, id, sig, fn) {message, code, UINT(id), UINT(id), AfxSig_##sig, &afx::thunk_##sig<fn>},
// The cast demands the exact handler signature, so a handler with other parameters fails to
// compile instead of being called wrongly.
#define ON_WM_TIMER() AFX_ENTRY(WM_TIMER, 0, 0, v_up, static_cast<void (ThisClass::*)(UINT_PTR)>(&ThisClass::OnTimer))
#define ON_WM_CHAR() \
  AFX_ENTRY(WM_CHAR, 0, 0, v_uuu, static_cast<void (ThisClass::*)(UINT, UINT, UINT)>(&ThisClass::OnChar))
#define ON_WM_DESTROY() AFX_ENTRY(WM_DESTROY, 0, 0, v_v, static_cast<void (ThisClass::*)()>(&ThisClass::OnDestroy))
#define ON_WM_PAINT() AFX_ENTRY(WM_PAINT, 0, 0, v_v, static_cast<void (ThisClass::*)()>(&ThisClass::OnPaint))
#define ON_WM_ERASEBKGND() \
  AFX_ENTRY(WM_ERASEBKGND, 0, 0, b_D, static_cast<BOOL (ThisClass::*)(CDC*)>(&ThisClass::OnEraseBkgnd))
#define ON_WM_SYSCOMMAND() \
  AFX_ENTRY(WM_SYSCOMMAND, 0, 0, v_ul, static_cast<void (ThisClass::*)(UINT, LPARAM)>(&ThisClass::OnSysCommand))
#define ON_WM_QUERYDRAGICON() \
  AFX_ENTRY(WM_QUERYDRAGICON, 0, 0, h_v, static_cast<HCURSOR (ThisClass::*)()>(&ThisClass::OnQueryDragIcon))
// Matches code 0 only; notifications with another code need a row of their own.
#define ON_COMMAND(id, fn) AFX_ENTRY(WM_COMMAND, 0, id, v_v, &ThisClass::fn)
#define ON_BN_CLICKED(id, fn) AFX_ENTRY(WM_COMMAND, BN_CLICKED, id, v_v, &ThisClass::fn)
#define ON_CBN_SELCHANGE(id, fn) AFX_ENTRY(WM_COMMAND, CBN_SELCHANGE, id, v_v, &ThisClass::fn)

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)
 public:
  // Finds a WM_COMMAND handler for (id, code) in the table chain and calls it.
  virtual BOOL OnCmdMsg(UINT id, int code);

 protected:
  static const AFX_MSGMAP* GetThisMessageMap();
  // Virtual, so that a search begun in a base class starts from the table of the object's real
  // class.
  virtual const AFX_MSGMAP* GetMessageMap() const;
  static const AFX_MSGMAP_ENTRY* FindMessageEntry(const AFX_MSGMAP_ENTRY* entries, UINT message, UINT code, UINT id);
};

// ---------------------------------------------------------------------------------------------
// Drawing.

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)
 public:
  // Owned: the destructor deletes it unless Detach has taken it out first.
  HGDIOBJ m_hObject = nullptr;
  ~CGdiObject() override;
  BOOL Attach(HGDIOBJ object);
  // Hands ownership to the caller and leaves the object empty, ready for another Attach.
  HGDIOBJ Detach();
  BOOL DeleteObject();
  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // A wrapper for a handle the caller does not own (the platform keeps it).
  static CGdiObject* FromHandle(HGDIOBJ object);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);
  BOOL CreateSolidBrush(COLORREF color);
  // Lets the object stand where an HBRUSH is expected. The object still owns the handle, so it
  // must outlive that use.
  operator HBRUSH() const { return m_hObject; }
  static CBrush* FromHandle(HBRUSH brush);
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)
 public:
  BOOL CreatePen(int style, int width, COLORREF color);
  static CPen* FromHandle(HPEN pen);
};

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)
 public:
  // Drawing and selection use this handle.
  HDC m_hDC = nullptr;
  // GetDeviceCaps asks this one. Attach sets both to the same value and Detach clears both.
  HDC m_hAttribDC = nullptr;
  CDC() = default;
  ~CDC() override;
  // A surface hands out a new wrapper for every device context it lends; the wrappers are kept
  // for reuse, so that a frame loop allocates nothing.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const char* file, int line);
  // The sized form is needed because derived classes inherit it: the size tells a plain CDC, whose
  // block may be pooled, from a larger CPaintDC.
  static void operator delete(void* p, size_t size);
  // Replaces a handle already held without releasing it, unlike CGdiObject::Attach, which refuses.
  BOOL Attach(HDC dc);
  HDC Detach();
  HDC GetSafeHdc() const { return m_hDC; }
  operator HDC() const { return m_hDC; }
  static CDC* FromHandle(HDC dc);

  BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
  BOOL Rectangle(int l, int t, int r, int b);
  BOOL Rectangle(LPCRECT r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int l, int t, int r, int b);
  BOOL Ellipse(LPCRECT r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  int DrawText(LPCTSTR text, int count, LPRECT rect, UINT format);
  // The count of -1 tells DrawText to read up to the terminator.
  int DrawText(const CString& text, LPRECT rect, UINT format) { return DrawText(text, -1, rect, format); }
  BOOL TextOut(int x, int y, LPCTSTR text, int count);
  void FillRect(LPCRECT rect, CBrush* brush);
  CGdiObject* SelectObject(CGdiObject* object);
  CBrush* SelectObject(CBrush* brush);
  CPen* SelectObject(CPen* pen);
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  int GetDeviceCaps(int index) const;
  BOOL DrawIcon(int x, int y, HICON icon);
};

// Lives for the handling of one WM_PAINT: the constructor calls BeginPaint and the destructor
// EndPaint, so it is normally a local variable in the handler.
class CPaintDC : public CDC {
  DECLARE_DYNAMIC(CPaintDC)
 public:
  explicit CPaintDC(CWnd* wnd);
  ~CPaintDC() override;
  // Filled by BeginPaint and needed unchanged by EndPaint.
  PAINTSTRUCT m_ps{};

 protected:
  HWND m_hWnd = nullptr;
};

class CClientDC : public CDC {
  DECLARE_DYNAMIC(CClientDC)
 public:
  explicit CClientDC(CWnd* wnd);
  ~CClientDC() override;

 protected:
  // Kept because ReleaseDC needs the window again when the object goes.
  HWND m_hWnd = nullptr;
};

// Holds a menu handle without owning it: there is no destructor here that destroys the menu.
class CMenu : public CObject {
  DECLARE_DYNAMIC(CMenu)
 public:
  HMENU m_hMenu = nullptr;
  static CMenu* FromHandle(HMENU menu);
  HMENU Detach() { return std::exchange(m_hMenu, nullptr); }
  // The defaults suit a separator, which needs neither id nor text.
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCTSTR text = nullptr);
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  operator HMENU() const { return m_hMenu; }
};

// ---------------------------------------------------------------------------------------------
// Windows.

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  HWND m_hWnd = nullptr;
  CWnd() = default;
  // Destroys a window that is still attached, so an object borrowing a window must be detached
  // before it goes.
  ~CWnd() override;
  operator HWND() const { return m_hWnd; }
  // Returns the same member as the conversion above, without testing this for null.
  HWND GetSafeHwnd() const { return m_hWnd; }

  // The window object of a handle: the one attached to it, else a wrapper the platform keeps.
  static CWnd* FromHandle(HWND hwnd);
  // Returns null when no object is attached, and never makes a wrapper.
  static CWnd* FromHandlePermanent(HWND hwnd);
  BOOL Attach(HWND hwnd);
  HWND Detach();
  BOOL SubclassWindow(HWND hwnd);

  virtual BOOL CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR title, DWORD style, int x, int y, int width,
                        int height, HWND parent, HMENU menuOrId, LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // Message handling.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Returns TRUE when a handler was found; only then does result carry a meaningful value.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // The last call made for a window, with the handle already detached; an override may delete the
  // object here.
  virtual void PostNcDestroy();
  // Called by UpdateData; an override lists its DDX_ calls here.
  virtual void DoDataExchange(class CDataExchange* dx);
  LRESULT Default();

  // Default handlers, for the tables of derived classes to replace.
  void OnTimer(UINT_PTR id);
  void OnChar(UINT ch, UINT repeat, UINT flags);
  void OnDestroy();
  void OnPaint();
  BOOL OnEraseBkgnd(CDC* dc);
  void OnSysCommand(UINT id, LPARAM lParam);
  HCURSOR OnQueryDragIcon();

  // Wrappers of the window calls.
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL ShowWindow(int command);
  void UpdateWindow();
  void Invalidate(BOOL erase = TRUE);
  BOOL IsIconic() const;
  BOOL IsWindowVisible() const;
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  void ClientToScreen(LPPOINT point) const;
  void ClientToScreen(LPRECT rect) const;
  void ScreenToClient(LPPOINT point) const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void SetWindowText(LPCTSTR text);
  int GetWindowText(LPTSTR buffer, int size) const;
  void GetWindowText(CString& text) const;
  HICON SetIcon(HICON icon, BOOL big);
  CMenu* GetSystemMenu(BOOL revert) const;
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  void CheckRadioButton(int first, int last, int check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckDlgButton(int id, UINT check);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc);
  BOOL KillTimer(UINT_PTR id);
  CDC* GetDC();
  int ReleaseDC(CDC* dc);
  CWnd* SetFocus();
  static CWnd* GetFocus();
  BOOL EnableWindow(BOOL enable = TRUE);
  CWnd* GetParent() const;
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

 protected:
  WNDPROC m_pfnSuper = nullptr;  // the window procedure the object subclassed
  // AfxWndProc reads m_pfnSuper to put the old procedure back when the window ends.
  friend LRESULT AfxWndProc(HWND, UINT, WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

LRESULT AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Registers (or finds) a window class with these attributes and returns its name.
LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                            HICON icon = nullptr);

// Carries the dialog and the direction through one DoDataExchange call; UpdateData makes it on the
// stack, so do not keep a pointer to it.
class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Binds a member object to the dialog's child control with this id; the control window must
// already exist.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 public:
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int AddString(LPCTSTR text);
  void ResetContent();
  // No buffer size is passed, so the caller must provide room for the text and its terminator;
  // GetLBTextLen is there to ask for the length.
  int GetLBText(int index, LPTSTR buffer) const;
  void GetLBText(int index, CString& text) const;
  int GetLBTextLen(int index) const;
};

class CDialog : public CWnd {
  DECLARE_DYNAMIC(CDialog)
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;
  virtual intptr_t DoModal();
  void EndDialog(int result);
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

 protected:
  UINT m_nIDHelp = 0;
  UINT m_nTemplateId;
  CWnd* m_pParentWnd;
  // Gives the dialog procedure access to the protected members.
  friend intptr_t AfxDlgProc(HWND, UINT, WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()
};

// ---------------------------------------------------------------------------------------------
// The application.

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance();
  virtual int Run();
  virtual int ExitInstance();
  virtual void OnHelp();

  BOOL Enable3dControls();
  HICON LoadIcon(UINT id) const;
  HCURSOR LoadStandardCursor(LPCTSTR name) const;

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPCTSTR m_pszAppName = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = SW_SHOWNORMAL;

 protected:
  std::string m_appName;
  // Deriving from CCmdTarget gives the application a table too, so OnCmdMsg can run its command
  // handlers although it has no window.
  DECLARE_MESSAGE_MAP()
};

#define ID_HELP 0xE146

CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The class library's main routine: the start-up hook once, then the message loop unless the hook
// returned false, then the exit hook; returns the exit code.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int showCommand);
