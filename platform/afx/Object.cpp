// The root class and run-time class records, the assertion report, trace output and the debug
// allocator.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "afx/afxwin.h"
#include "afx/afxdiag.h"
#include "host/Host.h"

// ---------------------------------------------------------------------------------------------
// Run-time classes.

CRuntimeClass CObject::classCObject = {"CObject", int(sizeof(CObject)), 0xFFFF, nullptr, nullptr, nullptr};

namespace {
CRuntimeClass* g_firstClass = nullptr;
CRuntimeClass* g_lastClass = nullptr;
}  // namespace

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
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }
void CObject::Serialize(CArchive&) {}
void CObject::AssertValid() const {}
void CObject::Dump(CDumpContext&) const {}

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
void watchAssertions(std::vector<AssertReport>* reports, bool quiet) {
  g_reports = reports;
  g_quietAsserts = quiet;
}
}  // namespace afx

void AfxAssertFailedLine(const char* file, int line) {
  const char* slash = std::strrchr(file, '/');
  const char* name = slash ? slash + 1 : file;
  if (g_reports) g_reports->push_back(afx::AssertReport{name, line});
  if (!g_quietAsserts) std::fprintf(stderr, "Assertion failed: %s, line %d\n", name, line);
  if (host::installed() && host::current().debuggerAttached()) std::raise(SIGTRAP);
}

void AfxTrace(const char* format, ...) {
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

// ---------------------------------------------------------------------------------------------
// The debug allocator. Every block comes from malloc; blocks from DEBUG_NEW are also entered in a
// table (itself kept in malloc'd memory) until they are freed, whichever delete frees them.

namespace {

template <typename T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <typename U>
  MallocAllocator(const MallocAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::malloc(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  template <typename U>
  bool operator==(const MallocAllocator<U>&) const {
    return true;
  }
};

using Table = std::unordered_map<const void*, afx::Allocation, std::hash<const void*>, std::equal_to<const void*>,
                                 MallocAllocator<std::pair<const void* const, afx::Allocation>>>;

Table* g_table = nullptr;  // made on first use, never destroyed: frees can come after static destruction
size_t g_tracked = 0;

Table& table() {
  if (!g_table) g_table = new (std::malloc(sizeof(Table))) Table();
  return *g_table;
}

void* allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void release(void* p) noexcept {
  if (!p) return;
  if (g_tracked) {
    auto it = table().find(p);
    if (it != table().end()) {
      table().erase(it);
      --g_tracked;
    }
  }
  std::free(p);
}

void* allocateTracked(size_t size, const char* file, int line) {
  void* p = allocate(size);
  table()[p] = afx::Allocation{file, line, size};
  ++g_tracked;
  return p;
}

}  // namespace

namespace afx {
size_t debugAllocationCount() { return g_tracked; }
bool debugAllocation(const void* p, Allocation* out) {
  if (!g_tracked) return false;
  auto it = table().find(p);
  if (it == table().end()) return false;
  if (out) *out = it->second;
  return true;
}
}  // namespace afx

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void* operator new(size_t size, const char* file, int line) { return allocateTracked(size, file, line); }
void* operator new[](size_t size, const char* file, int line) { return allocateTracked(size, file, line); }
void operator delete(void* p, const char*, int) noexcept { release(p); }
void operator delete[](void* p, const char*, int) noexcept { release(p); }
