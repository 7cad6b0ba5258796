// The root class and run-time class records, the assertion report and trace output.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "afxwin.h"
#include "afx/afxdiag.h"
#include "host/Host.h"

// ---------------------------------------------------------------------------------------------
// Run-time classes.

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};

namespace {
CRuntimeClass* g_firstClass = nullptr;
CRuntimeClass* g_lastClass = nullptr;
}  // namespace

// Appends at the tail. Both list pointers start as constant nulls, before any dynamic initialiser
// runs, so records can register from whichever source file is initialised first.
AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* record) {
  record->m_pNextClass = nullptr;
  if (g_lastClass)
    g_lastClass->m_pNextClass = record;
  else
    g_firstClass = record;
  g_lastClass = record;
}

CRuntimeClass* AfxGetFirstClass() { return g_firstClass; }

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  // The walk starts at the class itself, so a class counts as derived from itself; it ends after
  // CObject, whose base is null.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const { return GetRuntimeClass()->IsDerivedFrom(pClass); }

void* CObject::operator new(size_t size) { return ::operator new(size); }
void* CObject::operator new(size_t size, const char* file, int line) { return ::operator new(size, file, line); }
void CObject::operator delete(void* p) { ::operator delete(p); }
void CObject::operator delete(void* p, const char* file, int line) { ::operator delete(p, file, line); }

// ---------------------------------------------------------------------------------------------
// Diagnostics.

namespace {
std::vector<afx::AssertReport>* g_reports = nullptr;
bool g_quietAsserts = false;
}  // namespace

namespace afx {
// The vector stays the caller's and must outlive the watch, since later assertions append to it
// through this pointer.
void watchAssertions(std::vector<AssertReport>* reports, bool quiet) {
  g_reports = reports;
  g_quietAsserts = quiet;
}
std::vector<AssertReport>* watchedAssertions(bool* quiet) {
  *quiet = g_quietAsserts;
  return g_reports;
}
}  // namespace afx

void AfxAssertFailedLine(const char* file, int line) {
  // Cuts "platform/afx/Wnd.cpp" to "Wnd.cpp"; a path without a slash is used whole.
  const char* slash = std::strrchr(file, '/');
  const char* name = slash ? slash + 1 : file;
  // Quiet affects standard error only; a watching list still gets the report.
  if (g_reports) g_reports->push_back(afx::AssertReport{name, line});
  if (!g_quietAsserts) std::fprintf(stderr, "Assertion failed: %s, line %d\n", name, line);
  // SIGTRAP ends a process by default, so it is raised only when the host reports a debugger.
  // Assertions may also fire before a host is installed.
  if (host::installed() && host::current().debuggerAttached()) std::raise(SIGTRAP);
}

void AfxTrace(const char* format, ...) {
  // vsnprintf cuts longer messages to 511 characters plus the terminator.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (host::installed())
    host::current().trace(buffer);
  else
    std::fputs(buffer, stderr);
}
