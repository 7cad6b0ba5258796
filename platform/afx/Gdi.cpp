// Device contexts, GDI objects and menus as objects.

#include <iterator>
#include <memory>
#include <utility>
#include <unordered_map>

#include "afxwin.h"

// Wraps Win32 device contexts, GDI objects and menus in C++ objects whose methods pass the held
// handle on to the platform call. CGdiObject owns its handle and deletes it on destruction, while
// CDC merely forgets its handle, so CPaintDC and CClientDC give theirs back in their own
// destructors. The FromHandle functions serve handles owned elsewhere, from static tables that
// keep one wrapper for each handle and wrapper type. Blocks of plain CDC objects are recycled
// through a small pool.
IMPLEMENT_DYNAMIC_RECORD(CGdiObject, CObject)
IMPLEMENT_DYNAMIC_RECORD(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC_RECORD(CPen, CGdiObject)
IMPLEMENT_DYNAMIC_RECORD(CDC, CObject)
IMPLEMENT_DYNAMIC_RECORD(CPaintDC, CDC)
IMPLEMENT_DYNAMIC_RECORD(CClientDC, CDC)
IMPLEMENT_DYNAMIC_RECORD(CMenu, CObject)

namespace {

// Wrappers for handles nobody here owns; they stay with the handle for the life of the process, and
// let go of it (without deleting it) when they go.
template <typename Wrapper>
struct Release {
  // Detach has to come first: deleting a CGdiObject that still holds its handle would delete a GDI
  // object owned elsewhere.
  void operator()(Wrapper* w) const {
    w->Detach();
    delete w;
  }
};
template <typename Handle, typename Wrapper>
using TempTable = std::unordered_map<Handle, std::unique_ptr<Wrapper, Release<Wrapper>>>;

// A null handle gets no table entry; repeated calls with one handle return the same wrapper.
template <typename Handle, typename Wrapper>
Wrapper* wrapperFor(Handle h, TempTable<Handle, Wrapper>& table) {
  if (!h) return nullptr;
  auto& slot = table[h];
  if (!slot) slot.reset(new Wrapper);
  return slot.get();
}

template <typename Wrapper>
Wrapper* gdiWrapper(HGDIOBJ h) {
  // Each wrapper type instantiates its own table, so one handle may have both a CGdiObject and a
  // CBrush wrapper.
  static TempTable<HGDIOBJ, Wrapper> table;
  Wrapper* w = wrapperFor(h, table);
  // The handle is stored again on every lookup, so a wrapper that a caller has detached becomes
  // usable again.
  if (w) w->m_hObject = h;
  return w;
}

}  // namespace

CGdiObject::~CGdiObject() { DeleteObject(); }

BOOL CGdiObject::Attach(HGDIOBJ object) {
  // An object holds one handle at a time; the old one must be detached or deleted first.
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() { return std::exchange(m_hObject, nullptr); }

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // Detach clears the member before the deletion, so a second call, or the destructor, finds null
  // and does nothing.
  return ::DeleteObject(Detach());
}

CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) { return gdiWrapper<CGdiObject>(object); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return gdiWrapper<CBrush>(brush); }
CPen* CPen::FromHandle(HPEN pen) { return gdiWrapper<CPen>(pen); }

CBrush::CBrush(COLORREF color) { CreateSolidBrush(color); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }

CDC::~CDC() { Detach(); }

namespace {
struct SparePool {
  void* blocks[16];
  int count = 0;
  ~SparePool() {
    while (count) ::operator delete(blocks[--count]);
  }
};
SparePool& spareDCs() {
  static SparePool pool;
  return pool;
}
}  // namespace

void* CDC::operator new(size_t size) {
  SparePool& pool = spareDCs();
  if (size == sizeof(CDC) && pool.count) return pool.blocks[--pool.count];
  return ::operator new(size);
}

void* CDC::operator new(size_t size, const char* file, int line) { return ::operator new(size, file, line); }

void CDC::operator delete(void* p, size_t size) {
  SparePool& pool = spareDCs();
  // Only blocks of exactly CDC size are kept; a CPaintDC is larger and goes back to the general
  // heap. With 15 blocks spare the next one fills the pool, and the one after that is freed.
  if (p && size == sizeof(CDC) && pool.count < int(std::size(pool.blocks)) && !afx::debugAllocation(p, nullptr)) {
    pool.blocks[pool.count++] = p;
    return;
  }
  ::operator delete(p);
}

BOOL CDC::Attach(HDC dc) {
  if (!dc) return FALSE;
  m_hDC = m_hAttribDC = dc;
  return TRUE;
}

HDC CDC::Detach() {
  HDC h = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  return h;
}

CDC* CDC::FromHandle(HDC dc) {
  static TempTable<HDC, CDC> wrappers;
  CDC* w = wrapperFor(dc, wrappers);
  if (w) w->m_hDC = w->m_hAttribDC = dc;
  return w;
}

BOOL CDC::PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
BOOL CDC::Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
BOOL CDC::Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
int CDC::DrawText(LPCTSTR text, int count, LPRECT rect, UINT format) {
  return ::DrawText(m_hDC, text, count, rect, format);
}
BOOL CDC::TextOut(int x, int y, LPCTSTR text, int count) { return ::TextOut(m_hDC, x, y, text, count); }
void CDC::FillRect(LPCRECT rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? HBRUSH(brush->m_hObject) : nullptr); }
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  // Null leaves the selection unchanged. Otherwise the result wraps the previously selected
  // object, which the caller can select again to restore it.
  if (!object) return nullptr;
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object->m_hObject));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  if (!brush) return nullptr;
  return CBrush::FromHandle(::SelectObject(m_hDC, brush->m_hObject));
}
CPen* CDC::SelectObject(CPen* pen) {
  if (!pen) return nullptr;
  return CPen::FromHandle(::SelectObject(m_hDC, pen->m_hObject));
}
COLORREF CDC::SetTextColor(COLORREF color) { return ::SetTextColor(m_hDC, color); }
COLORREF CDC::SetBkColor(COLORREF color) { return ::SetBkColor(m_hDC, color); }
int CDC::SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
int CDC::GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hAttribDC, index); }
BOOL CDC::DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::BeginPaint(m_hWnd, &m_ps)); }
CPaintDC::~CPaintDC() {
  ::EndPaint(m_hWnd, &m_ps);
  Detach();
}

// A null wnd gives GetDC a null window, which in Win32 means the whole screen.
CClientDC::CClientDC(CWnd* wnd) : m_hWnd(wnd ? wnd->m_hWnd : nullptr) { Attach(::GetDC(m_hWnd)); }
CClientDC::~CClientDC() { ::ReleaseDC(m_hWnd, Detach()); }

CMenu* CMenu::FromHandle(HMENU menu) {
  static TempTable<HMENU, CMenu> wrappers;
  CMenu* w = wrapperFor(menu, wrappers);
  if (w) w->m_hMenu = menu;
  return w;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCTSTR text) { return ::AppendMenu(m_hMenu, flags, id, text); }
UINT CMenu::GetMenuItemCount() const { return UINT(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  char buffer[256];
  // At most 255 characters and the terminator fit; a longer item text is cut.
  const int n = ::GetMenuString(m_hMenu, item, buffer, int(sizeof buffer), flags);
  text = n > 0 ? buffer : "";
  return n;
}
