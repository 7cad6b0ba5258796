#pragma once
// The debug allocator. It replaces the global operator new and delete for the whole program, and
// every layer links it, so that a block can be freed by any delete whoever allocated it.

#include <cstddef>

// The debug allocator: `new` through DEBUG_NEW records the source file and line of the allocation.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;
#define DEBUG_NEW new (__FILE__, __LINE__)

namespace afx {
struct Allocation {
  const char* file;
  int line;
  size_t size;
};
// Blocks from DEBUG_NEW not yet freed, and whether `p` is one of them.
size_t debugAllocationCount();
bool debugAllocation(const void* p, Allocation* out);
}  // namespace afx
