/*
 * Replaces the global operator new and delete with malloc-based versions and keeps a table of the
 * blocks requested with a source file and line. Each form of new ends in malloc; the file-and-line
 * forms also add a table entry and raise the count. Each form of delete goes through release,
 * which removes the entry, if there is one, before freeing the block. The two query functions read
 * the same table and count, which must change together.
 */
#include "afxalloc.h"

#include <cstdlib>
#include <functional>
#include <new>
#include <unordered_map>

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
    void* p = std::malloc(n * sizeof(T));  // NOLINT(bugprone-sizeof-expression): T is the table's node type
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
  // malloc(0) may return null, which would read as out of memory here, so a zero-byte request
  // takes one byte.
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void release(void* p) noexcept {
  if (!p) return;
  // With nothing tracked, a free skips the lookup and does not create the table.
  if (g_tracked) {
    auto it = table().find(p);
    if (it != table().end()) {
      // The entry goes before the memory does, since malloc may hand the same address out again.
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
  // out may be null, to ask only whether p is tracked.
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
// The compiler calls these when a constructor throws inside DEBUG_NEW, so the failed object's
// entry goes too.
void operator delete(void* p, const char*, int) noexcept { release(p); }
void operator delete[](void* p, const char*, int) noexcept { release(p); }
